// The sheet's fonts as Qt fonts, and what measuring and painting a cell's
// text share: the padding, the text flags, the amount rule and the kept
// metrics and layouts of each font.
//
// Everything here needs a running QGuiApplication (fonts).
#pragma once

#include <string>
#include <unordered_map>

#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include "platform/grid/Workbook.h"

class QPainter;

namespace grid {

class TTextLayouts;

// Room between a cell's edges and its text, in sheet pixels.
const double kPadX = 3, kPadY = 2;

// Raises EGridError naming what unless a QGuiApplication runs.
void NeedGui(const char* what);

// The Qt font for a font of the sheet, at its size for a 96-dpi sheet pixel
// on a device of deviceDpi. CJK text falls back to WenQuanYi Zen Hei when the
// family is not installed.
QFont SheetFont(const TFontSpec& fontSpec, bool bold, double deviceDpi = 96);

// Qt's alignment and wrapping flags of a cell's text.
int TextFlags(const TCellFormat& f, bool number);

// Whether a cell shows an amount: a number, or a text in the report's amount
// form (an optional minus, digits grouped by commas, decimals after a point),
// as a grid filled with formatted amounts holds it.
bool ShowsAmount(const TCell& cell, const std::string& text);

// One font of the sheet as measured: its metrics, made once, and the
// one-line widths of the texts measured in it, since a table repeats the same
// codes, names and amounts row after row and shaping a text is the costly
// part of measuring it.
class TFontMeasure {
public:
  explicit TFontMeasure(const QFont& font);
  const QFontMetricsF& Metrics() const { return FMetrics; }
  // The height of a line (asked for every cell a row fit measures).
  double LineHeight() const { return FLineHeight; }
  double Width(const std::string& key, const QString& text);
  // The same for a text given only in UTF-8: converted only when not yet kept.
  double Width(const std::string& text);
  // The height of TEXT wrapped into ROOM with Qt's FLAGS, kept as the widths
  // are: long names come again row after row.
  double WrappedHeight(const std::string& text, double room, int flags);

private:
  static constexpr size_t kMaxWidths = 50000;
  QFontMetricsF FMetrics;
  double FLineHeight;
  std::unordered_map<std::string, double> FWidths;   // by UTF-8 text
  std::unordered_map<std::string, double> FHeights;  // by room, flags and UTF-8 text
};

// The measured font of the book (by font index and total-row boldness), kept
// until another workbook is measured.
TFontMeasure& SheetMetrics(const TWorkbook& book, uint16_t font, bool bold);
// The kept text layouts of a font (font index * 2 + bold) on painter's device.
TTextLayouts& SheetLayouts(const TWorkbook& book, int fontKey, const QPainter& painter);

// Frees the font metrics kept between measurements (before the module that
// holds them is unloaded).
void ReleasePainterCaches();

}  // namespace grid
