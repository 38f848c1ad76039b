#include "platform/grid/GridPainter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/grid/BorderRuns.h"
#include "platform/grid/ExportCommon.h"
#include "platform/grid/SafeFile.h"
#include "platform/grid/TextLayouts.h"

namespace grid {

namespace {

const double kPadX = 3, kPadY = 2;
const char* kCjkFallback = "WenQuanYi Zen Hei";
const QColor kShade(0xE6, 0xE6, 0xE6);

void NeedGui(const char* what) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    throw EGridError(std::string(what) + " needs a running QGuiApplication (fonts are measured with Qt)");
}

double MmToPx(double mm) { return mm / 25.4 * 96.0; }

// A 96-dpi image for measuring text, so sizes do not depend on the screen.
const QImage& MeasureDevice() {
  static QImage image = [] {
    QImage i(1, 1, QImage::Format_ARGB32);
    i.setDotsPerMeterX(3780);
    i.setDotsPerMeterY(3780);
    return i;
  }();
  return image;
}

struct Columns {
  std::vector<double> X;  // X[c] is the left edge of column c; X[ColCount] the right end
  explicit Columns(const TSheet& sheet) : X(sheet.ColCount() + 1, 0) {
    for (int c = 1; c < sheet.ColCount(); ++c) X[c + 1] = X[c] + sheet.ColWidth(c);
  }
};

int TextFlags(const TCellFormat& f, bool number) {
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

// Whether a cell shows an amount: a number, or a text in the report's amount
// form (an optional minus, digits grouped by commas, decimals after a point),
// as a grid filled with formatted amounts holds it.
bool ShowsAmount(const TCell& cell, const std::string& text) {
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

// The rows one cell's text may use for fitting: a merge spanning rows does
// not size a single row.
bool SizesRow(const TSheet& sheet, int c, int r, double& width) {
  const TCell& cell = sheet.Row(r).Cells[c];
  if (cell.Kind == TCellKind::Empty) return false;
  width = sheet.ColWidth(c);
  if (cell.Merge >= 0) {
    const TMerge* m = sheet.MergeAt(c, r);
    if (!m || m->Row1 != m->Row2) return false;
    width = 0;
    for (int k = m->Col1; k <= m->Col2; ++k) width += sheet.ColWidth(k);
  }
  return true;
}

// One font of the sheet as measured: its metrics, made once, and the
// one-line widths of the texts measured in it, since a table repeats the same
// codes, names and amounts row after row and shaping a text is the costly
// part of measuring it.
class TFontMeasure {
public:
  explicit TFontMeasure(const QFont& font) : FMetrics(font, &MeasureDevice()) {}
  const QFontMetricsF& Metrics() const { return FMetrics; }
  double Width(const std::string& key, const QString& text) {
    auto it = FWidths.find(key);
    if (it != FWidths.end()) return it->second;
    if (FWidths.size() >= kMaxWidths) FWidths.clear();  // bounded: a long table of distinct texts starts again
    return FWidths.emplace(key, FMetrics.horizontalAdvance(text)).first->second;
  }

private:
  static constexpr size_t kMaxWidths = 50000;
  QFontMetricsF FMetrics;
  std::unordered_map<std::string, double> FWidths;  // by UTF-8 text
};

// The measured fonts of one workbook (measuring runs for every appended
// row) and the texts laid out for painting in them, by device.
struct TMetricsCache {
  uint64_t Book = 0;  // serial of the workbook the metrics belong to
  std::vector<std::unique_ptr<TFontMeasure>> Fonts;  // by font index * 2 + bold
  // By font index * 2 + bold, the font's size on the device and the device's resolution.
  std::map<std::tuple<int, double, int, int>, std::unique_ptr<TTextLayouts>> Layouts;
  TFontMeasure& Get(const TWorkbook& book, uint16_t font, bool bold);
  TTextLayouts& LayoutsFor(const TWorkbook& book, int fontKey, const QPainter& painter);
};

}  // namespace

QFont SheetFont(const TFontSpec& fontSpec, bool bold, double deviceDpi) {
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

TFontMeasure& TMetricsCache::Get(const TWorkbook& book, uint16_t font, bool bold) {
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

TTextLayouts& TMetricsCache::LayoutsFor(const TWorkbook& book, int fontKey, const QPainter& painter) {
  Get(book, 0, false);  // starts again for another workbook
  auto& slot = Layouts[{fontKey, painter.font().pointSizeF(), painter.device()->logicalDpiX(), painter.device()->logicalDpiY()}];
  if (!slot) slot = std::make_unique<TTextLayouts>();
  return *slot;
}

namespace {
// Text is measured on the GUI thread only. A plain pointer, freed by
// ReleasePainterCaches: a thread-local object with a destructor would pin
// the module in memory and defeat unloading.
TMetricsCache* gMetricsCache = nullptr;

TFontMeasure& SheetMetrics(const TWorkbook& book, uint16_t font, bool bold) {
  if (!gMetricsCache) gMetricsCache = new TMetricsCache;
  return gMetricsCache->Get(book, font, bold);
}

TTextLayouts& SheetLayouts(const TWorkbook& book, int fontKey, const QPainter& painter) {
  if (!gMetricsCache) gMetricsCache = new TMetricsCache;
  return gMetricsCache->LayoutsFor(book, fontKey, painter);
}
}  // namespace

void ReleasePainterCaches() {
  delete gMetricsCache;
  gMetricsCache = nullptr;
}

int FitRowHeight(const TSheet& sheet, int row) {
  NeedGui("GetRowFitHeight");
  const TWorkbook& book = sheet.Book();
  double need = 0;
  for (int c = 1; c < sheet.ColCount(); ++c) {
    double width;
    if (!SizesRow(sheet, c, row, width)) continue;
    const TCell& cell = sheet.Row(row).Cells[c];
    TCellFormat f = sheet.EffectiveFormat(c, row);
    TFontMeasure& measure = SheetMetrics(book, f.Font, f.Style == StyleTotal);
    const QFontMetricsF& fm = measure.Metrics();
    bool number = cell.Kind == TCellKind::Number;
    const std::string shown = book.DisplayText(cell);
    QString text = QString::fromStdString(shown);
    double room = std::max(1.0, width - 2 * kPadX);
    double h;
    if (ShowsAmount(cell, shown) || (!text.contains(QLatin1Char('\n')) && measure.Width(shown, text) <= room)) {
      h = fm.height();  // one line (an amount that does not fit shows hashes): no wrapping to lay out
    } else {
      h = fm.boundingRect(QRectF(0, 0, room, 1e6), TextFlags(f, number), text).height();
    }
    need = std::max(need, h + 2 * kPadY);
  }
  return std::clamp(static_cast<int>(std::ceil(need)), sheet.DefaultRowHeight(), 545);
}

QPageLayout SheetPageLayout(const TSheet& sheet) {
  const TPageSetup& p = sheet.Page();
  QPageSize size(p.Paper == "A3" ? QPageSize::A3 : p.Paper == "Letter" ? QPageSize::Letter : QPageSize::A4);
  return QPageLayout(size, p.Orientation == TOrientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QSizeF SheetSize(const TSheet& sheet) {
  Columns cols(sheet);
  double h = 0;
  for (int r = 1; r < sheet.RowCount(); ++r) h += sheet.RowHeight(r);
  return QSizeF(cols.X.back(), h);
}

TPagination Paginate(const TSheet& sheet, double pageWidthPx, double pageHeightPx) {
  TPagination out;
  const int last = sheet.RowCount() - 1;
  double width = SheetSize(sheet).width();
  out.Scale = width > pageWidthPx && width > 0 ? pageWidthPx / width : 1.0;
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
      int cut = r;
      while (cut > start + 0 && !breakOk[cut]) --cut;
      page.Last = (cut > start ? cut : r) - 1;
    }
    out.Pages.push_back(page);
    start = page.Last + 1;
  }
  if (out.Pages.empty()) out.Pages.push_back(TPrintPage{1, 0, false});
  return out;
}

std::string ExpandFooter(const std::string& text, int page, int pageCount) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] == '&' && next == 'P') out += std::to_string(page), ++i;
    else if (text[i] == '&' && next == 'S') out += std::to_string(pageCount), ++i;
    else if (text[i] == '&' && next == '&') out += '&', ++i;
    else out += text[i];
  }
  return out;
}

void PaintRows(QPainter& painter, const TSheet& sheet, int first, int last, double y0, double deviceDpi) {
  const TWorkbook& book = sheet.Book();
  Columns cols(sheet);
  std::vector<double> y(last - first + 2, y0);
  for (int r = first; r <= last; ++r) y[r - first + 1] = y[r - first] + sheet.RowHeight(r);
  auto rowTop = [&](int r) { return y[std::clamp(r, first, last + 1) - first]; };

  QPen pen(Qt::black);
  pen.setWidthF(1.0);
  pen.setCosmetic(false);
  // Qt's PDF engine judges at the start of a page whether the pen can be
  // written as a native stroke before it knows the opacity, and keeps its
  // answer until the pen changes: each border then becomes a filled outline
  // of nine points (a page of borders, half a megabyte of content to
  // compress). A pen change makes it judge again.
  painter.setPen(Qt::NoPen);
  painter.setPen(pen);
  std::vector<std::unique_ptr<QFont>> fonts(2 * book.Fonts().size());
  int current = -1;
  TBorderRuns borders;
  for (int r = first; r <= last; ++r) {
    if (sheet.RowHeight(r) <= 0) continue;
    for (int c = 1; c < sheet.ColCount(); ++c) {
      const TCell& cell = sheet.Row(r).Cells[c];
      TCellFormat f = sheet.EffectiveFormat(c, r);
      QRectF own(cols.X[c], rowTop(r), sheet.ColWidth(c), sheet.RowHeight(r));
      QRectF area = own;
      const TCell* shown = &cell;
      bool drawContent = true;
      if (cell.Merge >= 0) {
        const TMerge& m = sheet.Merges()[cell.Merge];
        // A merge draws once per band, from its first visible cell.
        drawContent = c == m.Col1 && r == std::max(m.Row1, first);
        area = QRectF(QPointF(cols.X[m.Col1], rowTop(std::max(m.Row1, first))),
                      QPointF(cols.X[m.Col2 + 1], rowTop(std::min(m.Row2, last) + 1)));
        shown = &sheet.Row(m.Row1).Cells[m.Col1];
      }
      if (drawContent) {
        if (f.Style == StyleTotal) painter.fillRect(area, kShade);
        if (shown->Kind != TCellKind::Empty) {
          int key = 2 * f.Font + (f.Style == StyleTotal ? 1 : 0);
          if (!fonts[key]) fonts[key] = std::make_unique<QFont>(SheetFont(book.Font(f.Font), f.Style == StyleTotal, deviceDpi));
          if (key != current) painter.setFont(*fonts[key]);
          current = key;
          QRectF box = area.adjusted(kPadX, kPadY, -kPadX, -kPadY);
          const int flags = TextFlags(f, shown->Kind == TCellKind::Number);
          std::string utf8 = book.DisplayText(*shown);
          QString text = QString::fromStdString(utf8);
          // Clip only text that would spill out of its cell: a clip path per
          // cell would bloat the PDF.
          TFontMeasure& measure = SheetMetrics(book, f.Font, f.Style == StyleTotal);
          const QFontMetricsF& fm = measure.Metrics();
          bool oneLine = !text.contains(QLatin1Char('\n')) && measure.Width(utf8, text) <= box.width();
          if (!oneLine && ShowsAmount(*shown, utf8)) {
            // An amount cut off would show the wrong number: hashes across
            // the cell instead, as spreadsheets do.
            const double hash = measure.Width("#", QStringLiteral("#"));
            utf8.assign(static_cast<size_t>(std::max(1.0, std::floor(box.width() / hash))), '#');
            text = QString::fromStdString(utf8);
            oneLine = measure.Width(utf8, text) <= box.width();
          }
          bool fits = oneLine ? fm.height() <= box.height() + kPadY
                              : (flags & Qt::TextWordWrap) &&
                                    fm.boundingRect(QRectF(0, 0, box.width(), 1e6), flags, text).height() <= box.height() + kPadY;
          if (fits) {
            // Numbers are mostly distinct: only texts are kept laid out.
            if (shown->Kind == TCellKind::Number || !SheetLayouts(book, key, painter).DrawLine(painter, box, flags, text))
              painter.drawText(box, flags, text);
          } else {
            painter.save();
            painter.setClipRect(area);
            painter.drawText(box, flags, text);
            painter.restore();
          }
        }
      }
      if (f.Border[SideLeft]) borders.Add(false, own.left(), own.top(), own.bottom());
      if (f.Border[SideTop]) borders.Add(true, own.top(), own.left(), own.right());
      if (f.Border[SideRight]) borders.Add(false, own.right(), own.top(), own.bottom());
      if (f.Border[SideBottom]) borders.Add(true, own.bottom(), own.left(), own.right());
    }
  }
  // Borders last, over the shading of every cell they touch.
  std::vector<QLineF> lines;
  for (const TBorderLine& run : borders.Runs())
    lines.push_back(run.Horizontal ? QLineF(run.From, run.At, run.To, run.At) : QLineF(run.At, run.From, run.At, run.To));
  painter.setPen(pen);
  painter.drawLines(lines.data(), static_cast<int>(lines.size()));
}

int PaintPages(QPagedPaintDevice& device, const TSheet& sheet) {
  NeedGui("Printing");
  const TPageSetup& p = sheet.Page();
  const double dpi = device.logicalDpiY();
  const double toDevice = dpi / 96.0;
  const double pageW = device.width() / toDevice, pageH = device.height() / toDevice;  // in 96-dpi px
  const double areaW = pageW - MmToPx(p.MarginLeftMm + p.MarginRightMm);
  const double areaH = pageH - MmToPx(p.MarginTopMm + p.MarginBottomMm);
  if (areaW <= 10 || areaH <= 10) throw EGridError("The page margins leave no room for the table");
  TPagination pages = Paginate(sheet, areaW, areaH);
  const double tableW = SheetSize(sheet).width() * pages.Scale;
  const double left = MmToPx(p.MarginLeftMm) + std::max(0.0, (areaW - tableW) / 2);

  QPainter painter;
  if (!painter.begin(&device)) throw EGridError("Cannot start printing on the output device");
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const int count = static_cast<int>(pages.Pages.size());
  for (int i = 0; i < count; ++i) {
    if (i > 0 && !device.newPage()) {
      painter.end();
      throw EGridError("The output device refused a new page");
    }
    const TPrintPage& page = pages.Pages[i];
    painter.save();
    painter.scale(toDevice, toDevice);
    painter.translate(left, MmToPx(p.MarginTopMm));
    painter.scale(pages.Scale, pages.Scale);
    double y = 0;
    if (page.Header) {
      PaintRows(painter, sheet, sheet.HeaderFirst(), sheet.HeaderLast(), 0, dpi);
      for (int r = sheet.HeaderFirst(); r <= sheet.HeaderLast(); ++r) y += sheet.RowHeight(r);
    }
    if (page.Last >= page.First) PaintRows(painter, sheet, page.First, page.Last, y, dpi);
    painter.restore();

    // Footer, at its distance from the paper's bottom edge, in the margins' width.
    painter.save();
    painter.scale(toDevice, toDevice);
    TFontSpec footerFont;
    footerFont.SizePt = 9;
    painter.setFont(SheetFont(footerFont, false, dpi));
    painter.setPen(Qt::black);
    QRectF band(MmToPx(p.MarginLeftMm), pageH - MmToPx(p.FooterMm) - 16, pageW - MmToPx(p.MarginLeftMm + p.MarginRightMm), 16);
    const int flags[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    for (int k = 0; k < 3; ++k)
      if (!p.Footer[k].empty())
        painter.drawText(band, flags[k] | Qt::AlignBottom, QString::fromStdString(ExpandFooter(p.Footer[k], i + 1, count)));
    painter.restore();
  }
  if (!painter.end()) throw EGridError("Printing failed on the output device");
  return count;
}

QImage RenderImage(const TSheet& sheet) {
  NeedGui("Rendering");
  QSizeF size = SheetSize(sheet);
  int w = std::max(1, static_cast<int>(std::ceil(size.width())) + 1);
  int h = std::max(1, static_cast<int>(std::ceil(size.height())) + 1);
  if (static_cast<double>(w) * h > 400e6) throw EGridError("The sheet is too large for one image");
  QImage image(w, h, QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.translate(0.5, 0.5);  // crisp one-pixel lines
  if (sheet.RowCount() > 1) PaintRows(painter, sheet, 1, sheet.RowCount() - 1, 0, 96);
  painter.end();
  return image;
}

int RenderPdf(const TSheet& sheet, const std::string& path) {
  NeedGui("PDF output");
  TSafeFile file(path);
  int pages = 0;
  QFile out(QString::fromStdString(file.TempPath()));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw EGridError(path + ": cannot write the file");
  {
    QPdfWriter writer(&out);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("talvenor grid"));
    writer.setTitle(QString::fromStdString(sheet.Name()));
    if (!writer.setPageLayout(SheetPageLayout(sheet))) throw EGridError(path + ": the page setup is not valid for PDF");
    pages = PaintPages(writer, sheet);
  }
  out.close();
  if (out.error() != QFileDevice::NoError) throw EGridError(path + ": cannot write the file (" + out.errorString().toStdString() + ")");
  file.Commit();
  return pages;
}

void RenderPng(const TSheet& sheet, const std::string& path) {
  QImage image = RenderImage(sheet);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw EGridError(path + ": cannot encode the PNG image");
  TSafeFile file(path);
  file.Write(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  file.Commit();
}

void SetUpPrinter(QPrinter& printer, const TSheet& sheet) {
  printer.setFullPage(true);
  printer.setPageLayout(SheetPageLayout(sheet));
  printer.setDocName(QString::fromStdString(sheet.Name()));
}

void PrintToDefaultPrinter(const TSheet& sheet) {
  NeedGui("PrintReport");
  QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull() || info.printerName().isEmpty())
    throw EGridError("PrintReport: no printer is configured on this system (set up a default printer, or name a PDF file as the printer)");
  QPrinter printer(info, QPrinter::HighResolution);
  if (!printer.isValid()) throw EGridError("PrintReport: the printer '" + info.printerName().toStdString() + "' cannot be used");
  printer.setOutputFormat(QPrinter::NativeFormat);
  SetUpPrinter(printer, sheet);
  PaintPages(printer, sheet);
}

}  // namespace grid
