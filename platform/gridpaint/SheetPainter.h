// The one painter of the grid engine: screen, preview, printer, PDF and PNG
// all draw a sheet through it, cell by cell, so every output shows the same
// texts, borders and fonts (and PDF text stays text).
//
// Everything here needs a running QGuiApplication (fonts); without one the
// functions raise EGridError.
#pragma once

#include <QImage>

#include "platform/grid/Workbook.h"

class QPainter;
class QPagedPaintDevice;

namespace grid {

// Paints the whole sheet (no pages) with its top-left at (0,0), one unit one
// sheet pixel, onto painter; rows first..last. An amount wider than its cell
// (a number, or a text such as "-1,234.50") shows as hashes across the cell
// rather than cut off; the cell keeps its value.
void PaintRows(QPainter& painter, const TSheet& sheet, int first, int last, double y0, double deviceDpi);

// Paints all pages of the sheet onto a paged device (printer or PDF writer)
// that is set to full-page layout, with the footers. Returns the number of
// pages.
int PaintPages(QPagedPaintDevice& device, const TSheet& sheet);

// The sheet as an image at 96 dpi, as the screen shows it.
QImage RenderImage(const TSheet& sheet);

}  // namespace grid
