/*
 * Finds a filled table's amounts by its headings instead of by fixed positions. The row numbered 甲
 * is located first, because the search for the 金额 caption is confined to the rows above it and
 * amounts are read only below it. If either heading is missing, Exception is raised.
 */
#include "report/untTableFigures.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/grid/Workbook.h"
#include "report/untReportVocabulary.h"

namespace {

const grid::TCell* CellOf(const grid::TSheet& sheet, int col, int row) { return sheet.FindCell(col, row); }

bool IsText(const grid::TSheet& sheet, int col, int row, const char* text)
{
  const grid::TCell* c = CellOf(sheet, col, row);
  return c && c->Kind == grid::TCellKind::Text && c->Text == text;
}

std::optional<double> Amount(const grid::TCell* c)
{
  if (!c) return std::nullopt;
  if (c->Kind == grid::TCellKind::Number) return c->Number;
  if (c->Kind != grid::TCellKind::Text || c->Text.empty()) return std::nullopt;
  // Commas are dropped before parsing, so "1,234.50" gives 1234.5; a text that is not a number to
  // its last character, or holds only commas, gives no amount.
  std::string digits;
  for (char ch : c->Text)
    if (ch != ',') digits += ch;
  char* end = nullptr;
  const double v = std::strtod(digits.c_str(), &end);
  if (end == digits.c_str() || *end != '\0') return std::nullopt;
  return v;
}

}  // namespace

TTableFigures TableFigures(const grid::TSheet& sheet)
{
  // Column 0 and row 0 of a grid are its headers: the file's first column
  // and row are the grid's 1.
  const int rows = sheet.RowCount(), cols = sheet.ColCount();
  int numbered = -1;
  for (int r = 1; r < rows && numbered < 0; ++r)
    if (IsText(sheet, 1, r, kNumberedHeadingText)) numbered = r;
  if (numbered < 0) throw Exception(std::string("the table has no heading row numbered ") + kNumberedHeadingText);
  int amount = -1;
  for (int r = 1; r < numbered && amount < 0; ++r)
    for (int c = 1; c < cols && amount < 0; ++c)
      if (IsText(sheet, c, r, kAmountHeadingText)) amount = c;
  if (amount < 0) throw Exception(std::string("the table has no column ") + kAmountHeadingText);
  TTableFigures f;
  // The post-increment runs only when the cell holds an amount: it counts the line and yields 0
  // for the first, whose value alone becomes the total.
  for (int r = numbered + 1; r < rows; ++r)
    if (const std::optional<double> v = Amount(CellOf(sheet, amount, r)); v && f.rows++ == 0) f.total = *v;
  return f;
}
