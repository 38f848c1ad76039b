# Writes OUT: a C++ source holding the text of IN as a constant form resource.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
# Every byte as a \xNN escape: each escape is followed by another or by the
# closing quote, so no escape runs into the next character.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
file(WRITE ${OUT}
"// Generated from ${REL}; do not edit.\n"
"#include \"platform/classes/FormResource.h\"\n"
"namespace { constexpr char kData[] = \"${escaped}\"; }\n"
"extern const TFormResource FormResource_${NAME};\n"
"constinit const TFormResource FormResource_${NAME}{\"${REL}\", std::string_view(kData, ${size})};\n")
