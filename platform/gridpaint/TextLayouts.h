// Laid-out texts of one font on one device, kept for drawing again: a table
// repeats its codes, names and captions row after row and page after page,
// and laying a text out (shaping it) is much of the cost of drawing it.
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>

#include <QString>
#include <QTextLayout>

class QPainter;
class QPaintDevice;
class QRectF;

namespace grid {

class TTextLayouts {
public:
  // Draws text into box as painter.drawText(box, flags, text) would, with the
  // painter's font (the one this cache is for), when the text has been drawn
  // before and is one line that fits the box; answers false and draws nothing
  // otherwise (also for a text that starts or ends with a space).
  bool DrawLine(QPainter& painter, const QRectF& box, int flags, const QString& text);

private:
  struct TLine {
    TLine(const QString& text, const QFont& font, QPaintDevice* device) : Layout(text, font, device) {}
    QTextLayout Layout;
    bool OneLine = false;
    double Advance = 0, Height = 0;
  };
  struct THash {
    size_t operator()(const QString& s) const noexcept { return qHash(s); }
  };
  // Bounded: a long table of distinct texts starts again. A text is laid out
  // to keep only when it comes a second time, so one-off texts cost no more
  // than drawText.
  static constexpr size_t kMaxLines = 4000, kMaxSeen = 50000;
  std::unordered_map<QString, std::unique_ptr<TLine>, THash> FLines;
  std::unordered_set<size_t> FSeen;  // hashes of texts drawn once
};

}  // namespace grid
