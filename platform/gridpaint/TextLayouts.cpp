/*
 * Keeps laid-out single lines so that a text drawn repeatedly is not laid out each time. DrawLine
 * returns false when it has drawn nothing, and the caller must then use drawText. Lines are found
 * by text alone but built with the painter's current font and device, so one object can serve only
 * one such pair.
 */
#include "platform/gridpaint/TextLayouts.h"

#include <QPainter>
#include <QTextLine>

namespace grid {

bool TTextLayouts::DrawLine(QPainter& painter, const QRectF& box, int flags, const QString& text)
{
  if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) return false;
  auto it = FLines.find(text);
  if (it == FLines.end()) {
    if (FSeen.size() >= kMaxSeen) FSeen.clear();
    // The first sight of a text only records its hash; the second lays it out. Two texts sharing a
    // hash merely cause an earlier layout.
    if (FSeen.insert(THash()(text)).second) return false;
    if (FLines.size() >= kMaxLines) FLines.clear();
    auto line = std::make_unique<TLine>(text, painter.font(), painter.device());
    line->Layout.setCacheEnabled(true);
    line->Layout.beginLayout();
    QTextLine first = line->Layout.createLine();
    if (first.isValid()) {
      // As drawText lays out a line it does not wrap: unbounded, at the top.
      first.setLineWidth(0x01000000);
      first.setPosition(QPointF(0, 0));
      line->OneLine = !line->Layout.createLine().isValid();
      line->Advance = first.horizontalAdvance();
      line->Height = first.ascent() + first.descent();
    }
    line->Layout.endLayout();
    it = FLines.emplace(text, std::move(line)).first;
  }
  const TLine& line = *it->second;
  // drawText clips a text larger than its box: leave that case to it.
  if (!line.OneLine || line.Advance > box.width() || line.Height > box.height()) return false;
  double x = 0, y = 0;
  // An advance of 30 in a box of 100 starts at 70 when right-aligned and at 35 when centred.
  if (flags & Qt::AlignRight) x = box.width() - line.Advance;
  else if (flags & Qt::AlignHCenter) x = (box.width() - line.Advance) / 2;
  if (flags & Qt::AlignBottom) y = box.height() - line.Height;
  else if (flags & Qt::AlignVCenter) y = (box.height() - line.Height) / 2;
  line.Layout.lineAt(0).draw(&painter, QPointF(box.x() + x, box.y() + y));
  return true;
}

}  // namespace grid
