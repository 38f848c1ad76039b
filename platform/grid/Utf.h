// UTF-8 helpers for the readers and writers of the grid engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace grid {

// True for well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool ValidUtf8(std::string_view s);

// UTF-16 code units of s; malformed sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);

}  // namespace grid
