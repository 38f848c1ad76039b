/*
 * Holds the in-memory grid of a report: sheets own rows of cells, and the workbook owns the sheets
 * plus the tables of fonts, number pictures and cell formats that the cells refer to by index. A
 * cell stores one format index and one merge index, so styling goes from cell to format to font or
 * picture, and merge lookups go from cell to FMerges. Table entries are appended and never removed
 * or reordered, which keeps stored indices valid. Editing methods check coordinates before they
 * change anything, and raise EGridError when a check fails.
 */
#include "platform/grid/Workbook.h"

#include <algorithm>
#include <atomic>
#include <functional>

#include "platform/rtl/FormatFloat.h"

namespace grid {

namespace {
const int kMaxRows = 1 << 24;
const int kMaxCols = 16384;
const int kMaxPx = 4096;

std::string Coord(int col, int row) { return "(" + std::to_string(col) + ", " + std::to_string(row) + ")"; }
}  // namespace

bool IsValidAlignment(int code)
{
  if (code < 0 || code > 63) return false;
  // Clearing the lowest set bit leaves zero exactly when at most one bit was set. Code 20 splits
  // into h = 4 and v = 16 and passes; code 3 gives h = 3, and 3 & 2 = 2, so left plus right is
  // refused. Zero in either group passes as "not set".
  int h = code & AlignHorzMask, v = code & AlignVertMask;
  return (h & (h - 1)) == 0 && (v & (v - 1)) == 0;
}

// ---- TSheet ----

TSheet::TSheet(TWorkbook& book, std::string name, int colCount) : FBook(&book), FName(std::move(name)), FColCount(0)
{
  // Must come before MakeRow, which sizes the row from FColCount and reads FNewRowFormats. The row
  // pushed next is header row 0, so RowCount is 1 for a sheet without data rows.
  SetColCount(colCount);
  FRows.push_back(MakeRow());
}

TRow TSheet::MakeRow() const
{
  TRow row;
  row.Height = FDefaultRowHeight;
  row.Cells.resize(FColCount);
  // Starts at 1 because column 0 belongs to the grid's header; its cell keeps format 0.
  for (int c = 1; c < FColCount; ++c) row.Cells[c].Format = FNewRowFormats[c];
  return row;
}

// New columns start 72 pixels wide with new-row format 0. Cells added to existing rows are default
// cells, so a later SetNewRowFormat reaches only rows appended after it.
void TSheet::SetColCount(int count)
{
  if (count < 1 || count > kMaxCols)
    throw EGridError(TGridErrorKind::Argument, "Column count " + std::to_string(count) + " is out of range");
  FColWidths.resize(count, 72);
  FNewRowFormats.resize(count, 0);
  for (auto& row : FRows) row.Cells.resize(count);
  FColCount = count;
}

void TSheet::SetRowCount(int count)
{
  if (count < 1 || count > kMaxRows)
    throw EGridError(TGridErrorKind::Argument, "SetRowCount: row count " + std::to_string(count) +
                                                   " is out of range (1.." + std::to_string(kMaxRows) + ")");
  if (count < RowCount()) {
    // Drop merges that reach into the removed rows, then the rows.
    for (size_t i = 0; i < FMerges.size(); ++i) {
      // A merge survives only if it ends above the cut. With count 10 a merge over rows 8-12 is
      // dropped, and its cells in the remaining rows 8 and 9 go back to -1. The entry is marked
      // dead instead of erased, because erasing would shift the indices that other cells hold.
      TMerge& m = FMerges[i];
      if (!m.Live || m.Row2 < count) continue;
      for (int r = m.Row1; r <= m.Row2 && r < RowCount(); ++r)
        for (int c = m.Col1; c <= m.Col2; ++c) FRows[r].Cells[c].Merge = -1;
      m.Live = false;
      --FLiveMerges;
    }
    FRows.resize(count);
  }
  while (RowCount() < count) FRows.push_back(MakeRow());
}

void TSheet::CheckRow(int row, const char* op) const
{
  if (row < 1 || row >= RowCount())
    throw EGridError(TGridErrorKind::Argument, RowOutsideMessage(op, row, RowCount() - 1));
}

void TSheet::CheckCol(int col, const char* op) const
{
  if (col < 1 || col >= FColCount)
    throw EGridError(TGridErrorKind::Argument, std::string(op) + ": column " + std::to_string(col) +
                                                   " is outside the sheet (columns 1.." +
                                                   std::to_string(FColCount - 1) + ")");
}

// The reference points into the row's cell vector, so do not keep it across SetColCount or a
// SetRowCount that removes the row.
TCell& TSheet::CellAt(int col, int row, const char* op)
{
  CheckCol(col, op);
  CheckRow(row, op);
  return FRows[row].Cells[col];
}

const TCell* TSheet::FindCell(int col, int row) const
{
  if (col < 1 || col >= FColCount || row < 1 || row >= RowCount()) return nullptr;
  return &FRows[row].Cells[col];
}

void TSheet::SetColWidth(int col, int px)
{
  if (col < 0 || col >= FColCount)
    throw EGridError(TGridErrorKind::Argument, "Column " + std::to_string(col) + " is outside the sheet");
  if (px < 0 || px > kMaxPx)
    throw EGridError(TGridErrorKind::Argument,
                     "Column width " + std::to_string(px) + " px is out of range (0.." + std::to_string(kMaxPx) + ")");
  FColWidths[col] = px;
}

void TSheet::SetRowHeight(int row, int px)
{
  CheckRow(row, "SetRowHeight");
  if (px < 0 || px > 545)  // 409 pt, the spreadsheet limit
    throw EGridError(TGridErrorKind::Argument,
                     "SetRowHeight: height " + std::to_string(px) + " px is out of range (0..545)");
  FRows[row].Height = px;
}

void TSheet::SetNewRowFormat(int col, uint32_t format)
{
  CheckCol(col, "SetNewRowFormat");
  FNewRowFormats[col] = format;
}

void TSheet::Merge(int col1, int row1, int col2, int row2)
{
  // All checks, including the overlap scan, finish before the first write, so a refused merge
  // leaves the sheet as it was.
  const char* op = "MergeCells";
  CheckCol(col1, op);
  CheckCol(col2, op);
  CheckRow(row1, op);
  CheckRow(row2, op);
  if (col2 < col1 || row2 < row1)
    throw EGridError(TGridErrorKind::Argument,
                     "MergeCells: range " + Coord(col1, row1) + "-" + Coord(col2, row2) + " is reversed");
  if (col1 == col2 && row1 == row2)
    throw EGridError(TGridErrorKind::Argument, "MergeCells: range " + Coord(col1, row1) + " is a single cell");
  for (int r = row1; r <= row2; ++r) {
    for (int c = col1; c <= col2; ++c) {
      int m = FRows[r].Cells[c].Merge;
      if (m < 0) continue;
      const TMerge& old = FMerges[m];
      // The same range again is recognised at its first cell, before anything could be reported as
      // an overlap.
      if (old.Col1 == col1 && old.Row1 == row1 && old.Col2 == col2 && old.Row2 == row2) return;
      throw EGridError(TGridErrorKind::Argument, "MergeCells: range " + Coord(col1, row1) + "-" + Coord(col2, row2) +
                                                     " overlaps the merged range " + Coord(old.Col1, old.Row1) + "-" +
                                                     Coord(old.Col2, old.Row2));
    }
  }
  int index = static_cast<int>(FMerges.size());
  FMerges.push_back({col1, row1, col2, row2, true});
  ++FLiveMerges;
  for (int r = row1; r <= row2; ++r) {
    for (int c = col1; c <= col2; ++c) {
      TCell& cell = FRows[r].Cells[c];
      cell.Merge = index;
      // Covered cells lose their value but keep Format, since EffectiveFormat still reads their
      // own borders along the outer edge.
      if (r != row1 || c != col1) {
        cell.Kind = TCellKind::Empty;
        cell.Text.clear();
        cell.Number = 0;
      }
    }
  }
}

// Answers only for the merge's first cell, while MergeOf answers for any covered cell. Both return
// pointers into FMerges, which a later Merge can invalidate by growing the vector.
const TMerge* TSheet::MergeAt(int col, int row) const
{
  const TCell* cell = FindCell(col, row);
  if (!cell || cell->Merge < 0) return nullptr;
  const TMerge& m = FMerges[cell->Merge];
  return (m.Col1 == col && m.Row1 == row) ? &m : nullptr;
}

const TMerge* TSheet::MergeOf(int col, int row) const
{
  const TCell* cell = FindCell(col, row);
  return cell && cell->Merge >= 0 ? &FMerges[cell->Merge] : nullptr;
}

TCellFormat TSheet::EffectiveFormat(int col, int row) const
{
  const TCell* cell = FindCell(col, row);
  if (!cell) return TCellFormat{};
  if (cell->Merge < 0) return FBook->Format(cell->Format);
  const TMerge& m = FMerges[cell->Merge];
  const TCellFormat& own = FBook->Format(cell->Format);
  // A copy, so the border changes below never reach the interned format that other cells share.
  TCellFormat f = FBook->Format(FRows[m.Row1].Cells[m.Col1].Format);
  // Sides are in left, top, right, bottom order, matching the Border indices. For a merge from (2,
  // 3) to (4, 3), cell (3, 3) lies on the top and bottom edges only, so its left and right lines
  // become LineNone.
  bool edge[4] = {col == m.Col1, row == m.Row1, col == m.Col2, row == m.Row2};
  for (int side = 0; side < 4; ++side)
    f.Border[side] = edge[side] ? std::max(own.Border[side], f.Border[side]) : uint8_t(LineNone);
  return f;
}

void TSheet::SetHeaderRows(int first, int last)
{
  // The pair 0, 0 switches header rows off. It needs its own branch because CheckRow refuses row
  // 0.
  if (first == 0 && last == 0) {
    FHeaderFirst = FHeaderLast = 0;
    return;
  }
  CheckRow(first, "header rows");
  CheckRow(last, "header rows");
  if (last < first)
    throw EGridError(TGridErrorKind::Argument,
                     "Header rows " + std::to_string(first) + "-" + std::to_string(last) + " are reversed");
  FHeaderFirst = first;
  FHeaderLast = last;
}

void TSheet::SetKeepTogether(int first, int last)
{
  CheckRow(first, "SetRowRangeOption");
  CheckRow(last, "SetRowRangeOption");
  if (last < first)
    throw EGridError(TGridErrorKind::Argument,
                     "SetRowRangeOption: rows " + std::to_string(first) + "-" + std::to_string(last) + " are reversed");
  FKeepFirst = first;
  FKeepLast = last;
}

uint64_t TSheet::FilledCellCount() const
{
  // Counts values, not formatting: a blank cell with borders adds nothing. The cost is a walk over
  // the whole sheet.
  uint64_t n = 0;
  for (const auto& row : FRows)
    for (const auto& cell : row.Cells)
      if (cell.Kind != TCellKind::Empty) ++n;
  return n;
}

// ---- TWorkbook ----

TWorkbook::TWorkbook()
{
  static std::atomic<uint64_t> serial{0};
  // The increment comes first, so serials start at 1; the atomic keeps them distinct when threads
  // create workbooks at once.
  FSerial = ++serial;
  // The order fixes indices that defaults rely on: font 0, "General" as picture 0, "#,##0.00" as
  // picture 1 (the default NumFmt), and the default format as 0, which a new TCell carries.
  InternFont(TFontSpec{});
  InternNumFormat("General");
  InternNumFormat("#,##0.00");
  InternFormat(TCellFormat{});
}

TSheet& TWorkbook::AddSheet(std::string name, int colCount)
{
  // Each sheet has its own allocation, so references returned earlier stay valid when FSheets
  // grows.
  FSheets.push_back(std::make_unique<TSheet>(*this, std::move(name), colCount));
  return *FSheets.back();
}

TSheet& TWorkbook::Sheet(int index)
{
  if (index < 0 || index >= SheetCount())
    throw EGridError(TGridErrorKind::Argument, "Sheet " + std::to_string(index) + " does not exist (sheets 0.." +
                                                   std::to_string(SheetCount() - 1) + ")");
  return *FSheets[index];
}

const TSheet& TWorkbook::Sheet(int index) const { return const_cast<TWorkbook*>(this)->Sheet(index); }

uint16_t TWorkbook::InternFont(const TFontSpec& font)
{
  // The lookup comes before the limit check, so a known font is still found when the table is
  // full.
  for (size_t i = 0; i < FFonts.size(); ++i)
    if (FFonts[i] == font) return static_cast<uint16_t>(i);
  if (FFonts.size() >= 500) throw EGridError(TGridErrorKind::Limit, "Too many fonts (at most 500)");
  FFonts.push_back(font);
  return static_cast<uint16_t>(FFonts.size() - 1);
}

uint16_t TWorkbook::InternNumFormat(const std::string& picture)
{
  auto it = FNumFormatIndex.find(picture);
  if (it != FNumFormatIndex.end()) return it->second;
  if (FNumFormats.size() >= 200) throw EGridError(TGridErrorKind::Limit, "Too many number formats (at most 200)");
  FNumFormats.push_back(picture);
  auto index = static_cast<uint16_t>(FNumFormats.size() - 1);
  FNumFormatIndex.emplace(picture, index);
  return index;
}

size_t TCellFormatHash::operator()(const TCellFormat& f) const noexcept
{
  // Mixes in every field that operator== compares. The four borders pack into one 32-bit value,
  // one byte per side: thin left and bottom lines give 0x01000001.
  uint64_t h = f.Font;
  h = h * 1000003u ^ f.NumFmt;
  h = h * 1000003u ^ f.Align;
  h = h * 1000003u ^ f.Style;
  h = h * 1000003u ^
      (uint32_t(f.Border[0]) | uint32_t(f.Border[1]) << 8 | uint32_t(f.Border[2]) << 16 | uint32_t(f.Border[3]) << 24);
  h = h * 1000003u ^ f.Wrap;
  return std::hash<uint64_t>()(h);
}

uint32_t TWorkbook::InternFormat(const TCellFormat& format)
{
  auto it = FFormatIndex.find(format);
  if (it != FFormatIndex.end()) return it->second;
  if (FFormats.size() >= 4000) throw EGridError(TGridErrorKind::Limit, "Too many distinct cell formats (at most 4000)");
  FFormats.push_back(format);
  auto index = static_cast<uint32_t>(FFormats.size() - 1);
  FFormatIndex.emplace(format, index);
  return index;
}

std::string TWorkbook::DisplayText(const TCell& cell) const
{
  switch (cell.Kind) {
    case TCellKind::Text: return cell.Text;
    case TCellKind::Number: return FormatFloat(FNumFormats[FFormats[cell.Format].NumFmt], cell.Number);
    default: return {};
  }
}

}  // namespace grid
