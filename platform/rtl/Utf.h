// UTF-8 and UTF-16: texts are UTF-8 inside; the platform's wide texts and
// the file formats that store UTF-16 convert here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// True for well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool ValidUtf8(std::string_view s);

// UTF-16 code units of s; malformed sequences become U+FFFD.
std::u16string Utf8ToWide(std::string_view s);

// UTF-8 of UTF-16 code units; an unpaired surrogate becomes U+FFFD.
std::string WideToUtf8(std::u16string_view s);
