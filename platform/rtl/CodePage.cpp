/*
 * Converts text between UTF-8 and code page 936 through iconv. The public functions differ only in
 * direction and in the lossy flag they hand to one shared loop, which gives up at a bad byte in
 * strict mode and steps over it in lossy mode.
 */
#include "platform/rtl/CodePage.h"

#include <cerrno>
#include <iconv.h>

namespace {

// One iconv conversion; lossy mode writes a question mark per invalid byte.
std::optional<std::string> Convert(const char* to, const char* from, std::string_view in, bool lossy)
{
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  out.resize(in.size() * 2 + 8);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  size_t used = 0;
  bool ok = true;
  while (srcLeft > 0) {
    char* dst = out.data() + used;
    size_t dstLeft = out.size() - used;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    used = out.size() - dstLeft;
    if (r != static_cast<size_t>(-1)) break;
    // iconv has moved src and srcLeft past what it converted, so the next round resumes there with
    // a larger buffer.
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else if (lossy && srcLeft > 0) {  // EILSEQ or EINVAL: skip one byte
      if (out.size() - used < 1) out.resize(out.size() * 2);
      out[used++] = '?';
      ++src;
      --srcLeft;
    } else {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(used);
  return out;
}

}  // namespace

std::optional<std::string> Cp936ToUtf8(std::string_view cp936) { return Convert("UTF-8", "CP936", cp936, false); }
std::optional<std::string> Utf8ToCp936(std::string_view utf8) { return Convert("CP936", "UTF-8", utf8, false); }
std::string Cp936ToUtf8Lossy(std::string_view cp936)
{
  // In lossy mode only a failed iconv_open gives nullopt, which becomes an empty text here.
  return Convert("UTF-8", "CP936", cp936, true).value_or(std::string());
}
