#include "platform/qt/QtGridView.h"

#include "platform/forms/Forms.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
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
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) { SnapToRow(v); });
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
    s.FrozenCols = FFrozenCols;
    s.FrozenWidth = int(FrozenWidth());
    if (FCurRow >= 1) Selection(s.SelCol1, s.SelRow1, s.SelCol2, s.SelRow2);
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
    if (LaidOut() && e->matches(QKeySequence::Copy)) {
      Copy();
      return;
    }
    if (LaidOut() && e->matches(QKeySequence::SelectAll)) {
      SelectAll();
      return;
    }
    if (!LaidOut() || !MoveByKey(e->key(), e->modifiers() & Qt::ControlModifier, e->modifiers() & Qt::ShiftModifier))
      QAbstractScrollArea::keyPressEvent(e);
  }
  void mousePressEvent(QMouseEvent* e) override
  {
    QAbstractScrollArea::mousePressEvent(e);
    if (e->button() != Qt::LeftButton || !LaidOut()) return;
    int col, row;
    if (!CellAt(e->position().toPoint(), col, row)) return;
    MoveTo(col, row, e->modifiers() & Qt::ShiftModifier);
    FDragging = true;
  }
  void mouseMoveEvent(QMouseEvent* e) override
  {
    QAbstractScrollArea::mouseMoveEvent(e);
    if (!FDragging || !(e->buttons() & Qt::LeftButton) || !LaidOut()) return;
    // Dragged past the edge, the cell at the edge: the view scrolls on.
    const QPoint at(
        std::clamp(int(e->position().x()), FHeadW, std::max(FHeadW, viewport()->width() - 1)),
        std::clamp(int(e->position().y()), kHeaderHeight, std::max(kHeaderHeight, viewport()->height() - 1)));
    int col, row;
    if (CellAt(at, col, row) && (col != FCurCol || row != FCurRow)) MoveTo(col, row, true);
  }
  void mouseReleaseEvent(QMouseEvent* e) override
  {
    QAbstractScrollArea::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton) FDragging = false;
  }
  void contextMenuEvent(QContextMenuEvent* e) override
  {
    if (!LaidOut() || LastRow() < 1) return;
    // A click outside the selection selects the cell under it first.
    int col, row;
    if (e->reason() == QContextMenuEvent::Mouse && CellAt(e->pos(), col, row)) {
      int c1, r1, c2, r2;
      Selection(c1, r1, c2, r2);
      if (col < c1 || col > c2 || row < r1 || row > r2) MoveTo(col, row);
    }
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("复制(&C)"), this, [this] { Copy(); });
    copy->setShortcut(QKeySequence::Copy);
    QAction* all = menu.addAction(QStringLiteral("全选(&A)"), this, [this] { SelectAll(); });
    all->setShortcut(QKeySequence::SelectAll);
    menu.exec(e->globalPos());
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
  // The frozen label columns with the line right of the last of them.
  double FrozenWidth() const { return FFrozenCols > 0 ? FColLeft[FFrozenCols + 1] + 1 : 0; }
  int BodyWidth() const { return std::max(0, DataWidth() - int(FrozenWidth())); }
  // The cell at a viewport point, false outside the sheet.
  bool CellAt(QPoint at, int& col, int& row) const
  {
    if (at.x() < FHeadW || at.y() < kHeaderHeight || FColLeft.size() < 2 || FRowTop.size() < 2) return false;
    const double x = at.x() - FHeadW + (at.x() < FHeadW + FrozenWidth() ? 0 : horizontalScrollBar()->value());
    const double y =
        at.y() - kHeaderHeight + (at.y() < kHeaderHeight + FrozenHeight() ? 0 : verticalScrollBar()->value());
    if (x >= FColLeft.back() || y >= FRowTop.back()) return false;
    col = ColAt(x);
    row = RowAt(y);
    return true;
  }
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
  // The scroll value at which body row ROW stands right under the frozen rows.
  int BodyOffset(int row) const { return int(std::lround(FRowTop[row] - FRowTop[FFrozen + 1])); }

  // The body scrolls by whole rows: the row under the frozen band is never
  // cut in half. A value between two rows goes on to the next one in the
  // direction it moved.
  void SnapToRow(int v)
  {
    if (FSnapping || LastRow() <= FFrozen) {
      FLastScrollY = v;
      return;
    }
    int row = RowAt(FRowTop[FFrozen + 1] + v);
    row = std::max(row, FFrozen + 1);
    int snapped = BodyOffset(row);
    if (snapped != v && v > FLastScrollY && row < LastRow()) snapped = BodyOffset(row + 1);
    snapped = std::min(snapped, verticalScrollBar()->maximum());
    FLastScrollY = snapped;
    if (snapped == v) return;
    FSnapping = true;
    verticalScrollBar()->setValue(snapped);
    FSnapping = false;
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
    // The label columns (序号, 单位编码, 单位名称): the leading columns whose
    // heading is one column over several heading rows; they stay in view
    // while the amounts scroll, as long as they take at most half of it.
    int cols = 0;
    const int first = sheet ? sheet->HeaderFirst() : 0;
    if (FFrozen > 0 && first >= 1)
      for (int c = 1; c <= LastCol(); ++c) {
        const grid::TMerge* m = sheet->MergeOf(c, first);
        if (!m || m->Col1 != c || m->Col2 != c || m->Row2 <= m->Row1) break;
        cols = c;
      }
    FFrozenCols = cols > 0 && 2 * FColLeft[cols + 1] <= DataWidth() ? cols : 0;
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
    // The frozen rows take their part of the view and of the sheet alike;
    // at the end, too, a whole row stands under them.
    int maxY = std::max(0, totalH - dataH);
    if (maxY > 0 && LastRow() > FFrozen) {
      const int row = RowAt(FRowTop[FFrozen + 1] + maxY);
      if (BodyOffset(row) < maxY && row < LastRow()) maxY = BodyOffset(row + 1);
      else maxY = std::max(maxY, BodyOffset(row));
    }
    verticalScrollBar()->setRange(0, maxY);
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
    return RangeRect(c1, r1, c2, r2);
  }

  // Where the range is drawn: a frozen row's or column's part does not scroll.
  QRect RangeRect(int c1, int r1, int c2, int r2) const
  {
    const double top = FRowTop[r1] - (r1 > FFrozen ? verticalScrollBar()->value() : 0);
    const double left = FColLeft[c1] - (c1 > FFrozenCols ? horizontalScrollBar()->value() : 0);
    return QRectF(FHeadW + left, kHeaderHeight + top, FColLeft[c2 + 1] - FColLeft[c1], FRowTop[r2 + 1] - FRowTop[r1])
        .toAlignedRect();
  }

  // The selected range: from the anchor's cell to the current one, grown
  // until no merge sticks out of it.
  void Selection(int& c1, int& r1, int& c2, int& r2) const
  {
    int a1, b1, a2, b2, d1, e1, d2, e2;
    Span(FCurCol, FCurRow, a1, b1, a2, b2);
    Span(std::clamp(FAnchorCol, 1, LastCol()), std::clamp(FAnchorRow, 1, LastRow()), d1, e1, d2, e2);
    c1 = std::min(a1, d1);
    r1 = std::min(b1, e1);
    c2 = std::max(a2, d2);
    r2 = std::max(b2, e2);
    if (c1 == c2 && r1 == r2) return;
    for (bool grown = true; grown;) {
      grown = false;
      for (const grid::TMerge& m : Sheet()->Merges()) {
        if (!m.Live || m.Col2 < c1 || m.Col1 > c2 || m.Row2 < r1 || m.Row1 > r2) continue;
        if (m.Col1 < c1 || m.Row1 < r1 || m.Col2 > c2 || m.Row2 > r2) {
          c1 = std::min(c1, m.Col1);
          r1 = std::min(r1, m.Row1);
          c2 = std::max(c2, m.Col2);
          r2 = std::max(r2, m.Row2);
          grown = true;
        }
      }
    }
  }

  void SelectAll()
  {
    if (LastRow() < 1 || LastCol() < 1) return;
    FAnchorCol = 1;
    FAnchorRow = 1;
    MoveTo(LastCol(), LastRow(), true);
  }

  // The selection as a spreadsheet pastes it: one line per row, cells apart
  // by tabs, amounts as plain numbers; hidden rows and columns left out.
  void Copy()
  {
    const grid::TSheet* sheet = Sheet();
    if (!sheet || LastRow() < 1 || LastCol() < 1) return;
    int c1, r1, c2, r2;
    Selection(c1, r1, c2, r2);
    QString out;
    for (int r = r1; r <= r2; ++r) {
      if (sheet->RowHeight(r) <= 0) continue;
      bool first = true;
      for (int c = c1; c <= c2; ++c) {
        if (sheet->ColWidth(c) <= 0) continue;
        if (!first) out += QLatin1Char('\t');
        first = false;
        out += CopyText(*sheet, c, r);
      }
      out += QLatin1Char('\n');
    }
    QGuiApplication::clipboard()->setText(out);
  }

  static QString CopyText(const grid::TSheet& sheet, int col, int row)
  {
    const grid::TCell* cell = sheet.FindCell(col, row);
    if (!cell || cell->Kind == grid::TCellKind::Empty) return {};
    // A merge's value is its first cell's; the others stay empty.
    if (const grid::TMerge* m = sheet.MergeOf(col, row); m && (m->Col1 != col || m->Row1 != row)) return {};
    if (cell->Kind == grid::TCellKind::Number) return QString::number(cell->Number, 'g', 15);
    QString text = Text(sheet.Book().DisplayText(*cell));
    // An amount written as text ("2,435.32", as the window shows them) goes
    // as the number, without the separators a spreadsheet may read as text.
    static const QRegularExpression amount(QStringLiteral("^-?\\d{1,3}(,\\d{3})+(\\.\\d+)?$|^-?\\d+\\.\\d+$"));
    if (amount.match(text).hasMatch()) return text.remove(QLatin1Char(','));
    // A text that holds a tab, a line break or a quote goes in quotes.
    if (text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('"')))
      text = QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return text;
  }

  // Makes (col,row) current (a merge's first cell when merged) and brings it
  // into view.
  void MoveTo(int col, int row, bool extend = false)
  {
    int c1, r1, c2, r2;
    Span(std::clamp(col, 1, LastCol()), std::clamp(row, 1, LastRow()), c1, r1, c2, r2);
    FCurCol = c1;
    FCurRow = r1;
    if (!extend) {
      FAnchorCol = c1;
      FAnchorRow = r1;
    }
    FCurAtHome = false;
    // Across: the cell's left edge, and its right one (with the border line
    // drawn on it) if the view is wide enough; only body columns scroll.
    if (c1 > FFrozenCols) {
      QScrollBar* h = horizontalScrollBar();
      const int left = int(FColLeft[c1] - FrozenWidth()), right = int(std::ceil(FColLeft[c2 + 1] - FrozenWidth())) + 1;
      if (left < h->value() || right - left > BodyWidth()) h->setValue(left);
      else if (right > h->value() + BodyWidth()) h->setValue(right - BodyWidth());
    }
    // Down: only body rows scroll; a row at the top stands right under the
    // frozen ones, its top line on theirs.
    if (r1 > FFrozen) {
      QScrollBar* v = verticalScrollBar();
      const int top = BodyOffset(r1);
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
      FCurCol = FAnchorCol = col;
      FCurRow = FAnchorRow = row;
    }
  }

  // Shift moves the current cell and keeps the anchor: the range between is selected.
  bool MoveByKey(int key, bool ctrl, bool shift)
  {
    if (LastRow() < 1 || LastCol() < 1) return false;
    int c1, r1, c2, r2;
    Span(FCurCol, FCurRow, c1, r1, c2, r2);
    switch (key) {
      case Qt::Key_Left: MoveTo(Shown(c1 - 1, -1, true), FCurRow, shift); return true;
      case Qt::Key_Right: MoveTo(Shown(c2 + 1, 1, true), FCurRow, shift); return true;
      case Qt::Key_Up: MoveTo(FCurCol, Shown(r1 - 1, -1, false), shift); return true;
      case Qt::Key_Down: MoveTo(FCurCol, Shown(r2 + 1, 1, false), shift); return true;
      case Qt::Key_Home:
        if (ctrl && !shift) Home(true);
        else if (ctrl) MoveTo(Shown(1, 1, true), Shown(FFrozen + 1 <= LastRow() ? FFrozen + 1 : 1, 1, false), true);
        else MoveTo(Shown(1, 1, true), FCurRow, shift);
        // Back at the left, the amounts too (a frozen first column scrolls nothing itself).
        horizontalScrollBar()->setValue(0);
        return true;
      case Qt::Key_End:
        if (ctrl) MoveTo(Shown(LastCol(), -1, true), Shown(LastRow(), -1, false), shift);
        else MoveTo(Shown(LastCol(), -1, true), FCurRow, shift);
        return true;
      case Qt::Key_PageDown:
      case Qt::Key_PageUp: {
        // A page of the body on, the current cell where it stood in view.
        const int page = key == Qt::Key_PageDown ? BodyHeight() : -BodyHeight();
        const int row = std::max(RowAt(FRowTop[std::max(r1, FFrozen + 1)] + page), std::min(FFrozen + 1, LastRow()));
        verticalScrollBar()->setValue(verticalScrollBar()->value() + page);
        MoveTo(FCurCol, Shown(row, key == Qt::Key_PageDown ? -1 : 1, false), shift);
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
  // pixels (the body's scroll; 0 for the frozen rows) and left by SHIFTX.
  void PaintBand(QPainter& p, const grid::TSheet& sheet, const QRect& area, int first, int last, double shift,
                 int shiftX)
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
    p.translate(FHeadW - shiftX + 0.5, kHeaderHeight - shift + 0.5);
    grid::PaintRows(p, sheet, paintFirst, paintLast, FRowTop[paintFirst], viewport()->logicalDpiY());
    p.restore();
  }

  void PaintSheet(QPainter& p)
  {
    const grid::TSheet* sheet = Sheet();
    if (!sheet) return;
    const int hx = horizontalScrollBar()->value(), vy = verticalScrollBar()->value();
    const int frozenH = int(FrozenHeight()), frozenW = std::min(int(FrozenWidth()), DataWidth());
    const QRect data(FHeadW, kHeaderHeight, DataWidth(), DataHeight());
    const QRect band(FHeadW, kHeaderHeight, DataWidth(), std::min(frozenH, DataHeight()));
    const QRect body = data.adjusted(0, frozenH, 0, 0);
    // The frozen label columns' part of each, and the part that scrolls across.
    auto labels = [&](const QRect& r) { return QRect(r.left(), r.top(), frozenW, r.height()); };
    auto amounts = [&](const QRect& r) { return r.adjusted(frozenW, 0, 0, 0); };
    const int lastRow = LastRow(), lastCol = LastCol();

    // Rows of the body that meet its area, and the columns in view.
    int first = 1, last = 0;
    if (lastRow > FFrozen) {
      first = FirstBodyRow();
      last = std::max(first, RowAt(frozenH + vy + std::max(0, BodyHeight() - 1)));
    }
    int c1 = 1, c2 = 0;
    if (lastCol >= 1) {
      c1 = std::max(ColAt(FrozenWidth() + hx), FFrozenCols + 1);
      c2 = std::max(c1, ColAt(FrozenWidth() + hx + std::max(0, BodyWidth() - 1)));
    }
    PaintBand(p, *sheet, amounts(band), 1, FFrozen, 0, hx);
    PaintBand(p, *sheet, amounts(body), first, last, vy, hx);
    // The label columns' own right border parts them from the amounts.
    if (frozenW > 0) {
      PaintBand(p, *sheet, labels(band), 1, FFrozen, 0, 0);
      PaintBand(p, *sheet, labels(body), first, last, vy, 0);
    }

    // The selected range, tinted, in each part of the view it reaches.
    int s1, t1, s2, t2;
    Selection(s1, t1, s2, t2);
    if (s1 != s2 || t1 != t2) {
      QColor tint = palette().color(QPalette::Highlight);
      tint.setAlpha(hasFocus() ? 60 : 35);
      auto tintPart = [&](int a1, int b1, int a2, int b2, const QRect& clip) {
        if (a1 > a2 || b1 > b2) return;
        p.save();
        p.setClipRect(clip);
        p.fillRect(RangeRect(a1, b1, a2, b2), tint);
        p.restore();
      };
      for (bool frozenRows : {true, false})
        for (bool frozenCols : {true, false}) {
          const int b1 = frozenRows ? t1 : std::max(t1, FFrozen + 1), b2 = frozenRows ? std::min(t2, FFrozen) : t2;
          const int a1 = frozenCols ? s1 : std::max(s1, FFrozenCols + 1),
                    a2 = frozenCols ? std::min(s2, FFrozenCols) : s2;
          const QRect rows = frozenRows ? band : body;
          tintPart(a1, b1, a2, b2, frozenCols ? labels(rows) : amounts(rows));
        }
    }

    // The current cell: a frame in the selection colour (grey while another
    // control has the focus), in the part of the view its row belongs to.
    const QRect current = CurrentRect();
    if (!current.isEmpty()) {
      p.save();
      const QRect rows = FCurRow <= FFrozen ? band : body;
      p.setClipRect(FCurCol <= FFrozenCols ? labels(rows) : amounts(rows));
      p.setPen(QPen(hasFocus() ? palette().color(QPalette::Highlight) : kCurrentIdle, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(current).adjusted(1, 1, -1, -1));
      p.restore();
    }
    int cc1 = 0, cr1 = 0, cc2 = -1, cr2 = -1;
    if (!current.isEmpty()) Selection(cc1, cr1, cc2, cr2);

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
    p.setClipRect(QRect(FHeadW + frozenW, 0, data.width() - frozenW, kHeaderHeight));
    for (int c = c1; c <= c2 && lastCol >= 1; ++c)
      headerCell(QRectF(FHeadW + FColLeft[c] - hx, 0, sheet->ColWidth(c), kHeaderHeight), ColumnName(c),
                 c >= cc1 && c <= cc2);
    p.setClipRect(QRect(FHeadW, 0, frozenW, kHeaderHeight));
    for (int c = 1; c <= FFrozenCols; ++c)
      headerCell(QRectF(FHeadW + FColLeft[c], 0, sheet->ColWidth(c), kHeaderHeight), ColumnName(c),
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
  int FFrozen = 0;                     // rows 1..FFrozen stay in view
  int FFrozenCols = 0;                 // columns 1..FFrozenCols stay in view
  int FCurCol = 0, FCurRow = 0;        // the current cell; 0 until a table is laid out
  int FAnchorCol = 0, FAnchorRow = 0;  // where the selection started; the current cell is its other corner
  bool FCurAtHome = true;              // not moved since the table came
  bool FRelayoutPosted = false;
  bool FDragging = false;
  bool FSnapping = false;
  int FLastScrollY = 0;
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
