// Code page conversion at the module boundary: texts are UTF-8 inside, the host
// speaks code page 936 (simplified Chinese). Uses glibc's iconv.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// nullopt when the input is not valid in its code page.
std::optional<std::string> Cp936ToUtf8(std::string_view cp936);
std::optional<std::string> Utf8ToCp936(std::string_view utf8);

// For messages: invalid bytes become '?', never an error.
std::string Cp936ToUtf8Lossy(std::string_view cp936);
