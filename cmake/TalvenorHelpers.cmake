# talvenor_test(NAME SOURCES src... LIBS lib...)
# One GoogleTest binary per source folder; ctest runs them in parallel.
function(talvenor_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/TestEnvironment.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  # The test binary sets these itself unless the caller's environment has them.
  target_compile_definitions(${name} PRIVATE
    TALVENOR_SOURCE_DIR_DEFAULT="${CMAKE_SOURCE_DIR}" TALVENOR_BINARY_DIR_DEFAULT="${CMAKE_BINARY_DIR}")
  include(GoogleTest)
  # One variable only: the discovery script cannot pass a list of them.
  if(T_ENV)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ENVIRONMENT "${T_ENV}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

# talvenor_embed_forms(TARGET file.dfm...)
# Embeds stored form descriptions into TARGET: each FILE (relative to the
# current source folder) becomes a constant TFormResource named
# FormResource_<basename>, generated at build time.
function(talvenor_embed_forms target)
  foreach(f ${ARGN})
    get_filename_component(base ${f} NAME_WE)
    set(in ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${in})
    set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${base}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} -DNAME=${base} -DREL=${rel}
              -P ${CMAKE_SOURCE_DIR}/cmake/EmbedForm.cmake
      DEPENDS ${in} ${CMAKE_SOURCE_DIR}/cmake/EmbedForm.cmake
      COMMENT "Embedding form description ${rel}")
    target_sources(${target} PRIVATE ${out})
  endforeach()
endfunction()

# talvenor_embed_icon(TARGET NAME file.png...)
# Embeds a window icon into TARGET: the PNG files (relative to the current
# source folder, smallest first) become the constant TIconResource
# IconResource_<NAME>, generated at build time.
function(talvenor_embed_icon target name)
  set(files "")
  foreach(f ${ARGN})
    list(APPEND files ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_icon_${name}.cpp)
  # One argument for the script: the files joined by '|'.
  string(JOIN "|" fileArg ${files})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} "-DFILES=${fileArg}" -DOUT=${out} -DNAME=${name} -DREL=${rel}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedIcon.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/EmbedIcon.cmake
    COMMENT "Embedding icon ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
