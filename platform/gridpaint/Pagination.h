// Where a sheet's printed pages break, and the sheet's size in sheet pixels.
#pragma once

#include <vector>

#include <QSizeF>

#include "platform/grid/Workbook.h"

namespace grid {

// The left edges of the sheet's columns: X[c] for column c, X[ColCount] the
// right end.
std::vector<double> ColumnEdges(const TSheet& sheet);

// The sheet's size in sheet pixels.
QSizeF SheetSize(const TSheet& sheet);

// One printed page: rows first..last, below the repeated header rows when
// Header is set.
struct TPrintPage {
  int First = 1, Last = 0;
  bool Header = false;
};

// Where the pages break for a page of printable size (in 96-dpi sheet
// pixels, after fitting the width): never inside a merge that spans rows, nor
// inside the kept-together rows or between them and the row before, nor
// between the header rows and the first row after them, unless such a block
// is taller than a page.
struct TPagination {
  double Scale = 1;  // sheet pixels to page pixels, at most 1 (fit to width)
  std::vector<TPrintPage> Pages;
};
TPagination Paginate(const TSheet& sheet, double pageWidthPx, double pageHeightPx);

}  // namespace grid
