#include <gtest/gtest.h>

#include "BiffTestSupport.h"
#include "platform/grid/BiffRecords.h"

using namespace grid;
using namespace gridtest;

namespace {

TEST(BiffRecords, ByteLayouts) {
  using namespace biff;
  TBuffer b;
  Bof(b, TBofKind::Globals);
  EXPECT_EQ(Hex(b.Data()), "09 08 10 00 00 06 05 00 BB 0D CC 07 00 00 00 00 06 00 00 00");

  b = TBuffer();
  TFontRecord f;
  f.Name = u"宋体";
  f.HeightTwips = 200;
  f.Bold = true;
  Font(b, f);
  // height, bold bit, colour, weight 700, no escapement, underline, family, GB2312, 0, then 2 UTF-16 chars
  EXPECT_EQ(Hex(b.Data()), "31 00 14 00 C8 00 01 00 FF 7F BC 02 00 00 00 00 86 00 02 01 8B 5B 53 4F");

  b = TBuffer();
  TXfRecord xf;
  xf.Font = 5;
  xf.NumFmt = 4;
  xf.UsedAttribs = 0xFC;
  xf.HAlign = 3;
  xf.VAlign = 1;
  xf.Wrap = true;
  xf.Line[0] = xf.Line[1] = xf.Line[2] = xf.Line[3] = 1;
  xf.FillColour = 0x16;
  Xf(b, xf);
  EXPECT_EQ(Hex(b.Data()), "E0 00 14 00 05 00 04 00 01 00 1B 00 00 FC 11 11 40 20 40 20 00 04 96 20");

  b = TBuffer();
  LabelSst(b, 7, 2, 16, 0x10203);
  EXPECT_EQ(Hex(b.Data()), "FD 00 0A 00 07 00 02 00 10 00 03 02 01 00");

  b = TBuffer();
  Row(b, 9, 0, 12, 330, true);
  EXPECT_EQ(Hex(b.Data()), "08 02 10 00 09 00 00 00 0C 00 4A 01 00 00 00 00 40 01 0F 00");

  b = TBuffer();
  NamePrintTitles(b, 0, 2, 6);
  EXPECT_EQ(Hex(b.Data()), "18 00 1B 00 20 00 00 01 0B 00 00 00 01 00 00 00 00 00 00 07 3B 00 00 02 00 06 00 00 00 FF 00");

  b = TBuffer();
  Footer(b, u"&C共&N页第&P页");
  EXPECT_EQ(Hex(b.Data().substr(0, 9)), "15 00 17 00 0A 00 01 26 00");
}

TEST(BiffRecords, MergesSplitAt1026PerRecord) {
  using namespace biff;
  std::vector<TMergeRange> ranges;
  for (uint16_t i = 0; i < 2000; ++i) ranges.push_back({i, i, 0, 1});
  TBuffer b;
  MergedCells(b, ranges);
  auto recs = Records(b.Data());
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(U16(recs[0].Data, 0), 1026);
  EXPECT_EQ(U16(recs[1].Data, 0), 974);
  EXPECT_EQ(recs[0].Data.size(), 2u + 1026 * 8);
  EXPECT_EQ(U16(recs[1].Data, 2), 1026);  // first row of the second record
}

TEST(BiffRecords, SharedStringsSplitOnlyBetweenCharacters) {
  using namespace biff;
  std::vector<std::u16string> strings;
  strings.push_back(u"abc");
  std::u16string cjk;
  for (int i = 0; i < 6000; ++i) cjk += u'国';
  strings.push_back(cjk);
  std::u16string pairs;  // surrogate pairs placed to straddle a record end
  for (int i = 0; i < 3000; ++i) pairs += u"\U0002000B";
  strings.push_back(pairs);
  strings.push_back(u"latin");
  TBuffer b;
  SharedStrings(b, 100, strings, 9);
  auto recs = Records(b.Data());
  ASSERT_GE(recs.size(), 4u);
  EXPECT_EQ(recs[0].Id, 0x00FC);
  EXPECT_EQ(U32(recs[0].Data, 0), 9u);
  EXPECT_EQ(U32(recs[0].Data, 4), 4u);
  // Re-read the strings the way a reader must: each CONTINUE inside a string
  // restates the flags byte.
  std::string data = recs[0].Data.substr(8);
  std::vector<size_t> boundaries;
  size_t i = 1;
  for (; i < recs.size() && recs[i].Id == 0x003C; ++i) {
    EXPECT_LE(recs[i].Data.size(), kMaxRecordData);
    boundaries.push_back(data.size());
    data += recs[i].Data;
  }
  ASSERT_LT(i, recs.size());
  EXPECT_EQ(recs[i].Id, 0x00FF);
  size_t pos = 0, b2 = 0;
  std::vector<std::u16string> read;
  for (size_t k = 0; k < strings.size(); ++k) {
    uint16_t len = U16(data, pos);
    bool wide = data[pos + 2] & 1;
    pos += 3;
    std::u16string s;
    while (s.size() < len) {
      while (b2 < boundaries.size() && boundaries[b2] < pos) ++b2;
      if (b2 < boundaries.size() && boundaries[b2] == pos && !s.empty()) {
        wide = data[pos] & 1;  // restated flags
        ++pos;
        ++b2;
      }
      if (wide) {
        s += char16_t(U16(data, pos));
        pos += 2;
      } else {
        s += char16_t(uint8_t(data[pos]));
        pos += 1;
      }
    }
    read.push_back(s);
  }
  EXPECT_EQ(read, strings);
  // No record ends between the two halves of a pair.
  for (size_t k = 1; k + 1 < recs.size(); ++k) {
    const std::string& prev = recs[k - 1].Data;
    uint16_t last = U16(prev, prev.size() - 2);
    EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF) << "record " << k - 1 << " ends inside a surrogate pair";
  }
}

}  // namespace
