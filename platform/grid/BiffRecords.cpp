/*
 * Serialises the records of a BIFF8 workbook stream. A record function collects its fields in a
 * fresh TBuffer and passes it to Record, which checks the length and appends header and data to
 * out, so the order of the writes is the file layout. No state is kept between calls, but some
 * records refer to others: BoundSheet returns a position to patch once the sheet's offset is
 * known, NamePrintTitles counts on the entries of ExternSheet, and SharedStrings computes absolute
 * stream positions.
 */
#include "platform/grid/BiffRecords.h"

#include <cstring>

#include "platform/grid/Workbook.h"

namespace grid::biff {

namespace {

// Short string with an 8-bit length (FONT, BOUNDSHEET names).
void ShortString(TBuffer& b, const std::u16string& s)
{
  // The length counts UTF-16 units, not bytes, and is cut to 8 bits, so S may have at most 255
  // units. One unit above 0xFF makes the whole string two bytes a unit: four plain letters take 2
  // + 4 bytes, but 2 + 8 if one of them is wide.
  TXlString x{s};
  b.U8(static_cast<uint8_t>(s.size()));
  b.U8(x.Wide() ? 1 : 0);
  for (char16_t u : s) x.Wide() ? b.U16(u) : b.U8(static_cast<uint8_t>(u));
}

// String with a 16-bit length (FORMAT, HEADER, FOOTER).
void LongString(TBuffer& b, const std::u16string& s)
{
  TXlString x{s};
  b.U16(static_cast<uint16_t>(s.size()));
  b.U8(x.Wide() ? 1 : 0);
  for (char16_t u : s) x.Wide() ? b.U16(u) : b.U8(static_cast<uint8_t>(u));
}

const uint32_t kDefaultPalette[56] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
                                      0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
                                      0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
                                      0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
                                      0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
                                      0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
                                      0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

}  // namespace

void TBuffer::F64(double v)
{
  // Copying the bits avoids an aliasing cast; the low half goes first to keep the little-endian
  // order.
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  U32(static_cast<uint32_t>(bits));
  U32(static_cast<uint32_t>(bits >> 32));
}

void TBuffer::PatchU32(size_t at, uint32_t v)
{
  // Overwrites bytes in place and never grows the buffer, so AT + 4 must not exceed Size().
  for (int i = 0; i < 4; ++i) FData[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool TXlString::Wide() const
{
  for (char16_t u : Units)
    if (u > 0xFF) return true;
  return false;
}

void Record(TBuffer& out, uint16_t id, const TBuffer& data)
{
  // The limit covers the data without the 4-byte header, and exactly 8224 bytes still pass. Longer
  // content has to be split before it gets here, as MergedCells and SharedStrings do.
  if (data.Size() > kMaxRecordData)
    throw EGridError(TGridErrorKind::Internal, "internal: BIFF record " + std::to_string(id) + " is too long");
  out.U16(id);
  out.U16(static_cast<uint16_t>(data.Size()));
  out.Bytes(data.Data());
}

void Bof(TBuffer& out, TBofKind kind)
{
  TBuffer d;
  d.U16(0x0600);
  d.U16(static_cast<uint16_t>(kind));
  d.U16(0x0DBB);
  d.U16(0x07CC);
  d.U32(0);
  d.U32(6);
  Record(out, 0x0809, d);
}

void Eof(TBuffer& out) { Record(out, 0x000A, TBuffer()); }

void CodePage(TBuffer& out)
{
  TBuffer d;
  d.U16(1200);
  Record(out, 0x0042, d);
}

void Window1(TBuffer& out)
{
  TBuffer d;
  d.U16(0), d.U16(0), d.U16(0x4000), d.U16(0x2000);
  d.U16(0x0038);
  d.U16(0), d.U16(0), d.U16(1), d.U16(600);
  Record(out, 0x003D, d);
}

namespace {
void U16Record(TBuffer& out, uint16_t id, uint16_t value)
{
  TBuffer d;
  d.U16(value);
  Record(out, id, d);
}
}  // namespace

void DateMode(TBuffer& out) { U16Record(out, 0x0022, 0); }

void Country(TBuffer& out)
{
  TBuffer d;
  d.U16(1), d.U16(86);
  Record(out, 0x008C, d);
}

void CalcMode(TBuffer& out) { U16Record(out, 0x000D, 1); }
void CalcCount(TBuffer& out) { U16Record(out, 0x000C, 100); }
void RefMode(TBuffer& out) { U16Record(out, 0x000F, 1); }
void Iteration(TBuffer& out) { U16Record(out, 0x0011, 0); }

void Delta(TBuffer& out)
{
  TBuffer d;
  d.F64(0.001);
  Record(out, 0x0010, d);
}

void SaveRecalc(TBuffer& out) { U16Record(out, 0x005F, 1); }
void PrintHeaders(TBuffer& out) { U16Record(out, 0x002A, 0); }
void PrintGridlines(TBuffer& out) { U16Record(out, 0x002B, 0); }
void GridSet(TBuffer& out) { U16Record(out, 0x0082, 1); }

void Guts(TBuffer& out)
{
  TBuffer d;
  d.Zeros(8);
  Record(out, 0x0080, d);
}

void DefColWidth(TBuffer& out) { U16Record(out, 0x0055, 8); }

void Font(TBuffer& out, const TFontRecord& f)
{
  TBuffer d;
  d.U16(f.HeightTwips);
  // Bold is stored twice, as a flag here and as the weight below, and the two must agree. Heights
  // are in twentieths of a point, so 200 is 10 points.
  d.U16(static_cast<uint16_t>((f.Bold ? 1 : 0) | (f.Italic ? 2 : 0)));
  d.U16(0x7FFF);
  d.U16(f.Bold ? 700 : 400);
  d.U16(0);
  d.U8(0), d.U8(0), d.U8(f.Charset), d.U8(0);
  ShortString(d, f.Name);
  Record(out, 0x0031, d);
}

void Format(TBuffer& out, uint16_t index, const std::u16string& picture)
{
  TBuffer d;
  d.U16(index);
  LongString(d, picture);
  Record(out, 0x041E, d);
}

void Xf(TBuffer& out, const TXfRecord& xf)
{
  TBuffer d;
  d.U16(xf.Font);
  d.U16(xf.NumFmt);
  d.U16(xf.StyleXf ? 0xFFF5 : 0x0001);
  // Horizontal alignment takes bits 0-2, wrapping bit 3, vertical alignment bits 4-6: centred both
  // ways with wrapping is 2 | 8 | 1 << 4 = 0x1A.
  d.U8(static_cast<uint8_t>((xf.HAlign & 7) | (xf.Wrap ? 8 : 0) | ((xf.VAlign & 7) << 4)));
  d.U8(0);
  d.U8(0);
  d.U8(xf.UsedAttribs);
  const uint32_t ink = 0x40;  // default text colour for every line drawn
  // The record wants left, right, top, bottom, but Line holds left, top, right, bottom, hence
  // index 2 before 1. Each style has four bits and must stay below 16, or it would spill into its
  // neighbour. Style 1 at top and bottom only gives 0x1100.
  uint32_t lines =
      uint32_t(xf.Line[0]) | uint32_t(xf.Line[2]) << 4 | uint32_t(xf.Line[1]) << 8 | uint32_t(xf.Line[3]) << 12;
  // The left and right colours share this word with the styles; top and bottom colours open the
  // next one. A side without a line gets colour 0.
  lines |= (xf.Line[0] ? ink : 0) << 16 | (xf.Line[2] ? ink : 0) << 23;
  d.U32(lines);
  uint32_t more = (xf.Line[1] ? ink : 0) | (xf.Line[3] ? ink : 0) << 7;
  if (xf.FillColour) more |= 1u << 26;  // solid pattern
  d.U32(more);
  // The foreground fills bits 0-6 and the background starts at bit 7: fill 10 gives 0x208A, no
  // fill 0x20C0.
  uint16_t fore = xf.FillColour ? xf.FillColour : 0x40;
  d.U16(static_cast<uint16_t>(fore | 0x41 << 7));
  Record(out, 0x00E0, d);
}

void StyleNormal(TBuffer& out)
{
  TBuffer d;
  d.U16(0x8000);
  d.U8(0);
  d.U8(0xFF);
  Record(out, 0x0293, d);
}

void Palette(TBuffer& out, int index, uint32_t rgb)
{
  TBuffer d;
  d.U16(56);
  for (int i = 0; i < 56; ++i) {
    // Table entry 0 is colour index 8, so index 10 replaces the third entry. An index outside
    // 8..63 matches nothing and writes the default palette unchanged.
    uint32_t c = i + 8 == index ? rgb : kDefaultPalette[i];
    d.U8(c >> 16 & 0xFF), d.U8(c >> 8 & 0xFF), d.U8(c & 0xFF), d.U8(0);
  }
  Record(out, 0x0092, d);
}

size_t BoundSheet(TBuffer& out, const std::u16string& name)
{
  TBuffer d;
  d.U32(0);
  d.U8(0);  // visible
  d.U8(0);  // worksheet
  ShortString(d, name);
  // Taken before Record appends: the offset is the first data field, right after the 4-byte
  // header, so with 100 bytes in out the result is 104. The position counts from the start of out,
  // and the zero written above holds the place for PatchU32.
  size_t at = out.Size() + 4;
  Record(out, 0x0085, d);
  return at;
}

void SupBookInternal(TBuffer& out, uint16_t sheetCount)
{
  TBuffer d;
  d.U16(sheetCount);
  d.U16(0x0401);
  Record(out, 0x01AE, d);
}

void ExternSheet(TBuffer& out, uint16_t sheetCount)
{
  TBuffer d;
  d.U16(sheetCount);
  // Entry i spans sheet i alone, so a sheet's number doubles as its entry number; NamePrintTitles
  // relies on this. At six bytes an entry, 1370 sheets fit before Record throws.
  for (uint16_t i = 0; i < sheetCount; ++i) d.U16(0), d.U16(i), d.U16(i);
  Record(out, 0x0017, d);
}

void NamePrintTitles(TBuffer& out, uint16_t sheet, uint16_t firstRow, uint16_t lastRow)
{
  TBuffer d;
  d.U16(0x0020);  // built-in name
  d.U8(0);        // no shortcut key
  d.U8(1);        // name length: the one built-in code
  // Counts the bytes from the area token to the last column: 1 + 2 + 4 * 2. It must change with
  // the formula.
  d.U16(11);      // formula size
  d.U16(0);
  // One-based here, because 0 would make the name global, but zero-based in the formula below: the
  // first sheet is 1 here and 0 there.
  d.U16(static_cast<uint16_t>(sheet + 1));  // local to the sheet
  d.U8(0), d.U8(0), d.U8(0), d.U8(0);
  d.U8(0);       // 8-bit name
  d.U8(0x07);    // Print_Titles
  d.U8(0x3B);    // tArea3d: whole rows firstRow..lastRow of the sheet
  d.U16(sheet);  // EXTERNSHEET entry of the sheet
  d.U16(firstRow), d.U16(lastRow), d.U16(0), d.U16(0xFF);
  Record(out, 0x0018, d);
}

void DefaultRowHeight(TBuffer& out, uint16_t twips)
{
  TBuffer d;
  d.U16(0);
  d.U16(twips);
  Record(out, 0x0225, d);
}

void WsBool(TBuffer& out, bool fitToPage)
{
  TBuffer d;
  // The added bit turns on fitting to pages, which makes FitWidth and FitHeight of the Setup
  // record count.
  d.U16(static_cast<uint16_t>(0x04C1 | (fitToPage ? 0x0100 : 0)));
  Record(out, 0x0081, d);
}

void Footer(TBuffer& out, const std::u16string& text)
{
  TBuffer d;
  // Empty text gives a record without data, not a string of length zero, which would still take
  // three bytes. Header does the same.
  if (!text.empty()) LongString(d, text);
  Record(out, 0x0015, d);
}

void Header(TBuffer& out, const std::u16string& text)
{
  TBuffer d;
  if (!text.empty()) LongString(d, text);
  Record(out, 0x0014, d);
}

void HCenter(TBuffer& out, bool on)
{
  TBuffer d;
  d.U16(on ? 1 : 0);
  Record(out, 0x0083, d);
}

void VCenter(TBuffer& out, bool on)
{
  TBuffer d;
  d.U16(on ? 1 : 0);
  Record(out, 0x0084, d);
}

void Margin(TBuffer& out, uint16_t id, double inches)
{
  TBuffer d;
  d.F64(inches);
  Record(out, id, d);
}

void Setup(TBuffer& out, const TSetupRecord& s)
{
  TBuffer d;
  d.U16(s.Paper);
  d.U16(100);  // scale
  d.U16(1);    // first page number
  d.U16(s.FitWidth);
  d.U16(s.FitHeight);
  d.U16(s.Landscape ? 0x0000 : 0x0002);  // orientation valid, landscape unless portrait bit
  d.U16(600), d.U16(600);
  d.F64(s.HeaderInches);
  d.F64(s.FooterInches);
  d.U16(1);  // copies
  Record(out, 0x00A1, d);
}

void ColInfo(TBuffer& out, uint16_t first, uint16_t last, uint16_t width256)
{
  TBuffer d;
  d.U16(first), d.U16(last), d.U16(width256), d.U16(15), d.U16(0), d.U16(0);
  Record(out, 0x007D, d);
}

void Dimensions(TBuffer& out, uint32_t firstRow, uint32_t lastRowPlus1, uint16_t firstCol, uint16_t lastColPlus1)
{
  TBuffer d;
  // Both ends are one past the last used cell: rows 0 to 9 are passed as 0 and 10.
  d.U32(firstRow), d.U32(lastRowPlus1), d.U16(firstCol), d.U16(lastColPlus1), d.U16(0);
  Record(out, 0x0200, d);
}

void Row(TBuffer& out, uint16_t row, uint16_t firstCol, uint16_t lastColPlus1, uint16_t twips, bool custom)
{
  TBuffer d;
  d.U16(row), d.U16(firstCol), d.U16(lastColPlus1), d.U16(twips), d.U16(0), d.U16(0);
  d.U32(0x000F0100 | (custom ? 0x40 : 0));
  Record(out, 0x0208, d);
}

void LabelSst(TBuffer& out, uint16_t row, uint16_t col, uint16_t xf, uint32_t sst)
{
  TBuffer d;
  // SST is the zero-based position of the text in the strings given to SharedStrings, so that
  // order must not change once cells are written.
  d.U16(row), d.U16(col), d.U16(xf), d.U32(sst);
  Record(out, 0x00FD, d);
}

void Number(TBuffer& out, uint16_t row, uint16_t col, uint16_t xf, double value)
{
  TBuffer d;
  d.U16(row), d.U16(col), d.U16(xf), d.F64(value);
  Record(out, 0x0203, d);
}

void Blank(TBuffer& out, uint16_t row, uint16_t col, uint16_t xf)
{
  TBuffer d;
  d.U16(row), d.U16(col), d.U16(xf);
  Record(out, 0x0201, d);
}

void Window2(TBuffer& out, bool selected)
{
  TBuffer d;
  d.U16(selected ? 0x06B6 : 0x00B6);
  d.U16(0), d.U16(0);
  d.U32(0x40);
  d.U16(0), d.U16(0);
  d.U32(0);
  Record(out, 0x023E, d);
}

void MergedCells(TBuffer& out, const std::vector<TMergeRange>& ranges)
{
  // A full record holds 2 + 1026 * 8 = 8210 bytes, within the limit. 2000 ranges give records of
  // 1026 and 974; an empty list writes none.
  for (size_t start = 0; start < ranges.size(); start += 1026) {
    size_t n = std::min<size_t>(1026, ranges.size() - start);
    TBuffer d;
    d.U16(static_cast<uint16_t>(n));
    for (size_t i = start; i < start + n; ++i)
      d.U16(ranges[i].Row1), d.U16(ranges[i].Row2), d.U16(ranges[i].Col1), d.U16(ranges[i].Col2);
    Record(out, 0x00E5, d);
  }
}

// Fills one record at a time in a single pass, continuing in a new one when the next piece does
// not fit, and marks where each bucket's first string starts. The marks are absolute, so out must
// end up exactly at streamBase.
void SharedStrings(TBuffer& out, size_t streamBase, const std::vector<std::u16string>& strings, uint32_t references)
{
  // Bucket size of EXTSST: 8 strings, more for large tables so that at most
  // 128 buckets are needed.
  size_t perBucket = strings.size() >= 1024 ? 1 + strings.size() / 128 : 8;
  // Stream is the string's position in the whole stream, InRecord its distance from the start of
  // its record, header included.
  struct Mark {
    uint32_t Stream;
    uint16_t InRecord;
  };
  std::vector<Mark> marks;

  TBuffer rec;  // data of the record being filled
  uint16_t recId = 0x00FC;
  size_t recStart = out.Size();  // position of the current record's header in out
  // recStart is read again after Record has appended, since the next record's header will land at
  // the new end of out.
  auto flush = [&](uint16_t nextId) {
    Record(out, recId, rec);
    rec = TBuffer();
    recId = nextId;
    recStart = out.Size();
  };
  rec.U32(references);
  rec.U32(static_cast<uint32_t>(strings.size()));

  for (size_t si = 0; si < strings.size(); ++si) {
    const std::u16string& s = strings[si];
    // The width is settled once for the whole string, so the parts after a break use the same unit
    // size.
    bool wide = TXlString{s}.Wide();
    size_t unit = wide ? 2 : 1;
    // Header (length and flags) and the first character share one record.
    if (rec.Size() + 3 + (wide ? 4 : 1) > kMaxRecordData) flush(0x003C);
    // Marked after the possible flush, so it names the record that really holds the string. With
    // out empty and streamBase 0, the first string lies at 4 + 8 = 12 in both fields.
    if (si % perBucket == 0)
      marks.push_back(
          {static_cast<uint32_t>(streamBase + recStart + 4 + rec.Size()), static_cast<uint16_t>(4 + rec.Size())});
    rec.U16(static_cast<uint16_t>(s.size()));
    rec.U8(wide ? 1 : 0);
    for (size_t i = 0; i < s.size(); ++i) {
      // A wide unit is not split either: at 8223 bytes it would end at 8225, so the last byte
      // stays unused. At 8222 a single unit fits, but a surrogate pair needs 8226 and moves on
      // whole.
      if (rec.Size() + unit > kMaxRecordData ||
          // never part a surrogate pair across records
          (wide && i + 1 < s.size() && s[i] >= 0xD800 && s[i] <= 0xDBFF && rec.Size() + 4 > kMaxRecordData)) {
        flush(0x003C);
        rec.U8(wide ? 1 : 0);  // a continued string restates its flags
      }
      wide ? rec.U16(s[i]) : rec.U8(static_cast<uint8_t>(s[i]));
    }
  }
  // Writes the record still being filled; the id 0 is never used. With no strings this still gives
  // an SST holding the two counts.
  flush(0);

  TBuffer ext;
  // At most 128 marks of 8 bytes make 1026 bytes, so this index fits in one record whatever the
  // table's size.
  ext.U16(static_cast<uint16_t>(perBucket));
  for (const Mark& m : marks) ext.U32(m.Stream), ext.U16(m.InRecord), ext.U16(0);
  Record(out, 0x00FF, ext);
}

}  // namespace grid::biff
