/*
 * Formats messages, parses strict decimal integers and handles text whose letter case counts only
 * in ASCII. The functions share no state and build on one another: StrToInt raises where
 * TryStrToInt reports false, TryStrToInt trims first, and EndsText reaches CompareText through
 * SameText.
 */
#include "platform/rtl/SysUtils.h"

#include <charconv>

std::string Format(std::string_view pattern, const std::vector<std::string>& args)
{
  std::string out;
  out.reserve(pattern.size() + 32);
  size_t next = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    // A '%' that ends the pattern or precedes another character is copied as it stands, so "5%"
    // stays "5%". Inserted arguments are not scanned again, so a percent sign inside one is kept.
    if (c == '%' && i + 1 < pattern.size()) {
      char k = pattern[i + 1];
      if (k == 's' || k == 'd') {
        if (next < args.size()) out += args[next];
        ++next;
        ++i;
        continue;
      }
      if (k == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

bool TryStrToInt(std::string_view text, int32_t& value)
{
  std::string t = Trim(text);
  std::string_view s = t;
  // std::from_chars reads a minus sign but rejects a plus, so the plus is removed here.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  int32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be consumed and fit 32 bits: "12x" and "2147483648" both fail, leaving
  // value unchanged.
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  value = v;
  return true;
}

int32_t StrToInt(std::string_view text)
{
  int32_t v;
  if (!TryStrToInt(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

std::string UpperCase(std::string_view text)
{
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

std::string LowerCase(std::string_view text)
{
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

int CompareText(std::string_view a, std::string_view b)
{
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Letters compare in upper case and bytes as unsigned, so '_' (95) sorts after 'z' (folded to
    // 90) and UTF-8 sequences sort after ASCII.
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

bool EndsText(std::string_view subText, std::string_view text)
{
  // The length test must run first, or the unsigned subtraction would wrap.
  return text.size() >= subText.size() && SameText(text.substr(text.size() - subText.size()), subText);
}

std::string Trim(std::string_view text)
{
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

std::string QuotedSqlText(std::string_view text)
{
  std::string s;
  s.reserve(text.size() + 2);
  for (char c : text) {
    s += c;
    if (c == '\'') s += '\'';
  }
  return s;
}

std::string IncludeTrailingPathDelimiter(std::string_view path)
{
  std::string s(path);
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}
