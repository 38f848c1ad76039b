# talvenor_test(NAME SOURCES src... LIBS lib...)
# One GoogleTest binary per source folder; ctest runs them in parallel.
function(talvenor_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/TestEnvironment.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  talvenor_headers(${name})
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

# talvenor_headers(TARGET [FOLDER dir] [FILES header...])
# Gives TARGET the headers of its source folder (or of FOLDER, relative to the
# source root), and so does every target that links it: the include root is a
# folder of the build tree that holds only a link to that source folder, so a
# header of a folder the target does not link is not found. FILES links those
# headers of the folder only (a folder whose subfolders are other targets).
# Libraries give the root PUBLIC, programs keep it PRIVATE.
function(talvenor_headers target)
  cmake_parse_arguments(H "" "FOLDER" "FILES" ${ARGN})
  if(NOT H_FOLDER)
    file(RELATIVE_PATH H_FOLDER ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  string(REPLACE "/" "_" key "${H_FOLDER}")
  if(H_FILES)
    set(key "${key}__${target}")
  endif()
  set(root ${TALVENOR_INCLUDE_ROOT}/${key})
  if(H_FILES)
    file(MAKE_DIRECTORY ${root}/${H_FOLDER})
    foreach(f ${H_FILES})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${H_FOLDER}/${f} ${root}/${H_FOLDER}/${f} SYMBOLIC)
    endforeach()
  else()
    get_filename_component(parent ${root}/${H_FOLDER} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${H_FOLDER} ${root}/${H_FOLDER} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# talvenor_check_include_roots(DIR): no target of DIR or its subfolders may
# name the source tree (or a folder of it) as an include directory, which
# would let it include any header again; include roots come from
# talvenor_headers only.
function(talvenor_check_include_roots dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    foreach(prop INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(dirs ${t} ${prop})
      if(dirs)
        foreach(d ${dirs})
          string(FIND "${d}/" "${CMAKE_SOURCE_DIR}/" inSource)
          string(FIND "${d}/" "${CMAKE_BINARY_DIR}/" inBuild)
          if(inSource EQUAL 0 AND NOT inBuild EQUAL 0)
            message(FATAL_ERROR "${t}: include directory ${d} is in the source tree; use talvenor_headers")
          endif()
        endforeach()
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(s ${subdirs})
    talvenor_check_include_roots(${s})
  endforeach()
endfunction()
