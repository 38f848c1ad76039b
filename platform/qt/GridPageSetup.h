// The page setup of a sheet, as a small dialog: paper, orientation and the
// four margins, read from the sheet's own setup (the template's unless
// changed). It needs no printer, so it works alike for a PDF file and for a
// print queue.
#pragma once

#include "platform/grid/Workbook.h"

class QWidget;

namespace grid {

// Shows the modal dialog over parent with page's values; on OK writes the
// chosen values back into page and returns true. OK is refused while the
// margins leave less than kMinPrintAreaMm of the paper either way.
bool EditPageSetup(QWidget* parent, TPageSetup& page);

inline constexpr double kMinPrintAreaMm = 20;

}  // namespace grid
