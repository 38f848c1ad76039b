// Row heights from the real fonts: what GetRowFitHeight answers once the
// painter is installed.
#pragma once

#include "platform/grid/Workbook.h"

namespace grid {

// Pixels row needs for its wrapped texts in their fonts and column widths, at
// least the sheet's default row height. An amount (see PaintRows) takes one
// line. Needs a running QGuiApplication.
int FitRowHeight(const TSheet& sheet, int row);

}  // namespace grid
