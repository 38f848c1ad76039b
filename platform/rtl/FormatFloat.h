// Number formatting with a picture such as "#,###0.00".
#pragma once

#include <string>
#include <string_view>

// Formats value by a picture of digit placeholders: '0' always shows a digit,
// '#' only a significant one, ',' anywhere in the integer part groups thousands
// by commas, '.' starts the decimals. Text before the first and after the last
// placeholder is copied as it stands; "General" or an empty picture gives the
// shortest 15-digit form. The value is first taken as its 15-significant-digit
// decimal form and then rounded half away from zero, so 1.005 gives "1.01" with
// two decimals; a value that rounds to zero shows no minus sign. Raises
// EConvertError for a picture it cannot read (two points, a placeholder after
// the suffix, more than 30 decimals).
std::string FormatFloat(std::string_view picture, double value);
