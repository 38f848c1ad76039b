// What the .xls and .xlsx exports share: units and footer codes.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/grid/Workbook.h"

namespace grid {

// Column width in characters of the default font's digit (7 px at 96 dpi).
double WidthInChars(int px);

// A width in characters as spreadsheet programs store it, in 1/256 of a
// character: with the padding of the cell's margins, as the .xlsx writer
// adds it, so that a column of the .xls is as wide as its .xlsx twin.
uint16_t StoredColumnWidth(double chars);

// The footer as spreadsheet code: "&L..&C..&R..", with our &S (page count)
// written as &N, &P kept, and any other ampersand doubled.
std::string SpreadsheetFooter(const TPageSetup& page);

// Horizontal alignment: 0 general, 1 left, 2 centre, 3 right.
int HorizontalOf(const TCellFormat& f);
// Vertical alignment: 0 top, 1 centre, 2 bottom.
int VerticalOf(const TCellFormat& f);

// The effective font of a format: a total row's text is bold.
TFontSpec EffectiveFont(const TWorkbook& book, const TCellFormat& f);

// The creation time written into .xlsx and PDF files: SOURCE_DATE_EPOCH
// when set (seconds since 1970), else 2000-01-01 00:00 UTC. Never the
// moment of writing, so that the same table gives the same bytes on every
// run (the office's manifest checks files by their SHA-256); when a file was
// written is its modification time.
std::time_t DocumentTime();

// Light shading of total rows.
const unsigned kTotalShadeRgb = 0xE6E6E6;

}  // namespace grid
