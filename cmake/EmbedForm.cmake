# Writes OUT: a C++ source holding the text of IN as a constant form resource.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT}
"// Generated from ${REL}; do not edit.\n"
"#include \"platform/classes/FormResource.h\"\n"
"namespace { const char kData[] = {${bytes} 0}; }\n"
"extern const TFormResource FormResource_${NAME};\n"
"constinit const TFormResource FormResource_${NAME}{\"${REL}\", std::string_view(kData, ${size})};\n")
