#include "platform/gridpaint/RowFit.h"

#include <algorithm>
#include <cmath>

#include "platform/gridpaint/FontMeasure.h"

namespace grid {

namespace {

// The rows one cell's text may use for fitting: a merge spanning rows does
// not size a single row.
bool SizesRow(const TSheet& sheet, int c, int r, double& width)
{
  const TCell& cell = sheet.Row(r).Cells[c];
  if (cell.Kind == TCellKind::Empty) return false;
  width = sheet.ColWidth(c);
  if (cell.Merge >= 0) {
    const TMerge* m = sheet.MergeAt(c, r);
    if (!m || m->Row1 != m->Row2) return false;
    width = 0;
    for (int k = m->Col1; k <= m->Col2; ++k) width += sheet.ColWidth(k);
  }
  return true;
}

}  // namespace

int FitRowHeight(const TSheet& sheet, int row)
{
  NeedGui("GetRowFitHeight");
  const TWorkbook& book = sheet.Book();
  double need = 0;
  for (int c = 1; c < sheet.ColCount(); ++c) {
    double width;
    if (!SizesRow(sheet, c, row, width)) continue;
    const TCell& cell = sheet.Row(row).Cells[c];
    TCellFormat f = sheet.EffectiveFormat(c, row);
    TFontMeasure& measure = SheetMetrics(book, f.Font, f.Style == StyleTotal);
    bool number = cell.Kind == TCellKind::Number;
    const std::string shown = book.DisplayText(cell);
    double room = std::max(1.0, width - 2 * kPadX);
    double h;
    // Most texts come again and fit on a line: their kept width decides
    // without converting them to UTF-16.
    if (ShowsAmount(cell, shown) || (shown.find('\n') == std::string::npos && measure.Width(shown) <= room)) {
      h = measure.LineHeight();  // one line (an amount that does not fit shows hashes): no wrapping to lay out
    } else {
      h = measure.WrappedHeight(shown, room, TextFlags(f, number));
    }
    need = std::max(need, h + 2 * kPadY);
  }
  return std::clamp(static_cast<int>(std::ceil(need)), sheet.DefaultRowHeight(), 545);
}

}  // namespace grid
