# Writes OUT: a C++ source defining the text of IN as std::string_view NAME.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT}
"// Generated from ${IN}; do not edit.\n"
"#include <string_view>\n"
"namespace { const unsigned char kData[] = {${bytes} 0}; }\n"
"namespace talvenor_schema { extern const std::string_view ${NAME}; const std::string_view ${NAME}(reinterpret_cast<const char*>(kData), ${size}); }\n")
