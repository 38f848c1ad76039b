// The one painter of the grid engine: screen, preview, printer, PDF and PNG
// all draw a sheet through it, cell by cell, so every output shows the same
// texts, borders and fonts (and PDF text stays text).
//
// Everything here needs a running QGuiApplication (fonts); without one the
// functions raise EGridError.
#pragma once

#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QRectF>

#include "platform/grid/Workbook.h"

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace grid {

// The Qt font for a font of the sheet, at its size for a 96-dpi sheet pixel
// on a device of deviceDpi. CJK text falls back to WenQuanYi Zen Hei when the
// family is not installed.
QFont SheetFont(const TFontSpec& fontSpec, bool bold, double deviceDpi = 96);

// Pixels row needs for its wrapped texts in their fonts and column widths, at
// least the sheet's default row height. An amount (see PaintRows) takes one
// line.
int FitRowHeight(const TSheet& sheet, int row);

// Frees the font metrics kept between measurements (before the module that
// holds them is unloaded).
void ReleasePainterCaches();

// The page layout of the sheet's page setup, with no device margins (the
// painter places the margins itself).
QPageLayout SheetPageLayout(const TSheet& sheet);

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

// A footer text with &P, &S and && replaced.
std::string ExpandFooter(const std::string& text, int page, int pageCount);

// Paints the whole sheet (no pages) with its top-left at (0,0), one unit one
// sheet pixel, onto painter; rows first..last. An amount wider than its cell
// (a number, or a text such as "-1,234.50") shows as hashes across the cell
// rather than cut off; the cell keeps its value.
void PaintRows(QPainter& painter, const TSheet& sheet, int first, int last, double y0, double deviceDpi);
// The sheet's size in sheet pixels.
QSizeF SheetSize(const TSheet& sheet);

// Paints all pages of the sheet onto a paged device (printer or PDF writer)
// that is set to full-page layout. Returns the number of pages.
int PaintPages(QPagedPaintDevice& device, const TSheet& sheet);

// The sheet as an image at 96 dpi, as the screen shows it.
QImage RenderImage(const TSheet& sheet);

// Writes the sheet's pages as a PDF file (temporary file, then rename);
// returns the number of pages.
int RenderPdf(const TSheet& sheet, const std::string& path);
// Writes the sheet's image as a PNG file (temporary file, then rename).
void RenderPng(const TSheet& sheet, const std::string& path);

// Prints the sheet on the system's default printer; raises EGridError when
// no printer is configured.
void PrintToDefaultPrinter(const TSheet& sheet);
// Prepares printer (page size, orientation, full page) for the sheet.
void SetUpPrinter(QPrinter& printer, const TSheet& sheet);

}  // namespace grid
