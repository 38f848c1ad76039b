#include "platform/gridpaint/FontMeasure.h"

#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "platform/grid/ExportCommon.h"
#include "platform/gridpaint/TextLayouts.h"

namespace grid {

namespace {

const char* kCjkFallback = "WenQuanYi Zen Hei";

// A 96-dpi image for measuring text, so sizes do not depend on the screen.
const QImage& MeasureDevice()
{
  static QImage image = [] {
    QImage i(1, 1, QImage::Format_ARGB32);
    i.setDotsPerMeterX(3780);
    i.setDotsPerMeterY(3780);
    return i;
  }();
  return image;
}

// The measured fonts of one workbook (measuring runs for every appended
// row) and the texts laid out for painting in them, by device.
struct TMetricsCache {
  uint64_t Book = 0;                                 // serial of the workbook the metrics belong to
  std::vector<std::unique_ptr<TFontMeasure>> Fonts;  // by font index * 2 + bold
  // By font index * 2 + bold, the font's size on the device and the device's resolution.
  std::map<std::tuple<int, double, int, int>, std::unique_ptr<TTextLayouts>> Layouts;
  TFontMeasure& Get(const TWorkbook& book, uint16_t font, bool bold);
  TTextLayouts& LayoutsFor(const TWorkbook& book, int fontKey, const QPainter& painter);
};

}  // namespace

void NeedGui(const char* what)
{
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    throw EGridError(TGridErrorKind::Unavailable,
                     std::string(what) + " needs a running QGuiApplication (fonts are measured with Qt)");
}

int TextFlags(const TCellFormat& f, bool number)
{
  int flags = 0;
  switch (HorizontalOf(f)) {
    case 1: flags |= Qt::AlignLeft; break;
    case 2: flags |= Qt::AlignHCenter; break;
    case 3: flags |= Qt::AlignRight; break;
    default: flags |= number ? Qt::AlignRight : Qt::AlignLeft;
  }
  switch (VerticalOf(f)) {
    case 0: flags |= Qt::AlignTop; break;
    case 1: flags |= Qt::AlignVCenter; break;
    default: flags |= Qt::AlignBottom;
  }
  if (f.Wrap && !number) flags |= Qt::TextWordWrap;
  return flags;
}

bool ShowsAmount(const TCell& cell, const std::string& text)
{
  if (cell.Kind == TCellKind::Number) return true;
  if (cell.Kind != TCellKind::Text) return false;
  size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
  auto digits = [&] {
    size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  size_t lead = digits();
  if (lead == 0 || lead > 3) return false;
  while (i < text.size() && text[i] == ',') {
    ++i;
    if (digits() != 3) return false;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

TFontMeasure::TFontMeasure(const QFont& font) : FMetrics(font, &MeasureDevice()), FLineHeight(FMetrics.height()) {}

double TFontMeasure::Width(const std::string& key, const QString& text)
{
  auto it = FWidths.find(key);
  if (it != FWidths.end()) return it->second;
  if (FWidths.size() >= kMaxWidths) FWidths.clear();  // bounded: a long table of distinct texts starts again
  return FWidths.emplace(key, FMetrics.horizontalAdvance(text)).first->second;
}

double TFontMeasure::Width(const std::string& text)
{
  auto it = FWidths.find(text);
  return it != FWidths.end() ? it->second : Width(text, QString::fromStdString(text));
}

double TFontMeasure::WrappedHeight(const std::string& text, double room, int flags)
{
  std::string key(reinterpret_cast<const char*>(&room), sizeof room);
  key.append(reinterpret_cast<const char*>(&flags), sizeof flags);
  key += text;
  auto it = FHeights.find(key);
  if (it != FHeights.end()) return it->second;
  if (FHeights.size() >= kMaxWidths) FHeights.clear();
  const double h = FMetrics.boundingRect(QRectF(0, 0, room, 1e6), flags, QString::fromStdString(text)).height();
  return FHeights.emplace(std::move(key), h).first->second;
}

QFont SheetFont(const TFontSpec& fontSpec, bool bold, double deviceDpi)
{
  QFont font;
  font.setFamilies({QString::fromStdString(fontSpec.Family), QString::fromLatin1(kCjkFallback)});
  // Point size chosen so that the font is fontSpec.SizePt on a 96-dpi sheet
  // pixel grid whatever the device's resolution.
  font.setPointSizeF(fontSpec.SizePt * 96.0 / deviceDpi);
  font.setBold(bold || fontSpec.Bold);
  font.setItalic(fontSpec.Italic);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

TFontMeasure& TMetricsCache::Get(const TWorkbook& book, uint16_t font, bool bold)
{
  if (Book != book.Serial() || Fonts.size() != 2 * book.Fonts().size()) {
    // Fonts are only ever added to a workbook, so a new size or a new book
    // means start again.
    Book = book.Serial();
    Fonts.clear();
    Fonts.resize(2 * book.Fonts().size());
    Layouts.clear();
  }
  auto& slot = Fonts[2 * font + (bold ? 1 : 0)];
  if (!slot) slot = std::make_unique<TFontMeasure>(SheetFont(book.Font(font), bold));
  return *slot;
}

TTextLayouts& TMetricsCache::LayoutsFor(const TWorkbook& book, int fontKey, const QPainter& painter)
{
  Get(book, 0, false);  // starts again for another workbook
  auto& slot =
      Layouts[{fontKey, painter.font().pointSizeF(), painter.device()->logicalDpiX(), painter.device()->logicalDpiY()}];
  if (!slot) slot = std::make_unique<TTextLayouts>();
  return *slot;
}

namespace {
// Text is measured on the GUI thread only. A plain pointer, freed by
// ReleasePainterCaches: a thread-local object with a destructor would pin
// the module in memory and defeat unloading.
TMetricsCache* gMetricsCache = nullptr;
}  // namespace

TFontMeasure& SheetMetrics(const TWorkbook& book, uint16_t font, bool bold)
{
  if (!gMetricsCache) gMetricsCache = new TMetricsCache;
  return gMetricsCache->Get(book, font, bold);
}

TTextLayouts& SheetLayouts(const TWorkbook& book, int fontKey, const QPainter& painter)
{
  if (!gMetricsCache) gMetricsCache = new TMetricsCache;
  return gMetricsCache->LayoutsFor(book, fontKey, painter);
}

void ReleasePainterCaches()
{
  delete gMetricsCache;
  gMetricsCache = nullptr;
}

}  // namespace grid
