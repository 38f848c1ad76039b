#include "platform/qt/QtGridView.h"

#include "platform/forms/Forms.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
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
const QColor kHeaderLit(0xD2, 0xD8, 0xE4);    // the current cell's letter and number
const QColor kCurrentIdle(0x6E, 0x6E, 0x6E);  // the current cell while another control has the focus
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
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
      bar->setSingleStep(kScrollStep);
      // The style's own handle is white on light grey.
      bar->setStyleSheet(QString::fromLatin1(kScrollBarStyle));
      connect(bar, &QScrollBar::valueChanged, this, [this] { Describe(); });
    }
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

  bool State(TGridViewState& s)
  {
    if (!LaidOut()) return false;
    s.HeaderWidth = FHeadW;
    s.HeaderHeight = kHeaderHeight;
    s.ScrollX = horizontalScrollBar()->value();
    s.ScrollY = verticalScrollBar()->value();
    s.FrozenRows = FFrozen;
    s.FrozenHeight = int(FrozenHeight());
    s.FirstBodyRow = FirstBodyRow();
    s.CurrentCol = FCurCol;
    s.CurrentRow = FCurRow;
    const QRect r = CurrentRect();
    s.CurrentLeft = r.left();
    s.CurrentTop = r.top();
    s.CurrentWidth = r.width();
    s.CurrentHeight = r.height();
    return true;
  }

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
  void focusInEvent(QFocusEvent* e) override
  {
    QAbstractScrollArea::focusInEvent(e);
    viewport()->update();
  }
  void focusOutEvent(QFocusEvent* e) override
  {
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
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
  void keyPressEvent(QKeyEvent* e) override
  {
    if (!LaidOut() || !MoveByKey(e->key(), e->modifiers() & Qt::ControlModifier)) QAbstractScrollArea::keyPressEvent(e);
  }
  void mousePressEvent(QMouseEvent* e) override
  {
    QAbstractScrollArea::mousePressEvent(e);
    if (e->button() != Qt::LeftButton || !LaidOut()) return;
    const QPoint at = e->position().toPoint();
    if (at.x() < FHeadW || at.y() < kHeaderHeight) return;
    const double x = at.x() - FHeadW + horizontalScrollBar()->value();
    const double y =
        at.y() - kHeaderHeight + (at.y() < kHeaderHeight + FrozenHeight() ? 0 : verticalScrollBar()->value());
    if (x >= FColLeft.back() || y >= FRowTop.back()) return;
    MoveTo(ColAt(x), RowAt(y));
  }

private:
  static constexpr char kScrollBarStyle[] =
      "QScrollBar { background: #E6E6E6; }"
      "QScrollBar:vertical { width: 16px; } QScrollBar:horizontal { height: 16px; }"
      "QScrollBar::handle { background: #A2A2A2; border: 1px solid #8A8A8A; border-radius: 3px; margin: 1px; }"
      "QScrollBar::handle:vertical { min-height: 24px; } QScrollBar::handle:horizontal { min-width: 24px; }"
      "QScrollBar::handle:hover { background: #8C8C8C; } QScrollBar::handle:pressed { background: #707070; }";

  const grid::TSheet* Sheet() const
  {
    if (!FGrid || FGrid->Report().Workbook().SheetCount() == 0) return nullptr;
    return &FGrid->Report().Workbook().Sheet(0);
  }
  int LastRow() const { return int(FRowTop.size()) - 2; }
  int LastCol() const { return int(FColLeft.size()) - 2; }
  int DataWidth() const { return std::max(0, viewport()->width() - FHeadW); }
  int DataHeight() const { return std::max(0, viewport()->height() - kHeaderHeight); }
  // The frozen rows with the line under the last of them, which parts them
  // from the body.
  double FrozenHeight() const { return FFrozen > 0 ? FRowTop[FFrozen + 1] + 1 : 0; }
  int BodyHeight() const { return std::max(0, DataHeight() - int(FrozenHeight())); }
  // The row or column at a sheet pixel (clamped to the sheet).
  int RowAt(double y) const
  {
    const int r = int(std::upper_bound(FRowTop.begin() + 1, FRowTop.end(), y) - FRowTop.begin()) - 1;
    return std::clamp(r, 1, std::max(1, LastRow()));
  }
  int ColAt(double x) const
  {
    const int c = int(std::upper_bound(FColLeft.begin() + 1, FColLeft.end(), x) - FColLeft.begin()) - 1;
    return std::clamp(c, 1, std::max(1, LastCol()));
  }
  int FirstBodyRow() const
  {
    return LastRow() >= 1 ? std::max(FFrozen + 1, RowAt(FrozenHeight() + verticalScrollBar()->value())) : 0;
  }

  // The layout fits the content (a change may have come since the last
  // paint); false without a sheet or when it cannot be laid out.
  bool LaidOut()
  {
    try {
      EnsureLayout();
    } catch (const Exception&) {
      return false;  // the paint shows the error
    }
    return Sheet() != nullptr;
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
    if (FSerial != serial) FCurAtHome = true;  // another table: the current cell starts again
    FSerial = serial;
    FRowTop.assign(sheet->RowCount() + 1, 0);
    for (int r = 1; r < sheet->RowCount(); ++r) FRowTop[r + 1] = FRowTop[r] + sheet->RowHeight(r);
    FColLeft.assign(sheet->ColCount() + 1, 0);
    for (int c = 1; c < sheet->ColCount(); ++c) FColLeft[c + 1] = FColLeft[c] + sheet->ColWidth(c);
    const int digits = QString::number(std::max(1, sheet->RowCount() - 1)).size();
    FHeadW = std::max(36, fontMetrics().horizontalAdvance(QString(digits, u'0')) + 12);
    FitFrozen();
    // Until the user moves it, it follows the table as it fills.
    if (FCurAtHome || FCurRow > LastRow() || FCurCol > LastCol()) Home(false);
  }

  // The rows through the template's last header row stay in view while the
  // body keeps at least half of it.
  void FitFrozen()
  {
    const grid::TSheet* sheet = Sheet();
    const int last = sheet ? sheet->HeaderLast() : 0;
    FFrozen = last >= 1 && last <= LastRow() && 2 * FRowTop[last + 1] <= DataHeight() ? last : 0;
  }

  void Relayout()
  {
    if (!FGrid) return;
    try {
      EnsureLayout();
    } catch (const Exception&) {
      return;  // the paint shows the error
    }
    FitFrozen();
    if (FCurAtHome) Home(false);
    const int dataW = DataWidth(), dataH = DataHeight();
    const int totalW = FColLeft.empty() ? 0 : int(std::ceil(FColLeft.back())) + 1;
    const int totalH = FRowTop.empty() ? 0 : int(std::ceil(FRowTop.back())) + 1;
    horizontalScrollBar()->setRange(0, std::max(0, totalW - dataW));
    horizontalScrollBar()->setPageStep(std::max(1, dataW));
    // The frozen rows take their part of the view and of the sheet alike.
    verticalScrollBar()->setRange(0, std::max(0, totalH - dataH));
    verticalScrollBar()->setPageStep(std::max(1, BodyHeight()));
    viewport()->update();
    Describe();
  }

  // ---- the current cell ----

  // The range the current cell covers: its merge, or itself.
  void Span(int col, int row, int& c1, int& r1, int& c2, int& r2) const
  {
    c1 = c2 = col;
    r1 = r2 = row;
    if (const grid::TMerge* m = Sheet()->MergeOf(col, row)) {
      c1 = m->Col1;
      r1 = m->Row1;
      c2 = m->Col2;
      r2 = m->Row2;
    }
  }

  QRect CurrentRect() const
  {
    if (FCurRow < 1 || FCurRow > LastRow() || FCurCol < 1 || FCurCol > LastCol()) return {};
    int c1, r1, c2, r2;
    Span(FCurCol, FCurRow, c1, r1, c2, r2);
    const double top = FRowTop[r1] - (r1 > FFrozen ? verticalScrollBar()->value() : 0);
    return QRectF(FHeadW + FColLeft[c1] - horizontalScrollBar()->value(), kHeaderHeight + top,
                  FColLeft[c2 + 1] - FColLeft[c1], FRowTop[r2 + 1] - FRowTop[r1])
        .toAlignedRect();
  }

  // Makes (col,row) current (a merge's first cell when merged) and brings it
  // into view.
  void MoveTo(int col, int row)
  {
    int c1, r1, c2, r2;
    Span(std::clamp(col, 1, LastCol()), std::clamp(row, 1, LastRow()), c1, r1, c2, r2);
    FCurCol = c1;
    FCurRow = r1;
    FCurAtHome = false;
    // Across: the cell's left edge, and its right one (with the border line
    // drawn on it) if the view is wide enough.
    QScrollBar* h = horizontalScrollBar();
    const int left = int(FColLeft[c1]), right = int(std::ceil(FColLeft[c2 + 1])) + 1;
    if (left < h->value() || right - left > DataWidth()) h->setValue(left);
    else if (right > h->value() + DataWidth()) h->setValue(right - DataWidth());
    // Down: only body rows scroll.
    if (r1 > FFrozen) {
      QScrollBar* v = verticalScrollBar();
      const int top = int(FRowTop[r1] - FrozenHeight());
      const int bottom = int(std::ceil(FRowTop[r2 + 1] - FrozenHeight())) + 1;
      if (top < v->value() || bottom - top > BodyHeight()) v->setValue(top);
      else if (bottom > v->value() + BodyHeight()) v->setValue(bottom - BodyHeight());
    }
    viewport()->update();
    Describe();
  }

  // The first or last column or row from FROM on in direction STEP that is
  // not hidden (zero wide or high); FROM itself when there is none.
  int Shown(int from, int step, bool columns) const
  {
    const grid::TSheet* sheet = Sheet();
    const int last = columns ? LastCol() : LastRow();
    for (int i = from; i >= 1 && i <= last; i += step)
      if ((columns ? sheet->ColWidth(i) : sheet->RowHeight(i)) > 0) return i;
    return std::clamp(from - step, 1, last);
  }

  // The first cell below the frozen rows (of the sheet when none are frozen).
  void Home(bool move)
  {
    if (LastRow() < 1 || LastCol() < 1) {
      FCurCol = FCurRow = 0;  // an empty sheet has no cell
      return;
    }
    const int col = Shown(1, 1, true), row = Shown(FFrozen + 1 <= LastRow() ? FFrozen + 1 : 1, 1, false);
    if (move) {
      MoveTo(col, row);
    } else {
      FCurCol = col;
      FCurRow = row;
    }
  }

  bool MoveByKey(int key, bool ctrl)
  {
    if (LastRow() < 1 || LastCol() < 1) return false;
    int c1, r1, c2, r2;
    Span(FCurCol, FCurRow, c1, r1, c2, r2);
    switch (key) {
      case Qt::Key_Left: MoveTo(Shown(c1 - 1, -1, true), FCurRow); return true;
      case Qt::Key_Right: MoveTo(Shown(c2 + 1, 1, true), FCurRow); return true;
      case Qt::Key_Up: MoveTo(FCurCol, Shown(r1 - 1, -1, false)); return true;
      case Qt::Key_Down: MoveTo(FCurCol, Shown(r2 + 1, 1, false)); return true;
      case Qt::Key_Home:
        if (ctrl) Home(true);
        else MoveTo(Shown(1, 1, true), FCurRow);
        return true;
      case Qt::Key_End:
        if (ctrl) MoveTo(Shown(LastCol(), -1, true), Shown(LastRow(), -1, false));
        else MoveTo(Shown(LastCol(), -1, true), FCurRow);
        return true;
      case Qt::Key_PageDown:
      case Qt::Key_PageUp: {
        // A page of the body on, the current cell where it stood in view.
        const int page = key == Qt::Key_PageDown ? BodyHeight() : -BodyHeight();
        const int row = std::max(RowAt(FRowTop[std::max(r1, FFrozen + 1)] + page), std::min(FFrozen + 1, LastRow()));
        verticalScrollBar()->setValue(verticalScrollBar()->value() + page);
        MoveTo(FCurCol, Shown(row, key == Qt::Key_PageDown ? -1 : 1, false));
        return true;
      }
      default: return false;
    }
  }

  // What a screen reader says of the view: the current cell and its text,
  // the rows in view.
  void Describe()
  {
    const grid::TSheet* sheet = Sheet();
    if (!sheet || FCurRow < 1 || LastRow() < 1) return;
    QString text = QStringLiteral("当前单元格 %1%2").arg(ColumnName(FCurCol)).arg(FCurRow);
    if (const grid::TCell* cell = sheet->FindCell(FCurCol, FCurRow); cell && cell->Kind != grid::TCellKind::Empty)
      text += QStringLiteral("：") + Text(sheet->Book().DisplayText(*cell));
    const int last = RowAt(FrozenHeight() + verticalScrollBar()->value() + std::max(0, BodyHeight() - 1));
    text += QStringLiteral("；显示第 %1 至 %2 行").arg(FirstBodyRow()).arg(last);
    if (FFrozen > 0) text += QStringLiteral("，第 1 至 %1 行固定").arg(FFrozen);
    if (text != accessibleDescription()) setAccessibleDescription(text);
    if (accessibleName() != Text(sheet->Name())) setAccessibleName(Text(sheet->Name()));
  }

  // ---- painting ----

  // Sheet rows first..last, clipped to AREA, the sheet moved up by SHIFT
  // pixels (the body's scroll; 0 for the frozen rows).
  void PaintBand(QPainter& p, const grid::TSheet& sheet, const QRect& area, int first, int last, double shift)
  {
    if (last < first || area.isEmpty()) return;
    // A merge cut by the band's edge paints from its own first row, so its
    // text stands where the printer puts it.
    int paintFirst = first, paintLast = last;
    for (const grid::TMerge& m : sheet.Merges()) {
      if (!m.Live) continue;
      if (m.Row1 < paintFirst && m.Row2 >= paintFirst) paintFirst = m.Row1;
      if (m.Row2 > paintLast && m.Row1 <= paintLast) paintLast = m.Row2;
    }
    p.save();
    p.setClipRect(area);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // The half pixel keeps one-pixel lines crisp, as in the engine's images.
    p.translate(FHeadW - horizontalScrollBar()->value() + 0.5, kHeaderHeight - shift + 0.5);
    grid::PaintRows(p, sheet, paintFirst, paintLast, FRowTop[paintFirst], viewport()->logicalDpiY());
    p.restore();
  }

  void PaintSheet(QPainter& p)
  {
    const grid::TSheet* sheet = Sheet();
    if (!sheet) return;
    const int hx = horizontalScrollBar()->value(), vy = verticalScrollBar()->value();
    const int frozenH = int(FrozenHeight());
    const QRect data(FHeadW, kHeaderHeight, DataWidth(), DataHeight());
    const QRect band(FHeadW, kHeaderHeight, DataWidth(), std::min(frozenH, DataHeight()));
    const QRect body = data.adjusted(0, frozenH, 0, 0);
    const int lastRow = LastRow(), lastCol = LastCol();

    // Rows of the body that meet its area, and the columns in view.
    int first = 1, last = 0;
    if (lastRow > FFrozen) {
      first = FirstBodyRow();
      last = std::max(first, RowAt(frozenH + vy + std::max(0, BodyHeight() - 1)));
    }
    int c1 = 1, c2 = 0;
    if (lastCol >= 1) {
      c1 = ColAt(hx);
      c2 = std::max(c1, ColAt(hx + std::max(0, DataWidth() - 1)));
    }
    PaintBand(p, *sheet, band, 1, FFrozen, 0);
    PaintBand(p, *sheet, body, first, last, vy);

    // The current cell: a frame in the selection colour (grey while another
    // control has the focus), in the part of the view its row belongs to.
    const QRect current = CurrentRect();
    if (!current.isEmpty()) {
      p.save();
      p.setClipRect(FCurRow <= FFrozen ? band : body);
      p.setPen(QPen(hasFocus() ? palette().color(QPalette::Highlight) : kCurrentIdle, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(current).adjusted(1, 1, -1, -1));
      p.restore();
    }
    int cc1 = 0, cr1 = 0, cc2 = -1, cr2 = -1;
    if (!current.isEmpty()) Span(FCurCol, FCurRow, cc1, cr1, cc2, cr2);

    // Header row: column letters; header column: row numbers; the current
    // cell's own darker.
    p.setFont(font());
    auto headerCell = [&](const QRectF& cell, const QString& text, bool lit) {
      p.fillRect(cell, lit ? kHeaderLit : kHeaderFace);
      p.setPen(kHeaderLine);
      p.drawRect(cell.adjusted(0, 0, -1, -1));
      p.setPen(palette().color(QPalette::WindowText));
      p.drawText(cell, Qt::AlignCenter, text);
    };
    p.save();
    p.setClipRect(QRect(FHeadW, 0, data.width(), kHeaderHeight));
    for (int c = c1; c <= c2 && lastCol >= 1; ++c)
      headerCell(QRectF(FHeadW + FColLeft[c] - hx, 0, sheet->ColWidth(c), kHeaderHeight), ColumnName(c),
                 c >= cc1 && c <= cc2);
    p.restore();
    auto rowNumbers = [&](const QRect& area, int from, int to, int shift) {
      p.save();
      p.setClipRect(QRect(0, area.top(), FHeadW, area.height()));
      for (int r = from; r <= to && lastRow >= 1; ++r)
        if (sheet->RowHeight(r) > 0)
          headerCell(QRectF(0, kHeaderHeight + FRowTop[r] - shift, FHeadW, sheet->RowHeight(r)), QString::number(r),
                     r >= cr1 && r <= cr2);
      p.restore();
    };
    rowNumbers(band, 1, FFrozen, 0);
    rowNumbers(body, first, last, vy);
    p.fillRect(QRect(0, 0, FHeadW, kHeaderHeight), kHeaderFace);
    p.setPen(kHeaderLine);
    p.drawRect(QRect(0, 0, FHeadW - 1, kHeaderHeight - 1));
  }

  TCustomGrid* FGrid;
  std::vector<double> FRowTop, FColLeft;  // index r/c; [1] is 0
  uint64_t FVersion = ~uint64_t(0), FSerial = 0;
  int FHeadW = 36;
  int FFrozen = 0;               // rows 1..FFrozen stay in view
  int FCurCol = 0, FCurRow = 0;  // the current cell; 0 until a table is laid out
  bool FCurAtHome = true;        // not moved since the table came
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

bool QtGridViewState(const TCustomGrid* grid, TGridViewState& state)
{
  auto* view = dynamic_cast<qtr::TGridView*>(QtNativeWidget(grid));
  return view && view->State(state);
}
