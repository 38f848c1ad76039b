// BIFF8 records, one function each. Every function appends one complete record
// (id, length, data) to out; the callers decide the order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace grid::biff {

// Little-endian byte sink.
class TBuffer {
public:
  void U8(uint8_t v) { FData.push_back(static_cast<char>(v)); }
  void U16(uint16_t v) { U8(v & 0xFF), U8(v >> 8); }
  void U32(uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
  void F64(double v);
  void Bytes(const std::string& s) { FData += s; }
  void Zeros(size_t n) { FData.append(n, '\0'); }
  void PatchU32(size_t at, uint32_t v);
  size_t Size() const { return FData.size(); }
  const std::string& Data() const { return FData; }
  std::string& Data() { return FData; }

private:
  std::string FData;
};

const size_t kMaxRecordData = 8224;

// A string as BIFF8 stores it: 8-bit when every unit is at most 0xFF.
struct TXlString {
  std::u16string Units;
  bool Wide() const;
};

// One record from its id and data; the data must fit in one record.
void Record(TBuffer& out, uint16_t id, const TBuffer& data);

enum class TBofKind : uint16_t { Globals = 0x0005, Worksheet = 0x0010 };

void Bof(TBuffer& out, TBofKind kind);  // 0809 BOF
void Eof(TBuffer& out);                 // 000A EOF
void CodePage(TBuffer& out);            // 0042 CODEPAGE, UTF-16
void Window1(TBuffer& out);             // 003D WINDOW1
void DateMode(TBuffer& out);            // 0022 DATEMODE: dates count from 1900
// 008C COUNTRY: the default country (1) and the system's (86, China).
void Country(TBuffer& out);
struct TFontRecord {
  uint16_t HeightTwips = 200;
  bool Bold = false, Italic = false;
  uint8_t Charset = 134;  // GB2312
  std::u16string Name;
};
void Font(TBuffer& out, const TFontRecord& f);                             // 0031 FONT
void Format(TBuffer& out, uint16_t index, const std::u16string& picture);  // 041E FORMAT
struct TXfRecord {
  uint16_t Font = 0, NumFmt = 0;
  bool StyleXf = false;
  uint8_t UsedAttribs = 0;
  uint8_t HAlign = 0;  // 0 general, 1 left, 2 centre, 3 right
  uint8_t VAlign = 2;  // 0 top, 1 centre, 2 bottom
  bool Wrap = false;
  uint8_t Line[4] = {0, 0, 0, 0};  // left, top, right, bottom
  uint8_t FillColour = 0;          // palette index, 0 for no fill
};
void Xf(TBuffer& out, const TXfRecord& xf);  // 00E0 XF
void StyleNormal(TBuffer& out);              // 0293 STYLE, built-in Normal
// 0092 PALETTE: the default palette with one entry (8..63) replaced.
void Palette(TBuffer& out, int index, uint32_t rgb);
// 0085 BOUNDSHEET; returns the position of the BOF offset to patch.
size_t BoundSheet(TBuffer& out, const std::u16string& name);
void SupBookInternal(TBuffer& out, uint16_t sheetCount);  // 01AE SUPBOOK, this workbook
void ExternSheet(TBuffer& out, uint16_t sheetCount);      // 0017 EXTERNSHEET, one entry per sheet
void NamePrintTitles(TBuffer& out, uint16_t sheet, uint16_t firstRow, uint16_t lastRow);  // 0018 NAME Print_Titles
// The calculation settings of a new workbook, which every worksheet repeats.
void CalcMode(TBuffer& out);                            // 000D CALCMODE: automatic
void CalcCount(TBuffer& out);                           // 000C CALCCOUNT: 100 iterations
void RefMode(TBuffer& out);                             // 000F REFMODE: A1 references
void Iteration(TBuffer& out);                           // 0011 ITERATION: off
void Delta(TBuffer& out);                               // 0010 DELTA: 0.001
void SaveRecalc(TBuffer& out);                          // 005F SAVERECALC: recalculate before saving
void PrintHeaders(TBuffer& out);                        // 002A PRINTHEADERS: no row and column headings on paper
void PrintGridlines(TBuffer& out);                      // 002B PRINTGRIDLINES: no gridlines on paper
void GridSet(TBuffer& out);                             // 0082 GRIDSET: the gridline setting was left as it is
void Guts(TBuffer& out);                                // 0080 GUTS: no outline levels
void DefColWidth(TBuffer& out);                         // 0055 DEFCOLWIDTH: 8 characters
void DefaultRowHeight(TBuffer& out, uint16_t twips);    // 0225 DEFAULTROWHEIGHT
void WsBool(TBuffer& out, bool fitToPage);              // 0081 WSBOOL
void Footer(TBuffer& out, const std::u16string& text);  // 0015 FOOTER
void Header(TBuffer& out, const std::u16string& text);  // 0014 HEADER
void HCenter(TBuffer& out, bool on);                    // 0083 HCENTER
void VCenter(TBuffer& out, bool on);                    // 0084 VCENTER
void Margin(TBuffer& out, uint16_t id, double inches);  // 0026..0029 margins
struct TSetupRecord {
  uint16_t Paper = 9;  // A4
  bool Landscape = true;
  uint16_t FitWidth = 1, FitHeight = 0;
  double HeaderInches = 0.3, FooterInches = 0.3;
};
void Setup(TBuffer& out, const TSetupRecord& s);                               // 00A1 SETUP
void ColInfo(TBuffer& out, uint16_t first, uint16_t last, uint16_t width256);  // 007D COLINFO
void Dimensions(TBuffer& out, uint32_t firstRow, uint32_t lastRowPlus1, uint16_t firstCol,
                uint16_t lastColPlus1);  // 0200
void Row(TBuffer& out, uint16_t row, uint16_t firstCol, uint16_t lastColPlus1, uint16_t twips,
         bool custom);                                                               // 0208 ROW
void LabelSst(TBuffer& out, uint16_t row, uint16_t col, uint16_t xf, uint32_t sst);  // 00FD LABELSST
void Number(TBuffer& out, uint16_t row, uint16_t col, uint16_t xf, double value);    // 0203 NUMBER
void Blank(TBuffer& out, uint16_t row, uint16_t col, uint16_t xf);                   // 0201 BLANK
void Window2(TBuffer& out, bool selected);                                           // 023E WINDOW2
struct TMergeRange {
  uint16_t Row1, Row2, Col1, Col2;
};
// 00E5 MERGEDCELLS, as many records as 1026 ranges each need.
void MergedCells(TBuffer& out, const std::vector<TMergeRange>& ranges);

// 00FC SST with its 003C CONTINUE records, then 00FF EXTSST. streamBase is the
// stream position at which out starts, for the EXTSST offsets.
void SharedStrings(TBuffer& out, size_t streamBase, const std::vector<std::u16string>& strings, uint32_t references);

}  // namespace grid::biff
