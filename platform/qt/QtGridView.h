// The on-screen view of the grid control (TCustomGrid): a scrollable view
// that paints the visible part of the report's first sheet with the engine's
// painter, the one that prints, under a header row of column letters and
// beside a header column of row numbers. The view offers no editing, so the
// grid is read-only whatever WorkbookReadonly says.
//
// The rows above the first data row (the template's title and heading rows,
// through its last header row) stay in view while the body scrolls, as long
// as they take at most half of the view's height. A current cell is shown
// and moved with the keys of a spreadsheet: the arrows, Home and End (first
// and last column), Ctrl+Home (the first cell below the frozen rows),
// Ctrl+End (the last cell), Page Up and Page Down, and the mouse. A merged
// range is one cell. Shift with those keys, or the mouse dragged, selects a
// range; Ctrl+C (and the context menu's 复制) copies it as tab-separated
// lines that a spreadsheet pastes into cells, amounts as plain numbers.
// The body scrolls by whole rows, so the row under the frozen ones is never
// cut, and the label columns (the leading columns whose heading is one
// column over several heading rows: 序号, 单位编码, 单位名称) stay in view
// while the amounts scroll across. The view's accessible description names
// the current cell, its text and the rows in view, for screen readers.
//
// A module that shows grids calls QtGridInitialization after
// QtInitialization (it needs the QApplication only when a grid is shown or
// previewed), and QtGridFinalization before QtFinalization.
#pragma once

class TCustomGrid;

// Realises grid controls as views and makes ShowPreview open the modal preview.
void QtGridInitialization();
void QtGridFinalization();

// What a realised grid view shows, for tests and screenshots; coordinates in
// the view's viewport.
struct TGridViewState {
  int HeaderWidth = 0, HeaderHeight = 0;  // the row numbers' column, the letters' row
  int ScrollX = 0, ScrollY = 0;           // the sheet pixel at the body's top left, past the frozen rows
  int FrozenRows = 0;                     // rows 1..FrozenRows stay in view; 0: none
  int FrozenHeight = 0;                   // their height
  int FirstBodyRow = 0;                   // the first row shown (maybe in part) below them
  int CurrentCol = 0, CurrentRow = 0;     // the current cell (a merge's first cell)
  int CurrentLeft = 0, CurrentTop = 0, CurrentWidth = 0, CurrentHeight = 0;  // where it is drawn
  int FrozenCols = 0;                                      // columns 1..FrozenCols stay in view; 0: none
  int FrozenWidth = 0;                                     // their width
  int SelCol1 = 0, SelRow1 = 0, SelCol2 = 0, SelRow2 = 0;  // the selected range (the current cell alone: it)
};
// False while GRID is not realised.
bool QtGridViewState(const TCustomGrid* grid, TGridViewState& state);
