/*
 * Reads two figures out of a workbook's first sheet through freexl: how many lines carry an
 * amount, and the first of those amounts. A small wrapper holds the freexl handle and reports
 * trouble as an Exception that starts with the file's path. The reading function scans cells
 * through it in three steps, each resting on the one before: the numbered heading row, the amount
 * column above it, then the lines below.
 */
#include "tools/office/WorkbookFigures.h"

#include <freexl.h>

#include "platform/rtl/SysUtils.h"
#include "report/untReportVocabulary.h"

namespace {

class TXlsFile {
public:
  explicit TXlsFile(const std::string& path) : FPath(path)
  {
    // freexl_close is needed even after a failed open.
    const int r = freexl_open(path.c_str(), &FHandle);
    if (r != FREEXL_OK) Fail("cannot be read as a workbook (" + std::to_string(r) + ")");
    unsigned short cols = 0;
    if (freexl_select_active_worksheet(FHandle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(FHandle, &FRows, &cols) != FREEXL_OK)
      Fail("has no first sheet");
    FCols = cols;
  }
  ~TXlsFile()
  {
    if (FHandle) freexl_close(FHandle);
  }
  TXlsFile(const TXlsFile&) = delete;
  TXlsFile& operator=(const TXlsFile&) = delete;

  unsigned Rows() const { return FRows; }
  unsigned Cols() const { return FCols; }
  FreeXL_CellValue Cell(unsigned row, unsigned col) const
  {
    FreeXL_CellValue v{};
    if (freexl_get_cell_value(FHandle, row, static_cast<unsigned short>(col), &v) != FREEXL_OK)
      Fail("has a cell that cannot be read at row " + std::to_string(row + 1));
    return v;
  }
  bool IsText(unsigned row, unsigned col, const char* text) const
  {
    FreeXL_CellValue v = Cell(row, col);
    // freexl reports text under two cell types, inline and from the shared string table. The type
    // is tested first because text_value is a union member that holds a pointer only for text.
    return (v.type == FREEXL_CELL_TEXT || v.type == FREEXL_CELL_SST_TEXT) && std::string(v.value.text_value) == text;
  }
  [[noreturn]] void Fail(const std::string& what) const { throw Exception(FPath + ": " + what); }

private:
  std::string FPath;
  const void* FHandle = nullptr;
  unsigned FRows = 0, FCols = 0;
};

}  // namespace

TTableFigures ReadXlsFigures(const std::string& path)
{
  TXlsFile xls(path);
  // The row count stands for "not found": a match sets a smaller index, which also ends the loop,
  // so the first match wins.
  unsigned numbered = xls.Rows();
  for (unsigned r = 0; r < xls.Rows() && numbered == xls.Rows(); ++r)
    if (xls.Cols() > 0 && xls.IsText(r, 0, kNumberedHeadingText)) numbered = r;
  if (numbered == xls.Rows()) xls.Fail(std::string("has no heading row numbered ") + kNumberedHeadingText);
  unsigned amount = xls.Cols();
  for (unsigned r = 0; r < numbered && amount == xls.Cols(); ++r)
    for (unsigned c = 0; c < xls.Cols() && amount == xls.Cols(); ++c)
      if (xls.IsText(r, c, kAmountHeadingText)) amount = c;
  if (amount == xls.Cols()) xls.Fail(std::string("has no column ") + kAmountHeadingText);
  TTableFigures f;
  for (unsigned r = numbered + 1; r < xls.Rows(); ++r) {
    FreeXL_CellValue v = xls.Cell(r, amount);
    if (v.type != FREEXL_CELL_DOUBLE && v.type != FREEXL_CELL_INT) continue;
    // Only the first amount becomes the total: amounts 500, 300, 200 give rows 3 and total 500.
    if (f.rows++ == 0) f.total = v.type == FREEXL_CELL_DOUBLE ? v.value.double_value : v.value.int_value;
  }
  return f;
}
