#include "platform/qt/QtGridView.h"

#include "platform/forms/Forms.h"

#include <QAbstractScrollArea>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <vector>

#include "platform/gridpaint/SheetPainter.h"
#include "platform/gridcontrol/GridControl.h"
#include "platform/qt/GridPreview.h"
#include "platform/qt/QtInternal.h"
#include "platform/qt/QtPlatform.h"

namespace qtr {
namespace {

const QColor kHeaderFace(0xF0, 0xF0, 0xF0);
const QColor kHeaderLine(0xB0, 0xB0, 0xB0);
const int kHeaderHeight = 20;
const int kScrollStep = 20;

// "A".."Z", "AA"...: the names the header row shows.
QString ColumnName(int col)
{
  QString name;
  for (int n = col; n > 0; n = (n - 1) / 26) name.prepend(QChar(u'A' + (n - 1) % 26));
  return name;
}

class TGridView final : public QAbstractScrollArea {
public:
  TGridView(TCustomGrid* grid, QWidget* parent) : QAbstractScrollArea(parent), FGrid(grid)
  {
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::StyledPanel);
    viewport()->setAutoFillBackground(false);
    horizontalScrollBar()->setSingleStep(kScrollStep);
    verticalScrollBar()->setSingleStep(kScrollStep);
  }

  void Detach() { FGrid = nullptr; }

  // Content changed: repaint, and fit the scroll ranges once the caller has
  // finished. A fill makes thousands of changes in a row; the first asks for
  // the repaint, the relayout asks again (each request maps the widget to its
  // window, a tenth of a detail fill when made per change).
  void ContentChanged()
  {
    if (FRelayoutPosted) return;
    viewport()->update();
    FRelayoutPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          FRelayoutPosted = false;
          Relayout();
        },
        Qt::QueuedConnection);
  }

  int HeaderWidth() const { return FHeadW; }

protected:
  void resizeEvent(QResizeEvent* e) override
  {
    QAbstractScrollArea::resizeEvent(e);
    Relayout();
  }
  void showEvent(QShowEvent* e) override
  {
    QAbstractScrollArea::showEvent(e);
    Relayout();
  }
  void paintEvent(QPaintEvent* e) override
  {
    QPainter p(viewport());
    p.fillRect(e->rect(), Qt::white);
    if (!FGrid) return;
    try {
      EnsureLayout();
      PaintSheet(p);
    } catch (const Exception& ex) {
      // Nothing may be thrown through Qt; the view says what went wrong.
      p.setPen(Qt::red);
      p.drawText(viewport()->rect().adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                 Text(ex.Message()));
    }
  }

private:
  const grid::TSheet* Sheet() const
  {
    if (!FGrid || FGrid->Report().Workbook().SheetCount() == 0) return nullptr;
    return &FGrid->Report().Workbook().Sheet(0);
  }

  // Row tops and column lefts in sheet pixels, from the current content.
  void EnsureLayout()
  {
    const grid::TSheet* sheet = Sheet();
    if (!sheet) return;
    uint64_t serial = FGrid->Report().Workbook().Serial();
    if (FVersion == FGrid->ContentVersion() && FSerial == serial && int(FRowTop.size()) == sheet->RowCount() + 1 &&
        int(FColLeft.size()) == sheet->ColCount() + 1)
      return;
    FVersion = FGrid->ContentVersion();
    FSerial = serial;
    FRowTop.assign(sheet->RowCount() + 1, 0);
    for (int r = 1; r < sheet->RowCount(); ++r) FRowTop[r + 1] = FRowTop[r] + sheet->RowHeight(r);
    FColLeft.assign(sheet->ColCount() + 1, 0);
    for (int c = 1; c < sheet->ColCount(); ++c) FColLeft[c + 1] = FColLeft[c] + sheet->ColWidth(c);
    const int digits = QString::number(std::max(1, sheet->RowCount() - 1)).size();
    FHeadW = std::max(36, fontMetrics().horizontalAdvance(QString(digits, u'0')) + 12);
  }

  void Relayout()
  {
    if (!FGrid) return;
    try {
      EnsureLayout();
    } catch (const Exception&) {
      return;  // the paint shows the error
    }
    const QSize vp = viewport()->size();
    const int dataW = std::max(0, vp.width() - FHeadW), dataH = std::max(0, vp.height() - kHeaderHeight);
    const int totalW = FColLeft.empty() ? 0 : int(std::ceil(FColLeft.back())) + 1;
    const int totalH = FRowTop.empty() ? 0 : int(std::ceil(FRowTop.back())) + 1;
    horizontalScrollBar()->setRange(0, std::max(0, totalW - dataW));
    horizontalScrollBar()->setPageStep(std::max(1, dataW));
    verticalScrollBar()->setRange(0, std::max(0, totalH - dataH));
    verticalScrollBar()->setPageStep(std::max(1, dataH));
    viewport()->update();
  }

  void PaintSheet(QPainter& p)
  {
    const grid::TSheet* sheet = Sheet();
    if (!sheet) return;
    const QSize vp = viewport()->size();
    const int hx = horizontalScrollBar()->value(), vy = verticalScrollBar()->value();
    const QRect data(FHeadW, kHeaderHeight, std::max(0, vp.width() - FHeadW), std::max(0, vp.height() - kHeaderHeight));
    const int lastRow = sheet->RowCount() - 1, lastCol = sheet->ColCount() - 1;

    // Rows and columns that meet the data area.
    int first = 1, last = 0;
    if (lastRow >= 1) {
      first = int(std::upper_bound(FRowTop.begin() + 1, FRowTop.end(), double(vy)) - FRowTop.begin()) - 1;
      last =
          int(std::lower_bound(FRowTop.begin() + 1, FRowTop.end(), double(vy + data.height())) - FRowTop.begin()) - 1;
      first = std::clamp(first, 1, lastRow);
      last = std::clamp(last, first, lastRow);
    }
    int c1 = 1, c2 = 0;
    if (lastCol >= 1) {
      c1 = std::clamp(int(std::upper_bound(FColLeft.begin() + 1, FColLeft.end(), double(hx)) - FColLeft.begin()) - 1, 1,
                      lastCol);
      c2 = std::clamp(
          int(std::lower_bound(FColLeft.begin() + 1, FColLeft.end(), double(hx + data.width())) - FColLeft.begin()) - 1,
          c1, lastCol);
    }

    if (last >= first) {
      // A merge cut by the view's edge paints from its own first row, so its
      // text stands where the printer puts it.
      int paintFirst = first, paintLast = last;
      for (const grid::TMerge& m : sheet->Merges()) {
        if (!m.Live) continue;
        if (m.Row1 < paintFirst && m.Row2 >= paintFirst) paintFirst = m.Row1;
        if (m.Row2 > paintLast && m.Row1 <= paintLast) paintLast = m.Row2;
      }
      p.save();
      p.setClipRect(data);
      p.setRenderHint(QPainter::TextAntialiasing, true);
      // The half pixel keeps one-pixel lines crisp, as in the engine's images.
      p.translate(FHeadW - hx + 0.5, kHeaderHeight - vy + 0.5);
      grid::PaintRows(p, *sheet, paintFirst, paintLast, FRowTop[paintFirst], viewport()->logicalDpiY());
      p.restore();
    }

    // Header row: column letters; header column: row numbers.
    p.setFont(font());
    p.setPen(kHeaderLine);
    p.save();
    p.setClipRect(QRect(FHeadW, 0, data.width(), kHeaderHeight));
    for (int c = c1; c <= c2 && lastCol >= 1; ++c) {
      QRectF cell(FHeadW + FColLeft[c] - hx, 0, sheet->ColWidth(c), kHeaderHeight);
      p.fillRect(cell, kHeaderFace);
      p.setPen(kHeaderLine);
      p.drawRect(cell.adjusted(0, 0, -1, -1));
      p.setPen(palette().color(QPalette::WindowText));
      p.drawText(cell, Qt::AlignCenter, ColumnName(c));
    }
    p.restore();
    p.save();
    p.setClipRect(QRect(0, kHeaderHeight, FHeadW, data.height()));
    for (int r = first; r <= last && lastRow >= 1; ++r) {
      if (sheet->RowHeight(r) <= 0) continue;
      QRectF cell(0, kHeaderHeight + FRowTop[r] - vy, FHeadW, sheet->RowHeight(r));
      p.fillRect(cell, kHeaderFace);
      p.setPen(kHeaderLine);
      p.drawRect(cell.adjusted(0, 0, -1, -1));
      p.setPen(palette().color(QPalette::WindowText));
      p.drawText(cell, Qt::AlignCenter, QString::number(r));
    }
    p.restore();
    p.fillRect(QRect(0, 0, FHeadW, kHeaderHeight), kHeaderFace);
    p.setPen(kHeaderLine);
    p.drawRect(QRect(0, 0, FHeadW - 1, kHeaderHeight - 1));
  }

  TCustomGrid* FGrid;
  std::vector<double> FRowTop, FColLeft;  // index r/c; [1] is 0
  uint64_t FVersion = ~uint64_t(0), FSerial = 0;
  int FHeadW = 36;
  bool FRelayoutPosted = false;
};

class TGridHandle final : public THandle {
public:
  explicit TGridHandle(TCustomGrid* grid) : THandle(grid)
  {
    FView = new TGridView(grid, ParentClient());
    Init(FView);
  }
  ~TGridHandle() override
  {
    if (FView) FView->Detach();
  }
  TGridView* View() const { return FView; }

protected:
  void Apply(TChange what) override
  {
    if (what == TChange::Content) {
      if (FView) FView->ContentChanged();
      return;
    }
    // WorkbookReadonly: the view never edits.
    if (what == TChange::Style) return;
    THandle::Apply(what);
  }

private:
  QPointer<TGridView> FView;
};

THandle* RealiseGrid(TControl* control)
{
  if (!IsClassNamed(control, "TCustomGrid")) return nullptr;
  return new TGridHandle(static_cast<TCustomGrid*>(control));
}

// The modal preview, unless the application's services answer it with a picture.
void PreviewGrid(grid::TGridReport& report)
{
  std::string file;
  if (Application && Application->Services()->PreviewAnswer(file)) grid::SaveGridPreviewPage(report, file);
  else grid::ShowGridPreview(report);
}

}  // namespace
}  // namespace qtr

void QtGridInitialization()
{
  qtr::AddRealiser(&qtr::RealiseGrid);
  grid::TGridReport::SetPreviewHook(&qtr::PreviewGrid);
}

void QtGridFinalization()
{
  qtr::RemoveRealiser(&qtr::RealiseGrid);
  if (grid::TGridReport::PreviewHook() == &qtr::PreviewGrid) grid::TGridReport::SetPreviewHook(nullptr);
}

bool QtGridViewOrigin(const TCustomGrid* grid, int& headerWidth, int& headerHeight, int& scrollX, int& scrollY)
{
  auto* view = dynamic_cast<qtr::TGridView*>(QtNativeWidget(grid));
  if (!view) return false;
  headerWidth = view->HeaderWidth();
  headerHeight = qtr::kHeaderHeight;
  scrollX = view->horizontalScrollBar()->value();
  scrollY = view->verticalScrollBar()->value();
  return true;
}
