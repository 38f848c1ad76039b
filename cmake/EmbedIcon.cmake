# Writes OUT: a C++ source holding the PNG files FILES (joined by '|') as
# the constant icon resource IconResource_NAME.
string(REPLACE "|" ";" FILES "${FILES}")
set(defs "")
set(list "")
set(i 0)
foreach(f ${FILES})
  file(READ ${f} hex HEX)
  string(LENGTH "${hex}" len)
  math(EXPR size "${len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(APPEND defs "constexpr char kPng${i}[] = \"${escaped}\";\n")
  string(APPEND list "std::string_view(kPng${i}, ${size}), ")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT}
"// Generated from ${REL}; do not edit.\n"
"#include \"platform/forms/IconResource.h\"\n"
"namespace {\n${defs}constexpr std::string_view kImages[] = {${list}};\n}\n"
"extern const TIconResource IconResource_${NAME};\n"
"constinit const TIconResource IconResource_${NAME}{\"${REL}\", kImages};\n")
