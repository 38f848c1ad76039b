#include "platform/gridpaint/ColumnFit.h"

#include <algorithm>
#include <cmath>

#include "platform/gridpaint/FontMeasure.h"

namespace grid {

int FitColumnWidth(const TSheet& sheet, int col)
{
  NeedGui("FitColumnsToAmounts");
  const TWorkbook& book = sheet.Book();
  double need = 0;
  for (int r = 1; r < sheet.RowCount(); ++r) {
    const TCell& cell = sheet.Row(r).Cells[col];
    double others = 0;  // what the merge's other columns give
    if (cell.Merge >= 0) {
      const TMerge& m = sheet.Merges()[cell.Merge];
      if (r != m.Row1 || col != m.Col2) continue;
      for (int k = m.Col1; k < m.Col2; ++k) others += sheet.ColWidth(k);
    }
    const TCell& shown = cell.Merge >= 0 ? sheet.Row(r).Cells[sheet.Merges()[cell.Merge].Col1] : cell;
    if (shown.Kind == TCellKind::Empty) continue;
    const std::string text = book.DisplayText(shown);
    if (!ShowsAmount(shown, text)) continue;
    const TCellFormat f = sheet.EffectiveFormat(col, r);
    // The painter's test, with a pixel to spare for the printer's rounding.
    const double width = SheetMetrics(book, f.Font, f.Style == StyleTotal).Width(text) + 2 * kPadX + 1;
    need = std::max(need, width - others);
  }
  return static_cast<int>(std::ceil(need));
}

}  // namespace grid
