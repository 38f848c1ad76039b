/*
 * Draws a sheet's cells, texts and borders with QPainter, either page by page on a paged device or
 * into one image. PaintPages lets Paginate split the rows and choose the scale, then calls
 * PaintRows for a page's header rows, where it has them, and for its body rows; RenderImage calls
 * it once for all rows. PaintRows works in sheet pixels, 96 to the inch, and leaves position,
 * scale and device resolution to the transform its caller has set. Shading and text are drawn cell
 * by cell, while borders are collected and drawn at the end of the band.
 */
#include "platform/gridpaint/SheetPainter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>

#include "platform/grid/Footer.h"
#include "platform/gridpaint/BorderRuns.h"
#include "platform/gridpaint/FontMeasure.h"
#include "platform/gridpaint/Pagination.h"
#include "platform/gridpaint/TextLayouts.h"

namespace grid {

namespace {

const QColor kShade(0xE6, 0xE6, 0xE6);

double MmToPx(double mm) { return mm / 25.4 * 96.0; }

}  // namespace

void PaintRows(QPainter& painter, const TSheet& sheet, int first, int last, double y0, double deviceDpi)
{
  const TWorkbook& book = sheet.Book();
  const std::vector<double> x = ColumnEdges(sheet);
  // Row edges of the band: y[0] is the top of first and the extra last entry is the bottom of
  // last. Rows 5 to 7 give four entries, y[0] to y[3].
  std::vector<double> y(last - first + 2, y0);
  for (int r = first; r <= last; ++r) y[r - first + 1] = y[r - first] + sheet.RowHeight(r);
  // The clamp cuts a merge that reaches beyond the band at the band's edges and keeps the index
  // within y; last + 1 is allowed because it names the bottom edge.
  auto rowTop = [&](int r) { return y[std::clamp(r, first, last + 1) - first]; };

  QPen pen(Qt::black);
  // One sheet pixel wide and not cosmetic, so borders scale with the page: at 600 dpi and page
  // scale 1 a line is 600 / 96 = 6.25 dots wide.
  pen.setWidthF(1.0);
  pen.setCosmetic(false);
  // Qt's PDF engine judges at the start of a page whether the pen can be
  // written as a native stroke before it knows the opacity, and keeps its
  // answer until the pen changes: each border then becomes a filled outline
  // of nine points (a page of borders, half a megabyte of content to
  // compress). A pen change makes it judge again.
  painter.setPen(Qt::NoPen);
  painter.setPen(pen);
  // Two slots for each workbook font, plain at 2 * n and StyleTotal at 2 * n + 1, filled on first
  // use: font 3 with StyleTotal takes slot 7.
  std::vector<std::unique_ptr<QFont>> fonts(2 * book.Fonts().size());
  int current = -1;
  TBorderRuns borders;
  for (int r = first; r <= last; ++r) {
    if (sheet.RowHeight(r) <= 0) continue;
    for (int c = 1; c < sheet.ColCount(); ++c) {
      const TCell& cell = sheet.Row(r).Cells[c];
      TCellFormat f = sheet.EffectiveFormat(c, r);
      QRectF own(x[c], rowTop(r), sheet.ColWidth(c), sheet.RowHeight(r));
      QRectF area = own;
      const TCell* shown = &cell;
      bool drawContent = true;
      if (cell.Merge >= 0) {
        const TMerge& m = sheet.Merges()[cell.Merge];
        // A merge draws once per band, from its first visible cell.
        drawContent = c == m.Col1 && r == std::max(m.Row1, first);
        // With a merge over rows 3 to 8 and a band of 5 to 7, the top is row 5's and the bottom is
        // rowTop(8), the band's end.
        area = QRectF(QPointF(x[m.Col1], rowTop(std::max(m.Row1, first))),
                      QPointF(x[m.Col2 + 1], rowTop(std::min(m.Row2, last) + 1)));
        // The text comes from the merge's first cell even when that row lies above the band, so
        // the part of a split merge on a later page shows it too.
        shown = &sheet.Row(m.Row1).Cells[m.Col1];
      }
      if (drawContent) {
        if (f.Style == StyleTotal) painter.fillRect(area, kShade);
        if (shown->Kind != TCellKind::Empty) {
          int key = 2 * f.Font + (f.Style == StyleTotal ? 1 : 0);
          if (!fonts[key])
            fonts[key] = std::make_unique<QFont>(SheetFont(book.Font(f.Font), f.Style == StyleTotal, deviceDpi));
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
            // A box 50 wide and a hash 8 wide give floor(6.25) = 6 hashes. A box narrower than one
            // hash still gets one, so the width is tested again below.
            utf8.assign(static_cast<size_t>(std::max(1.0, std::floor(box.width() / hash))), '#');
            text = QString::fromStdString(utf8);
            oneLine = measure.Width(utf8, text) <= box.width();
          }
          // A single line needs only its height checked, other text its wrapped height, laid out
          // with practically no limit downwards. Text that needs several lines but may not wrap
          // counts as not fitting. One kPadY of the padding may be used up before the text is
          // clipped.
          bool fits = oneLine ? fm.height() <= box.height() + kPadY
                              : (flags & Qt::TextWordWrap) &&
                                    fm.boundingRect(QRectF(0, 0, box.width(), 1e6), flags, text).height() <=
                                        box.height() + kPadY;
          if (fits) {
            // Numbers are mostly distinct: only texts are kept laid out.
            if (shown->Kind == TCellKind::Number ||
                !SheetLayouts(book, key, painter).DrawLine(painter, box, flags, text))
              painter.drawText(box, flags, text);
          } else {
            painter.save();
            // Clipped at the cell's edge, not at the padded box; restore takes the clip off again
            // for the next cell.
            painter.setClipRect(area);
            painter.drawText(box, flags, text);
            painter.restore();
          }
        }
      }
      // Taken from own, not from area: a cell inside a merge brings its own sides, whether or not
      // it draws the content.
      if (f.Border[SideLeft]) borders.Add(false, own.left(), own.top(), own.bottom());
      if (f.Border[SideTop]) borders.Add(true, own.top(), own.left(), own.right());
      if (f.Border[SideRight]) borders.Add(false, own.right(), own.top(), own.bottom());
      if (f.Border[SideBottom]) borders.Add(true, own.bottom(), own.left(), own.right());
    }
  }
  // Borders last, over the shading of every cell they touch.
  std::vector<QLineF> lines;
  for (const TBorderLine& run : borders.Runs())
    lines.push_back(run.Horizontal ? QLineF(run.From, run.At, run.To, run.At)
                                   : QLineF(run.At, run.From, run.At, run.To));
  painter.setPen(pen);
  painter.drawLines(lines.data(), static_cast<int>(lines.size()));
}

int PaintPages(QPagedPaintDevice& device, const TSheet& sheet)
{
  NeedGui("Printing");
  const TPageSetup& p = sheet.Page();
  // Page lengths below are in 96-dpi pixels: at 600 dpi toDevice is 6.25, and A4's 4960 dots
  // across become about 794.
  const double dpi = device.logicalDpiY();
  const double toDevice = dpi / 96.0;
  const double pageW = device.width() / toDevice, pageH = device.height() / toDevice;  // in 96-dpi px
  const double areaW = pageW - MmToPx(p.MarginLeftMm + p.MarginRightMm);
  const double areaH = pageH - MmToPx(p.MarginTopMm + p.MarginBottomMm);
  if (areaW <= 10 || areaH <= 10)
    throw EGridError(TGridErrorKind::PageSetup, "The page margins leave no room for the table");
  TPagination pages = Paginate(sheet, areaW, areaH);
  const double tableW = SheetSize(sheet).width() * pages.Scale;
  // A table narrower than the area is centred; max keeps a wider one at the left margin.
  const double left = MmToPx(p.MarginLeftMm) + std::max(0.0, (areaW - tableW) / 2);

  QPainter painter;
  if (!painter.begin(&device)) throw EGridError(TGridErrorKind::Output, "Cannot start printing on the output device");
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const int count = static_cast<int>(pages.Pages.size());
  for (int i = 0; i < count; ++i) {
    // Beginning the painter has already opened the first page, so only later ones ask for a new
    // page.
    if (i > 0 && !device.newPage()) {
      painter.end();
      throw EGridError(TGridErrorKind::Output, "The output device refused a new page");
    }
    const TPrintPage& page = pages.Pages[i];
    painter.save();
    // Qt applies the last transform first: rows are scaled by pages.Scale, moved to the margins,
    // then turned into device dots. Translating after the page scale instead would scale the
    // margins too.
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
    // The page scale is left out, so the footer keeps its size however far the table is shrunk.
    painter.scale(toDevice, toDevice);
    TFontSpec footerFont;
    footerFont.SizePt = 9;
    painter.setFont(SheetFont(footerFont, false, dpi));
    painter.setPen(Qt::black);
    QRectF band(MmToPx(p.MarginLeftMm), pageH - MmToPx(p.FooterMm) - 16,
                pageW - MmToPx(p.MarginLeftMm + p.MarginRightMm), 16);
    const int flags[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    for (int k = 0; k < 3; ++k)
      if (!p.Footer[k].empty())
        painter.drawText(band, flags[k] | Qt::AlignBottom,
                         QString::fromStdString(ExpandFooter(p.Footer[k], i + 1, count)));
    painter.restore();
  }
  if (!painter.end()) throw EGridError(TGridErrorKind::Output, "Printing failed on the output device");
  return count;
}

QImage RenderImage(const TSheet& sheet)
{
  NeedGui("Rendering");
  QSizeF size = SheetSize(sheet);
  // The extra pixel holds the right and bottom borders, which lie on the sheet's edge: a width of
  // 200 gives 201 pixels.
  int w = std::max(1, static_cast<int>(std::ceil(size.width())) + 1);
  int h = std::max(1, static_cast<int>(std::ceil(size.height())) + 1);
  // Multiplied in double, as w * h in int could overflow before the limit is tested.
  if (static_cast<double>(w) * h > 400e6)
    throw EGridError(TGridErrorKind::Limit, "The sheet is too large for one image");
  QImage image(w, h, QImage::Format_RGB32);
  // 96 dots per inch in Qt's unit: 96 / 0.0254 is about 3780 per metre.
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

}  // namespace grid
