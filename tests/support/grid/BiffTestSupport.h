// Reading BIFF8 records back in the grid engine's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gridtest {

inline std::string Hex(const std::string& bytes)
{
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

inline uint16_t U16(const std::string& s, size_t at) { return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8; }
inline uint32_t U32(const std::string& s, size_t at) { return U16(s, at) | uint32_t(U16(s, at + 2)) << 16; }

struct Rec {
  uint16_t Id;
  size_t Pos;  // of the header in the stream
  std::string Data;
};

// The records of a BIFF stream, up to the padding after the last one.
inline std::vector<Rec> Records(const std::string& stream)
{
  std::vector<Rec> out;
  size_t pos = 0;
  while (pos + 4 <= stream.size()) {
    uint16_t id = U16(stream, pos), len = U16(stream, pos + 2);
    if (id == 0 && len == 0) break;  // padding
    out.push_back({id, pos, stream.substr(pos + 4, len)});
    pos += 4 + len;
  }
  return out;
}

}  // namespace gridtest
