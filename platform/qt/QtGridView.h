// The on-screen view of the grid control (TCustomGrid): a scrollable view
// that paints the visible part of the report's first sheet with the engine's
// painter, the one that prints, under a header row of column letters and
// beside a header column of row numbers. The view offers no editing, so the
// grid is read-only whatever WorkbookReadonly says.
//
// A module that shows grids calls QtGridInitialization after
// QtInitialization (it needs the QApplication only when a grid is shown or
// previewed), and QtGridFinalization before QtFinalization.
#pragma once

class QWidget;
class TCustomGrid;

// Realises grid controls as views and makes ShowPreview open the modal preview.
void QtGridInitialization();
void QtGridFinalization();

// The viewport's point where the sheet's content starts (below and right of
// the headers), and the sheet pixel shown at the viewport's top left of that
// area; for tests and screenshots. False while GRID is not realised.
bool QtGridViewOrigin(const TCustomGrid* grid, int& headerWidth, int& headerHeight, int& scrollX, int& scrollY);
