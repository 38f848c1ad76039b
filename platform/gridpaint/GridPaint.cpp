/*
 * Plugs font-based row and column fitting and printing into TGridReport's hooks, and takes them
 * out again.
 */
#include "platform/gridpaint/GridPaint.h"

#include "platform/grid/GridReport.h"
#include "platform/gridpaint/ColumnFit.h"
#include "platform/gridpaint/FontMeasure.h"
#include "platform/gridpaint/RowFit.h"
#include "platform/gridpaint/SheetOutputs.h"

void GridPaintInitialization()
{
  grid::TGridReport::SetRowFitHook(&grid::FitRowHeight);
  grid::TGridReport::SetColumnFitHook(&grid::FitColumnWidth);
  grid::TGridReport::SetPrintHook(&grid::PrintSheet);
}

void GridPaintFinalization()
{
  // A hook that other code has replaced since is left in place.
  if (grid::TGridReport::RowFitHook() == &grid::FitRowHeight) grid::TGridReport::SetRowFitHook(nullptr);
  if (grid::TGridReport::ColumnFitHook() == &grid::FitColumnWidth) grid::TGridReport::SetColumnFitHook(nullptr);
  if (grid::TGridReport::PrintHook() == &grid::PrintSheet) grid::TGridReport::SetPrintHook(nullptr);
  // Comes after the hooks, through which a fit would build the caches anew.
  grid::ReleasePainterCaches();
}
