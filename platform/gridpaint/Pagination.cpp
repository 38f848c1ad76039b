/*
 * Adds up column widths and row heights and cuts the rows into pages. Paginate first shrinks the
 * sheet to the page width, then marks the rows where a page may start, then fills each page and
 * steps back to the nearest allowed row. Rows and columns count from 1, so RowCount and ColCount
 * are one past the last.
 */
#include "platform/gridpaint/Pagination.h"

#include <algorithm>

namespace grid {

std::vector<double> ColumnEdges(const TSheet& sheet)
{
  // Index 0 is filler: widths 50 and 30 give 0, 0, 50, 80.
  std::vector<double> x(sheet.ColCount() + 1, 0);
  for (int c = 1; c < sheet.ColCount(); ++c) x[c + 1] = x[c] + sheet.ColWidth(c);
  return x;
}

QSizeF SheetSize(const TSheet& sheet)
{
  double h = 0;
  for (int r = 1; r < sheet.RowCount(); ++r) h += sheet.RowHeight(r);
  return QSizeF(ColumnEdges(sheet).back(), h);
}

TPagination Paginate(const TSheet& sheet, double pageWidthPx, double pageHeightPx)
{
  TPagination out;
  const int last = sheet.RowCount() - 1;
  double width = SheetSize(sheet).width();
  out.Scale = width > pageWidthPx && width > 0 ? pageWidthPx / width : 1.0;
  // Page height in sheet pixels: a sheet 1000 wide on a page of 800 by 1000 gets Scale 0.8 and
  // room for 1250.
  const double avail = pageHeightPx / out.Scale;

  // breakOk[r]: a page may start at row r.
  std::vector<char> breakOk(last + 2, 1);
  for (const TMerge& m : sheet.Merges())
    if (m.Live)
      for (int r = m.Row1 + 1; r <= m.Row2; ++r) breakOk[r] = 0;
  if (sheet.KeepFirst() > 0 && sheet.KeepLast() <= last)
    for (int r = std::max(2, sheet.KeepFirst()); r <= sheet.KeepLast(); ++r) breakOk[r] = 0;
  if (sheet.HeaderFirst() > 0)
    for (int r = 2; r <= std::min(last, sheet.HeaderLast() + 1); ++r) breakOk[r] = 0;

  double headerHeight = 0;
  bool repeat = sheet.RepeatHeader() && sheet.HeaderFirst() > 0;
  if (repeat)
    for (int r = sheet.HeaderFirst(); r <= sheet.HeaderLast(); ++r) headerHeight += sheet.RowHeight(r);
  // Header rows taller than half a page would leave no room: print them once.
  if (headerHeight > avail / 2) repeat = false;

  int start = 1;
  while (start <= last) {
    TPrintPage page;
    page.First = start;
    page.Header = repeat && !out.Pages.empty() && start > sheet.HeaderLast();
    double room = avail - (page.Header ? headerHeight : 0);
    double used = 0;
    int r = start;
    while (r <= last && used + sheet.RowHeight(r) <= room + 1e-6) used += sheet.RowHeight(r++);
    if (r > last) {
      page.Last = last;
    } else if (r == start) {
      page.Last = start;  // one row taller than the page: it prints alone, clipped
    } else {
      // If no row after start may open a page, cut falls back to start and the block is split at
      // r; each page thus takes at least one row and the loop ends.
      int cut = r;
      while (cut > start + 0 && !breakOk[cut]) --cut;
      page.Last = (cut > start ? cut : r) - 1;
    }
    out.Pages.push_back(page);
    start = page.Last + 1;
  }
  // A sheet without rows still gets one page, with an empty row range.
  if (out.Pages.empty()) out.Pages.push_back(TPrintPage{1, 0, false});
  return out;
}

}  // namespace grid
