// Column widths from the real fonts: what FitColumnsToAmounts widens a column
// to once the painter is installed.
#pragma once

#include "platform/grid/Workbook.h"

namespace grid {

// Pixels column col needs so that every amount it holds (see PaintRows) shows
// in full on one line in its font, or 0 when it holds none. An amount merged
// across columns asks the merge's last column for what the others lack.
// Needs a running QGuiApplication.
int FitColumnWidth(const TSheet& sheet, int col);

}  // namespace grid
