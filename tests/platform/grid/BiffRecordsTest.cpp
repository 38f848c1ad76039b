/*
 * Checks the BIFF record writer byte by byte. A table pairs small writer calls with the hex text
 * of the whole record they must append, and one loop runs each pair on a fresh buffer. The
 * remaining tests cover what a fixed line of bytes shows badly: the palette's positions, patching
 * a sheet offset, and records that grow past the size limit and are split. Those cut the output
 * into records with Records and read single fields back from it.
 */
#include <functional>

#include <gtest/gtest.h>

#include "tests/support/grid/BiffTestSupport.h"
#include "platform/grid/BiffRecords.h"

using namespace grid;
using namespace gridtest;

namespace {

// One case per record the writer emits, its bytes written out from the
// format's layout: id, length, then the fields in order.
struct TRecordCase {
  const char* Name;
  std::function<void(biff::TBuffer&)> Write;
  // Upper-case hex pairs with single spaces, compared as text, so spacing and case matter. The
  // four header bytes are included.
  const char* Bytes;
};

// Height and charset keep their defaults, seen in the bytes as C8 00 (200 twips, 10 points) and
// 86. Bold shows up twice: as an option bit and as weight 700, BC 02.
biff::TFontRecord BoldSong()
{
  biff::TFontRecord f;
  f.Name = u"宋体";
  f.Bold = true;
  return f;
}

// 240 twips are 12 points, F0 00. Charset 0 replaces the default 86, and the Latin name is stored
// with one byte a character: length 05, flags 00.
biff::TFontRecord ItalicArial()
{
  biff::TFontRecord f;
  f.Name = u"Arial";
  f.HeightTwips = 240;
  f.Italic = true;
  f.Charset = 0;
  return f;
}

biff::TXfRecord BorderedCell()
{
  biff::TXfRecord xf;
  xf.Font = 5;
  xf.NumFmt = 4;
  xf.UsedAttribs = 0xFC;
  // The next three fields share one byte: alignment 3, plus 8 for wrap, plus vertical alignment 1
  // shifted by four bits, 16, makes 27 or 1B.
  xf.HAlign = 3;
  xf.VAlign = 1;
  xf.Wrap = true;
  xf.Line[0] = xf.Line[1] = xf.Line[2] = xf.Line[3] = 1;
  // The fill colour is packed with background colour 0x41 shifted by seven bits: 0x2080 + 0x16 =
  // 0x2096, stored as 96 20. Without a fill the foreground is 0x40 and the bytes are C0 20.
  xf.FillColour = 0x16;
  return xf;
}

biff::TXfRecord TopAndLeftOnly()
{
  biff::TXfRecord xf;
  xf.Font = 6;
  xf.UsedAttribs = 0xFC;
  xf.HAlign = 1;
  xf.VAlign = 0;
  // Two of the four lines are set, so the line styles come out as 01 01 instead of 11 11. This
  // catches a writer that mixes up the sides.
  xf.Line[0] = xf.Line[1] = 1;
  return xf;
}

// A style record has no parent, which the format writes as FFF. With the style and locked bits
// below it the field becomes F5 FF, where a cell has 01 00.
biff::TXfRecord OutlineStyle()
{
  biff::TXfRecord xf;
  xf.StyleXf = true;
  xf.UsedAttribs = 0xF4;
  return xf;
}

// Each field differs from the default record, so a swapped pair would show: 2 pages wide and 3
// high, and margins of 0.5 and 0.75 inches that end in E0 3F and E8 3F.
biff::TSetupRecord PortraitLetter()
{
  biff::TSetupRecord s;
  s.Paper = 1;
  s.Landscape = false;
  s.FitWidth = 2;
  s.FitHeight = 3;
  s.HeaderInches = 0.5;
  s.FooterInches = 0.75;
  return s;
}

// Numbers are little-endian, so 70000 (0x11170) in DIMENSIONS reads 70 11 01 00. Text uses one
// byte a character where it can, flags 00, and turns to UTF-16 with flags 01 for the whole string
// once a character needs it. Print_Titles holds the sheet twice: one-based in the record's own
// field and zero-based in the formula, as an index into EXTERNSHEET. Sheet index 1 therefore gives
// 02 00 and later 01 00.
const TRecordCase kRecordCases[] = {
    {"BOF globals", [](auto& b) { biff::Bof(b, biff::TBofKind::Globals); },
     "09 08 10 00 00 06 05 00 BB 0D CC 07 00 00 00 00 06 00 00 00"},
    {"BOF worksheet", [](auto& b) { biff::Bof(b, biff::TBofKind::Worksheet); },
     "09 08 10 00 00 06 10 00 BB 0D CC 07 00 00 00 00 06 00 00 00"},
    {"EOF", [](auto& b) { biff::Eof(b); }, "0A 00 00 00"},
    {"DATEMODE 1900", [](auto& b) { biff::DateMode(b); }, "22 00 02 00 00 00"},
    // default country 1, the system's country 86
    {"COUNTRY", [](auto& b) { biff::Country(b); }, "8C 00 04 00 01 00 56 00"},
    {"CODEPAGE UTF-16", [](auto& b) { biff::CodePage(b); }, "42 00 02 00 B0 04"},
    // x, y, width, height in twips, scroll bars and tabs shown, first tab, 1 selected, tab ratio 600
    {"WINDOW1", [](auto& b) { biff::Window1(b); }, "3D 00 12 00 00 00 00 00 00 40 00 20 38 00 00 00 00 00 01 00 58 02"},
    // height, bold bit, colour, weight 700, no escapement, underline, family, GB2312, 0, then 2 UTF-16 chars
    {"FONT bold CJK", [](auto& b) { biff::Font(b, BoldSong()); },
     "31 00 14 00 C8 00 01 00 FF 7F BC 02 00 00 00 00 86 00 02 01 8B 5B 53 4F"},
    {"FONT italic Latin", [](auto& b) { biff::Font(b, ItalicArial()); },
     "31 00 15 00 F0 00 02 00 FF 7F 90 01 00 00 00 00 00 00 05 00 41 72 69 61 6C"},
    {"FORMAT", [](auto& b) { biff::Format(b, 164, u"0.000"); }, "1E 04 0A 00 A4 00 05 00 00 30 2E 30 30 30"},
    {"FORMAT CJK", [](auto& b) { biff::Format(b, 165, u"0元"); }, "1E 04 09 00 A5 00 02 00 01 30 00 43 51"},
    // font, format, locked cell of parent 0, right + wrap + centre, used F C, thin lines in colour 0x40, solid fill 0x16
    {"XF cell, four lines, fill", [](auto& b) { biff::Xf(b, BorderedCell()); },
     "E0 00 14 00 05 00 04 00 01 00 1B 00 00 FC 11 11 40 20 40 20 00 04 96 20"},
    {"XF cell, left and top", [](auto& b) { biff::Xf(b, TopAndLeftOnly()); },
     "E0 00 14 00 06 00 00 00 01 00 01 00 00 FC 01 01 40 00 40 00 00 00 C0 20"},
    {"XF style", [](auto& b) { biff::Xf(b, OutlineStyle()); },
     "E0 00 14 00 00 00 00 00 F5 FF 20 00 00 F4 00 00 00 00 00 00 00 00 C0 20"},
    {"XF default cell", [](auto& b) { biff::Xf(b, biff::TXfRecord{}); },
     "E0 00 14 00 00 00 00 00 01 00 20 00 00 00 00 00 00 00 00 00 00 00 C0 20"},
    {"STYLE Normal", [](auto& b) { biff::StyleNormal(b); }, "93 02 04 00 00 80 00 FF"},
    {"BOUNDSHEET", [](auto& b) { biff::BoundSheet(b, u"Sheet1"); },
     "85 00 0E 00 00 00 00 00 00 00 06 00 53 68 65 65 74 31"},
    {"BOUNDSHEET CJK", [](auto& b) { biff::BoundSheet(b, u"汇总"); },
     "85 00 0C 00 00 00 00 00 00 00 02 01 47 6C 3B 60"},
    {"SUPBOOK this workbook", [](auto& b) { biff::SupBookInternal(b, 2); }, "AE 01 04 00 02 00 01 04"},
    {"EXTERNSHEET", [](auto& b) { biff::ExternSheet(b, 2); }, "17 00 0E 00 02 00 00 00 00 00 00 00 00 00 01 00 01 00"},
    // built-in, local to sheet 1, name 07, formula tArea3d over rows 2..6, columns 0..255
    {"NAME Print_Titles", [](auto& b) { biff::NamePrintTitles(b, 0, 2, 6); },
     "18 00 1B 00 20 00 00 01 0B 00 00 00 01 00 00 00 00 00 00 07 3B 00 00 02 00 06 00 00 00 FF 00"},
    {"NAME Print_Titles, second sheet", [](auto& b) { biff::NamePrintTitles(b, 1, 0, 3); },
     "18 00 1B 00 20 00 00 01 0B 00 00 00 02 00 00 00 00 00 00 07 3B 01 00 00 00 03 00 00 00 FF 00"},
    {"CALCMODE automatic", [](auto& b) { biff::CalcMode(b); }, "0D 00 02 00 01 00"},
    {"CALCCOUNT 100", [](auto& b) { biff::CalcCount(b); }, "0C 00 02 00 64 00"},
    {"REFMODE A1", [](auto& b) { biff::RefMode(b); }, "0F 00 02 00 01 00"},
    {"ITERATION off", [](auto& b) { biff::Iteration(b); }, "11 00 02 00 00 00"},
    {"DELTA 0.001", [](auto& b) { biff::Delta(b); }, "10 00 08 00 FC A9 F1 D2 4D 62 50 3F"},
    {"SAVERECALC", [](auto& b) { biff::SaveRecalc(b); }, "5F 00 02 00 01 00"},
    {"PRINTHEADERS off", [](auto& b) { biff::PrintHeaders(b); }, "2A 00 02 00 00 00"},
    {"PRINTGRIDLINES off", [](auto& b) { biff::PrintGridlines(b); }, "2B 00 02 00 00 00"},
    {"GRIDSET", [](auto& b) { biff::GridSet(b); }, "82 00 02 00 01 00"},
    // row and column gutters 0, no row or column outline levels
    {"GUTS", [](auto& b) { biff::Guts(b); }, "80 00 08 00 00 00 00 00 00 00 00 00"},
    {"DEFCOLWIDTH 8", [](auto& b) { biff::DefColWidth(b); }, "55 00 02 00 08 00"},
    {"DEFAULTROWHEIGHT", [](auto& b) { biff::DefaultRowHeight(b, 255); }, "25 02 04 00 00 00 FF 00"},
    {"WSBOOL fit to page", [](auto& b) { biff::WsBool(b, true); }, "81 00 02 00 C1 05"},
    {"WSBOOL", [](auto& b) { biff::WsBool(b, false); }, "81 00 02 00 C1 04"},
    {"HEADER empty", [](auto& b) { biff::Header(b, u""); }, "14 00 00 00"},
    {"HEADER", [](auto& b) { biff::Header(b, u"&CT"); }, "14 00 06 00 03 00 00 26 43 54"},
    {"FOOTER empty", [](auto& b) { biff::Footer(b, u""); }, "15 00 00 00"},
    {"FOOTER CJK", [](auto& b) { biff::Footer(b, u"&C共&N页"); },
     "15 00 0F 00 06 00 01 26 00 43 00 71 51 26 00 4E 00 75 98"},
    {"HCENTER", [](auto& b) { biff::HCenter(b, true); }, "83 00 02 00 01 00"},
    {"VCENTER", [](auto& b) { biff::VCenter(b, false); }, "84 00 02 00 00 00"},
    {"LEFTMARGIN", [](auto& b) { biff::Margin(b, 0x0026, 0.75); }, "26 00 08 00 00 00 00 00 00 00 E8 3F"},
    {"RIGHTMARGIN", [](auto& b) { biff::Margin(b, 0x0027, 0.5); }, "27 00 08 00 00 00 00 00 00 00 E0 3F"},
    {"TOPMARGIN", [](auto& b) { biff::Margin(b, 0x0028, 1.0); }, "28 00 08 00 00 00 00 00 00 00 F0 3F"},
    {"BOTTOMMARGIN", [](auto& b) { biff::Margin(b, 0x0029, 2.0); }, "29 00 08 00 00 00 00 00 00 00 00 40"},
    // A4, scale 100, first page 1, fit 1 wide, landscape with valid settings, 600 dpi, margins 0.3", 1 copy
    {"SETUP landscape", [](auto& b) { biff::Setup(b, biff::TSetupRecord{}); },
     "A1 00 22 00 09 00 64 00 01 00 01 00 00 00 00 00 58 02 58 02 "
     "33 33 33 33 33 33 D3 3F 33 33 33 33 33 33 D3 3F 01 00"},
    {"SETUP portrait", [](auto& b) { biff::Setup(b, PortraitLetter()); },
     "A1 00 22 00 01 00 64 00 01 00 02 00 03 00 02 00 58 02 58 02 "
     "00 00 00 00 00 00 E0 3F 00 00 00 00 00 00 E8 3F 01 00"},
    {"COLINFO", [](auto& b) { biff::ColInfo(b, 3, 3, 0x1234); }, "7D 00 0C 00 03 00 03 00 34 12 0F 00 00 00 00 00"},
    {"DIMENSIONS", [](auto& b) { biff::Dimensions(b, 0, 70000, 0, 12); },
     "00 02 0E 00 00 00 00 00 70 11 01 00 00 00 0C 00 00 00"},
    {"ROW custom height", [](auto& b) { biff::Row(b, 9, 0, 12, 330, true); },
     "08 02 10 00 09 00 00 00 0C 00 4A 01 00 00 00 00 40 01 0F 00"},
    {"ROW default height", [](auto& b) { biff::Row(b, 0x0102, 2, 5, 270, false); },
     "08 02 10 00 02 01 02 00 05 00 0E 01 00 00 00 00 00 01 0F 00"},
    {"LABELSST", [](auto& b) { biff::LabelSst(b, 7, 2, 16, 0x10203); }, "FD 00 0A 00 07 00 02 00 10 00 03 02 01 00"},
    {"NUMBER", [](auto& b) { biff::Number(b, 4, 1, 17, -321.5); },
     "03 02 0E 00 04 00 01 00 11 00 00 00 00 00 00 18 74 C0"},
    {"BLANK", [](auto& b) { biff::Blank(b, 4, 255, 18); }, "01 02 06 00 04 00 FF 00 12 00"},
    // grid, headers, zeros, default header colour, outline symbols; the first sheet also selected and shown
    {"WINDOW2 first sheet", [](auto& b) { biff::Window2(b, true); },
     "3E 02 12 00 B6 06 00 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00"},
    {"WINDOW2 other sheet", [](auto& b) { biff::Window2(b, false); },
     "3E 02 12 00 B6 00 00 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00"},
    {"MERGEDCELLS",
     [](auto& b) {
       // A range lists first row, last row, first column, last column. Two ranges take 2 + 2 * 8 =
       // 18 bytes, the length 12 00.
       biff::MergedCells(b, {{1, 2, 3, 4}, {5, 5, 0, 7}});
     },
     "E5 00 12 00 02 00 01 00 02 00 03 00 04 00 05 00 05 00 00 00 07 00"},
    // SST: 3 references, 2 strings (8-bit, then UTF-16); EXTSST: 8 a bucket, the first string at stream 100 + 12
    {"SST and EXTSST",
     [](auto& b) {
       // The last argument counts uses, not distinct strings, so it may exceed the list's size.
       // The length is 8 + (3 + 2) + (3 + 2) = 18 bytes, as the single wide character takes as
       // much room as "ab".
       biff::SharedStrings(b, 100, {u"ab", u"国"}, 3);
     },
     "FC 00 12 00 03 00 00 00 02 00 00 00 02 00 00 61 62 01 00 01 FD 56 "
     "FF 00 0A 00 08 00 70 00 00 00 0C 00 00 00"},
};

TEST(BiffRecords, ByteLayouts)
{
  for (const TRecordCase& c : kRecordCases) {
    biff::TBuffer b;
    c.Write(b);
    EXPECT_EQ(Hex(b.Data()), c.Bytes) << c.Name;
  }
}

TEST(BiffRecords, PaletteReplacesOneEntryOfTheDefault)
{
  biff::TBuffer b;
  biff::Palette(b, 22, 0xD9D9D9);
  const std::string& d = b.Data();
  // Record header, entry count, then 56 colours of four bytes. The length field leaves out the
  // header: 2 + 224 = 226, or E2 00.
  ASSERT_EQ(d.size(), 4u + 2 + 56 * 4);
  EXPECT_EQ(Hex(d.substr(0, 6)), "92 00 E2 00 38 00");
  // Colour indexes start at 8, so entry 22 lies at 6 + 14 * 4 = 62. Its neighbours 21 and 23 are
  // checked to show that the replacement did not shift or overwrite them.
  auto entry = [&](int index) { return Hex(d.substr(6 + (index - 8) * 4, 4)); };
  EXPECT_EQ(entry(8), "00 00 00 00");
  EXPECT_EQ(entry(10), "FF 00 00 00");
  EXPECT_EQ(entry(21), "00 80 80 00");
  EXPECT_EQ(entry(22), "D9 D9 D9 00");
  EXPECT_EQ(entry(23), "80 80 80 00");
  EXPECT_EQ(entry(63), "33 33 33 00");
}

TEST(BiffRecords, BoundSheetTellsWhereItsOffsetGoes)
{
  biff::TBuffer b;
  // The padding shows that the returned position counts from the start of the buffer and not of
  // the record: 10 bytes plus the 4-byte header give 14. A sheet's offset is known only after it
  // is written, so the field is patched later.
  b.Zeros(10);
  EXPECT_EQ(biff::BoundSheet(b, u"S"), 14u);
  b.PatchU32(14, 0x01020304);
  EXPECT_EQ(Hex(b.Data().substr(10)), "85 00 09 00 04 03 02 01 00 00 01 00 53");
}

TEST(BiffRecords, StringRunsOnIntoContinueWithItsFlagsRestated)
{
  // 8-byte SST header, 3-byte string header: 8213 characters fill the first record.
  biff::TBuffer b;
  biff::SharedStrings(b, 0, {std::u16string(8215, u'a')}, 1);
  auto recs = Records(b.Data());
  // The 8215 characters leave two over after the first record. The second is a CONTINUE of three
  // bytes, the flags and "aa", and the third is the EXTSST.
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].Data.size(), biff::kMaxRecordData);
  EXPECT_EQ(Hex(b.Data().substr(recs[1].Pos)), "3C 00 03 00 00 61 61 FF 00 0A 00 08 00 0C 00 00 00 0C 00 00 00");
}

TEST(BiffRecords, MergesSplitAt1026PerRecord)
{
  using namespace biff;
  std::vector<TMergeRange> ranges;
  // Giving each range its own row lets the test see where the second record starts.
  for (uint16_t i = 0; i < 2000; ++i) ranges.push_back({i, i, 0, 1});
  TBuffer b;
  MergedCells(b, ranges);
  auto recs = Records(b.Data());
  ASSERT_EQ(recs.size(), 2u);
  // The cap is a count and not the byte limit: 1026 ranges take 2 + 1026 * 8 = 8210 bytes, and one
  // more would still fit into 8224. The other 974 follow in a second record with its own count.
  EXPECT_EQ(U16(recs[0].Data, 0), 1026);
  EXPECT_EQ(U16(recs[1].Data, 0), 974);
  EXPECT_EQ(recs[0].Data.size(), 2u + 1026 * 8);
  EXPECT_EQ(U16(recs[1].Data, 2), 1026);  // first row of the second record
}

TEST(BiffRecords, SharedStringsSplitOnlyBetweenCharacters)
{
  using namespace biff;
  std::vector<std::u16string> strings;
  strings.push_back(u"abc");
  std::u16string cjk;
  for (int i = 0; i < 6000; ++i) cjk += u'国';
  strings.push_back(cjk);
  std::u16string pairs;  // surrogate pairs placed to straddle a record end
  // Each round adds two UTF-16 units. Filled to the limit, the second record would have 4426 bytes
  // left for this string, or 2213 units; the odd number would cut a pair, so the record has to end
  // one unit early.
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
  // Joining the record data drops the headers, so the positions where a CONTINUE begins are noted
  // here. Without them a restated flags byte would be read as a character.
  std::vector<size_t> boundaries;
  size_t i = 1;
  for (; i < recs.size() && recs[i].Id == 0x003C; ++i) {
    EXPECT_LE(recs[i].Data.size(), kMaxRecordData);
    boundaries.push_back(data.size());
    data += recs[i].Data;
  }
  // The strings must be followed by another record, the EXTSST, and the next check would read past
  // the end without it.
  ASSERT_LT(i, recs.size());
  EXPECT_EQ(recs[i].Id, 0x00FF);
  size_t pos = 0, b2 = 0;
  std::vector<std::u16string> read;
  for (size_t k = 0; k < strings.size(); ++k) {
    // The length counts UTF-16 units, not bytes, and a surrogate pair counts as two. The third
    // byte holds the flags.
    uint16_t len = U16(data, pos);
    bool wide = data[pos + 2] & 1;
    pos += 3;
    std::u16string s;
    while (s.size() < len) {
      while (b2 < boundaries.size() && boundaries[b2] < pos) ++b2;
      // Restated flags are expected once part of the string has been read. A CONTINUE that begins
      // with a new string starts with that string's ordinary header instead.
      if (b2 < boundaries.size() && boundaries[b2] == pos && !s.empty()) {
        // The width is taken anew, as the format allows a string to change between one and two
        // bytes a character at a record end.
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
    // The loop stops before the last string record, since no string runs on from it. For the
    // others the final two bytes are a UTF-16 unit, and a high surrogate there would mean that its
    // other half had gone into the next record.
    uint16_t last = U16(prev, prev.size() - 2);
    EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF) << "record " << k - 1 << " ends inside a surrogate pair";
  }
}

}  // namespace
