/*
 * Lays out one stream as a complete compound file in memory. BuildCompoundFile pads the data to
 * whole sectors and settles how many allocation sectors are needed; only then can it number the
 * sectors, since each region starts where the one before ends: data, FAT, DIFAT, directory.
 * Header, FAT and directory record these numbers, so the regions must be appended in that same
 * order.
 */
#include "platform/grid/CompoundFile.h"

#include <cstdint>
#include <vector>

#include "platform/grid/Workbook.h"

namespace grid {

namespace {

// kFree and kNoStream have the same value but belong to different tables: sector entries and
// directory links.
const uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFat = 0xFFFFFFFD, kDifat = 0xFFFFFFFC, kNoStream = 0xFFFFFFFF;
const size_t kSector = 512;

void Put16(std::string& s, size_t at, uint16_t v)
{
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& s, size_t at, uint32_t v)
{
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One 128-byte directory entry.
std::string DirEntry(const std::u16string& name, uint8_t type, uint32_t child, uint32_t start, uint32_t size)
{
  std::string e(128, '\0');
  if (type != 0) {
    for (size_t i = 0; i < name.size() && i < 31; ++i) Put16(e, 2 * i, name[i]);
    // The length is in bytes and counts the terminating zero: 10 characters give 22.
    Put16(e, 64, static_cast<uint16_t>(2 * (std::min<size_t>(name.size(), 31) + 1)));
    e[66] = static_cast<char>(type);
    e[67] = 1;  // black
  }
  Put32(e, 68, kNoStream);
  Put32(e, 72, kNoStream);
  Put32(e, 76, child);
  if (type != 0) {
    Put32(e, 116, start);
    Put32(e, 120, size);
  }
  return e;
}

}  // namespace

std::string BuildCompoundFile(const std::u16string& streamName, std::string data)
{
  if (data.size() < 4096) data.resize(4096, '\0');
  // 5000 bytes grow by 120 to 5120, ten sectors; the directory entry later records this padded
  // size.
  if (data.size() % kSector) data.resize(data.size() + kSector - data.size() % kSector, '\0');
  if (data.size() > 0x7FFFF000u)
    throw EGridError(TGridErrorKind::Limit, "The workbook is larger than the 2 GB an .xls file can hold");
  const size_t nStream = data.size() / kSector;

  // Sector counts: FAT and DIFAT sectors are themselves listed in the FAT.
  size_t nFat = 1, nDifat = 0;
  // The FAT must list its own sectors too, so the counts are repeated until they agree: 127 data
  // sectors, one FAT and one directory sector make 129 entries, which take two FAT sectors, and
  // the resulting 130 still fit in two.
  for (;;) {
    size_t total = nStream + nFat + nDifat + 1;
    size_t needFat = (total + 127) / 128;
    // The header has room for 109 FAT sectors and each DIFAT sector for 127 more, so the 110th
    // calls for the first DIFAT sector.
    size_t needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
    if (needFat == nFat && needDifat == nDifat) break;
    nFat = needFat;
    nDifat = needDifat;
  }
  // Sector numbers leave out the header: sector n starts at byte 512 * (n + 1).
  const uint32_t firstFat = static_cast<uint32_t>(nStream);
  const uint32_t firstDifat = static_cast<uint32_t>(nStream + nFat);
  const uint32_t dirSector = static_cast<uint32_t>(nStream + nFat + nDifat);

  std::vector<uint32_t> fat(nFat * 128, kFree);
  for (size_t i = 0; i < nStream; ++i) fat[i] = i + 1 < nStream ? static_cast<uint32_t>(i + 1) : kEnd;
  for (size_t i = 0; i < nFat; ++i) fat[firstFat + i] = kFat;
  for (size_t i = 0; i < nDifat; ++i) fat[firstDifat + i] = kDifat;
  fat[dirSector] = kEnd;

  std::string header(kSector, '\0');
  const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  for (int i = 0; i < 8; ++i) header[i] = static_cast<char>(sig[i]);
  Put16(header, 0x18, 0x003E);
  Put16(header, 0x1A, 0x0003);
  Put16(header, 0x1C, 0xFFFE);
  Put16(header, 0x1E, 9);
  Put16(header, 0x20, 6);
  Put32(header, 0x2C, static_cast<uint32_t>(nFat));
  Put32(header, 0x30, dirSector);
  Put32(header, 0x38, 0x1000);
  Put32(header, 0x3C, kEnd);
  Put32(header, 0x40, 0);
  Put32(header, 0x44, nDifat ? firstDifat : kEnd);
  Put32(header, 0x48, static_cast<uint32_t>(nDifat));
  for (size_t i = 0; i < 109; ++i) Put32(header, 0x4C + 4 * i, i < nFat ? static_cast<uint32_t>(firstFat + i) : kFree);

  std::string out;
  out.reserve(kSector * (1 + nStream + nFat + nDifat + 1));
  out += header;
  out += data;
  std::string sector(kSector, '\0');
  for (size_t s = 0; s < nFat; ++s) {
    for (size_t i = 0; i < 128; ++i) Put32(sector, 4 * i, fat[s * 128 + i]);
    out += sector;
  }
  for (size_t d = 0; d < nDifat; ++d) {
    for (size_t i = 0; i < 127; ++i) {
      size_t fatIndex = 109 + d * 127 + i;
      Put32(sector, 4 * i, fatIndex < nFat ? static_cast<uint32_t>(firstFat + fatIndex) : kFree);
    }
    Put32(sector, 4 * 127, d + 1 < nDifat ? static_cast<uint32_t>(firstDifat + d + 1) : kEnd);
    out += sector;
  }
  // Four entries of 128 bytes fill the one directory sector; the root's child 1 is the index of
  // the stream entry after it.
  out += DirEntry(u"Root Entry", 5, 1, kEnd, 0);
  out += DirEntry(streamName, 2, kNoStream, 0, static_cast<uint32_t>(data.size()));
  out += DirEntry(u"", 0, kNoStream, 0, 0);
  out += DirEntry(u"", 0, kNoStream, 0, 0);
  return out;
}

}  // namespace grid
