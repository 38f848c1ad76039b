// The grid-report model: a workbook of sheets of cells, with formats, merges
// and page setup. Row 0 and column 0 are the header row and column of the grid
// (the letters and numbers a grid view shows); cells start at (1, 1).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/grid/GridError.h"
#include "platform/rtl/SysUtils.h"

namespace grid {

// Alignment bits as the report code uses them.
enum : uint8_t {
  AlignLeft = 1,
  AlignRight = 2,
  AlignCentre = 4,
  AlignTop = 8,
  AlignBottom = 16,
  AlignMiddle = 32,
  AlignHorzMask = 7,
  AlignVertMask = 56,
};

enum : uint8_t { StylePlain = 0, StyleTotal = 2 };
enum : uint8_t { SideLeft = 0, SideTop = 1, SideRight = 2, SideBottom = 3 };
enum : uint8_t { LineNone = 0, LineThin = 1 };

// True when code has at most one horizontal and one vertical bit and no other.
bool IsValidAlignment(int code);

struct TFontSpec {
  std::string Family = "宋体";
  double SizePt = 10;
  bool Bold = false;
  bool Italic = false;
  bool operator==(const TFontSpec&) const = default;
};

// Everything about a cell except its value. Interned by the workbook, so a cell
// carries only a 32-bit index.
struct TCellFormat {
  uint16_t Font = 0;    // index into TWorkbook::Fonts
  uint16_t NumFmt = 1;  // index into TWorkbook::NumFormats
  uint8_t Align = 0;    // alignment bits
  uint8_t Style = StylePlain;
  uint8_t Border[4] = {0, 0, 0, 0};  // by side
  bool Wrap = true;
  bool operator==(const TCellFormat&) const = default;
};

struct TCellFormatHash {
  size_t operator()(const TCellFormat& f) const noexcept;
};

enum class TCellKind : uint8_t { Empty, Text, Number };

struct TCell {
  std::string Text;
  double Number = 0;
  uint32_t Format = 0;
  int32_t Merge = -1;  // index into TSheet's merges, -1 when not merged
  TCellKind Kind = TCellKind::Empty;
};

struct TRow {
  std::vector<TCell> Cells;  // indexed by column, column 0 unused
  int Height = 0;            // pixels
};

// A merged range, inclusive; the value and format of its first cell show.
struct TMerge {
  int Col1 = 0, Row1 = 0, Col2 = 0, Row2 = 0;
  bool Live = true;
};

enum class TOrientation : uint8_t { Portrait, Landscape };

struct TPageSetup {
  std::string Paper = "A4";  // A4, A3 or Letter
  TOrientation Orientation = TOrientation::Landscape;
  double MarginLeftMm = 15, MarginTopMm = 15, MarginRightMm = 15, MarginBottomMm = 15;
  double FooterMm = 8;    // distance of the footer line from the bottom edge
  std::string Footer[3];  // left, centre, right; &P page, &S page count, && ampersand
};

class TWorkbook;

class TSheet {
public:
  TSheet(TWorkbook& book, std::string name, int colCount);

  TWorkbook& Book() const { return *FBook; }
  const std::string& Name() const { return FName; }
  int RowCount() const { return static_cast<int>(FRows.size()); }
  int ColCount() const { return FColCount; }

  // Rows past the end are appended with the new-row formats and height;
  // shrinking drops rows and the merges that reach into them.
  void SetRowCount(int count);
  // Only for templates: the number of columns, header column included.
  void SetColCount(int count);

  // Checked access; raises EGridError naming the operation for a coordinate
  // outside columns 1..ColCount-1 or rows 1..RowCount-1.
  TCell& CellAt(int col, int row, const char* op);
  const TCell* FindCell(int col, int row) const;  // unchecked, nullptr outside
  const TRow& Row(int row) const { return FRows[row]; }

  int ColWidth(int col) const { return FColWidths[col]; }
  void SetColWidth(int col, int px);
  int RowHeight(int row) const { return FRows[row].Height; }
  void SetRowHeight(int row, int px);
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(int px) { FDefaultRowHeight = px; }

  // Formats a newly appended row takes, by column.
  void SetNewRowFormat(int col, uint32_t format);
  uint32_t NewRowFormat(int col) const { return FNewRowFormats[col]; }

  // Adds a merge; raises EGridError for a 1x1 range, a range outside the sheet
  // or one that overlaps another merge. Merging a range that is already merged
  // exactly is allowed and changes nothing. Clears the covered cells' values.
  void Merge(int col1, int row1, int col2, int row2);
  const std::vector<TMerge>& Merges() const { return FMerges; }
  // The live merge with its first cell at (col,row), or nullptr.
  const TMerge* MergeAt(int col, int row) const;
  int LiveMergeCount() const { return FLiveMerges; }
  // The merge covering (col,row), or nullptr.
  const TMerge* MergeOf(int col, int row) const;

  // The format a cell shows and exports with. In a merge, every cell takes the
  // first cell's format; its borders on the merge's outer edge are its own
  // sides plus the first cell's, inner sides have none.
  TCellFormat EffectiveFormat(int col, int row) const;

  TPageSetup& Page() { return FPage; }
  const TPageSetup& Page() const { return FPage; }

  // Header rows (the column headings) and whether print repeats them.
  void SetHeaderRows(int first, int last);
  int HeaderFirst() const { return FHeaderFirst; }
  int HeaderLast() const { return FHeaderLast; }
  bool RepeatHeader() const { return FRepeatHeader; }
  void SetRepeatHeader(bool on) { FRepeatHeader = on; }

  // Rows that print on one page, together with the row before them.
  void SetKeepTogether(int first, int last);
  int KeepFirst() const { return FKeepFirst; }
  int KeepLast() const { return FKeepLast; }

  uint64_t FilledCellCount() const;

private:
  void CheckRow(int row, const char* op) const;
  void CheckCol(int col, const char* op) const;
  TRow MakeRow() const;

  TWorkbook* FBook;
  std::string FName;
  int FColCount;
  std::vector<int> FColWidths;
  std::vector<uint32_t> FNewRowFormats;
  std::deque<TRow> FRows;  // a deque so that appending never moves the sheet
  std::vector<TMerge> FMerges;
  int FLiveMerges = 0;
  int FDefaultRowHeight = 24;
  TPageSetup FPage;
  int FHeaderFirst = 0, FHeaderLast = 0;
  bool FRepeatHeader = false;
  int FKeepFirst = 0, FKeepLast = 0;
};

class TWorkbook {
public:
  TWorkbook();
  TWorkbook(const TWorkbook&) = delete;
  TWorkbook& operator=(const TWorkbook&) = delete;

  TSheet& AddSheet(std::string name, int colCount);
  int SheetCount() const { return static_cast<int>(FSheets.size()); }
  TSheet& Sheet(int index);
  const TSheet& Sheet(int index) const;

  uint16_t InternFont(const TFontSpec& font);
  uint16_t InternNumFormat(const std::string& picture);
  uint32_t InternFormat(const TCellFormat& format);

  const std::vector<TFontSpec>& Fonts() const { return FFonts; }
  const std::vector<std::string>& NumFormats() const { return FNumFormats; }
  const std::vector<TCellFormat>& Formats() const { return FFormats; }
  const TCellFormat& Format(uint32_t index) const { return FFormats[index]; }
  const TFontSpec& Font(uint16_t index) const { return FFonts[index]; }

  // Distinct for every workbook made in this process, so caches never mistake
  // a new workbook at a reused address for an old one.
  uint64_t Serial() const { return FSerial; }

  // The text a cell shows: its text, or its number through its number format.
  std::string DisplayText(const TCell& cell) const;

private:
  uint64_t FSerial;
  std::vector<std::unique_ptr<TSheet>> FSheets;
  std::vector<TFontSpec> FFonts;
  std::vector<std::string> FNumFormats;
  std::unordered_map<std::string, uint16_t> FNumFormatIndex;
  std::vector<TCellFormat> FFormats;
  std::unordered_map<TCellFormat, uint32_t, TCellFormatHash> FFormatIndex;
};

}  // namespace grid
