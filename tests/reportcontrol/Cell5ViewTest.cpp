// The grid on screen (offscreen platform): the view shows exactly what the
// engine's painter draws, scrolls, repaints after a change, renders CJK text
// with real glyphs; ShowPreview opens the modal preview.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QRawFont>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include "Cell5TestSupport.h"
#include "platform/gridpaint/FontMeasure.h"
#include "platform/gridpaint/SheetPainter.h"

namespace {

using namespace cell5test;

class Cell5ViewTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    form = Create<TForm>(nullptr);
    form->SetBounds(10, 10, 640, 420);
    cell = Create<TCell5>(form);
    cell->SetParent(form);
    cell->SetAlign(alClient);
    gridtest::FillSummaryLike(cell->Report(), 60, false);
    cell->ContentChanged();
    form->Show();
    view = dynamic_cast<QAbstractScrollArea*>(QtNativeWidget(cell));
    ASSERT_NE(view, nullptr) << "the grid is not realised as a scroll view";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    Drain();
  }
  void TearDown() override
  {
    TObject::Free(form);
    Drain();
  }
  const grid::TSheet& Sheet() { return cell->Report().Workbook().Sheet(0); }

  TGridViewState State()
  {
    TGridViewState s;
    EXPECT_TRUE(QtGridViewState(cell, s));
    return s;
  }

  // The data area of the view and, from the engine's own image of the whole
  // sheet, the part that the scroll position says should show there: the
  // frozen rows at the top, the body below them, each with the frozen label
  // columns at the left and the amounts scrolled beside them; the current
  // cell's frame and the selection's tint left out.
  void Compare(const char* when)
  {
    SCOPED_TRACE(when);
    Drain();
    const TGridViewState st = State();
    QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage sheet = grid::RenderImage(Sheet());
    const QRect frame = QRect(st.CurrentLeft, st.CurrentTop, st.CurrentWidth, st.CurrentHeight).adjusted(-2, -2, 2, 2);
    const int fh = st.FrozenHeight, fw = st.FrozenWidth;
    const int w = std::min(shot.width() - st.HeaderWidth - fw, sheet.width() - st.ScrollX - fw);
    ASSERT_GT(w, 100);
    const int h = std::min(shot.height() - st.HeaderHeight - fh, sheet.height() - st.ScrollY - fh);
    ASSERT_GT(fh + h, 100);
    EXPECT_GT(InkPixels(shot.copy(st.HeaderWidth, st.HeaderHeight, fw + w, fh + h)), 500) << "no text or lines";
    struct TPart {
      const char* name;
      QRect screen;  // in the viewport
      QPoint from;   // its top left in the sheet's image
    } parts[] = {
        {"the frozen rows' labels", QRect(st.HeaderWidth, st.HeaderHeight, fw, fh), QPoint(0, 0)},
        {"the frozen rows", QRect(st.HeaderWidth + fw, st.HeaderHeight, w, fh), QPoint(st.ScrollX + fw, 0)},
        {"the body's labels", QRect(st.HeaderWidth, st.HeaderHeight + fh, fw, h), QPoint(0, st.ScrollY + fh)},
        {"the body", QRect(st.HeaderWidth + fw, st.HeaderHeight + fh, w, h), QPoint(st.ScrollX + fw, st.ScrollY + fh)},
    };
    for (const TPart& part : parts) {
      if (part.screen.width() <= 0 || part.screen.height() <= 0) continue;
      QImage onScreen = shot.copy(part.screen), expected = sheet.copy(QRect(part.from, part.screen.size()));
      const QRect hidden = (frame & part.screen).translated(-part.screen.topLeft());
      QPainter(&onScreen).fillRect(hidden, Qt::white);
      QPainter(&expected).fillRect(hidden, Qt::white);
      EXPECT_EQ(DiffPixels(onScreen, expected), 0) << part.name;
    }
  }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    QTest::keyClick(view, Qt::Key(key), modifiers);
    Drain();
  }

  TForm* form = nullptr;
  TCell5* cell = nullptr;
  QAbstractScrollArea* view = nullptr;
};

TEST_F(Cell5ViewTest, ShowsWhatThePainterDrawsAndScrolls)
{
  Compare("at the top");
  EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
  EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);
  // Into the middle of the table, then to its bottom right.
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
  view->horizontalScrollBar()->setValue(37);
  Compare("in the middle");
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
  Compare("at the end");
  // The keyboard scrolls too.
  view->verticalScrollBar()->setValue(0);
  view->setFocus();
  QTest::keyClick(view, Qt::Key_PageDown);
  EXPECT_GT(view->verticalScrollBar()->value(), 0);
  Compare("a page down");
}

TEST_F(Cell5ViewTest, TitleAndHeadingRowsStayWhileTheBodyScrolls)
{
  // The summary template's rows above its first data row: 1 to 7.
  ASSERT_EQ(Sheet().HeaderLast(), 7);
  TGridViewState top = State();
  EXPECT_EQ(top.FrozenRows, 7);
  EXPECT_EQ(top.FirstBodyRow, 8);
  const QRect band(top.HeaderWidth, top.HeaderHeight, view->viewport()->width() - top.HeaderWidth, top.FrozenHeight);
  const QImage before = view->viewport()->grab().toImage().copy(band);
  view->setFocus();
  Key(Qt::Key_End, Qt::ControlModifier);
  const TGridViewState bottom = State();
  EXPECT_EQ(bottom.ScrollY, view->verticalScrollBar()->maximum());
  EXPECT_GT(bottom.FirstBodyRow, 40);
  EXPECT_EQ(bottom.FrozenRows, 7);
  Compare("at the bottom");
  // Back at the left, the title and the headings are as they were.
  view->horizontalScrollBar()->setValue(0);
  Drain();
  EXPECT_EQ(DiffPixels(view->viewport()->grab().toImage().copy(band), before), 0);
  // A view too low for them and a body lets them scroll with the rest.
  form->SetBounds(10, 10, 640, 300);
  Drain();
  EXPECT_EQ(State().FrozenRows, 0);
  Compare("low");
}

TEST_F(Cell5ViewTest, SpreadsheetKeysMoveTheCurrentCellAndKeepItInView)
{
  view->setFocus();
  const int last = Sheet().RowCount() - 1;
  // From the first cell below the headings; a merged range is one cell.
  EXPECT_EQ(State().CurrentCol, 1);
  EXPECT_EQ(State().CurrentRow, 8);
  struct {
    int key;
    Qt::KeyboardModifiers mods;
    int col, row;
  } steps[] = {
      {Qt::Key_Right, {}, 2, 8},
      {Qt::Key_End, {}, 12, 8},
      {Qt::Key_Home, {}, 1, 8},
      {Qt::Key_Left, {}, 1, 8},
      {Qt::Key_Up, {}, 1, 7},
      {Qt::Key_Up, {}, 1, 3},     // 资金性质, rows 3 to 6
      {Qt::Key_Right, {}, 2, 3},  // 预算构成, columns 2 to 6
      {Qt::Key_Right, {}, 7, 3},
      {Qt::Key_Down, {}, 7, 4},  // 基本支出, columns 7 and 8
      {Qt::Key_Down, {}, 7, 5},  // 直接支付, rows 5 and 6
      {Qt::Key_Down, {}, 7, 7},
      {Qt::Key_Down, {}, 7, 8},
      {Qt::Key_End, Qt::ControlModifier, 1, last},  // the note, across the table
      {Qt::Key_Home, Qt::ControlModifier, 1, 8},
  };
  for (const auto& s : steps) {
    Key(s.key, s.mods);
    const TGridViewState st = State();
    EXPECT_EQ(st.CurrentCol, s.col) << QKeySequence(s.key | s.mods).toString().toStdString();
    EXPECT_EQ(st.CurrentRow, s.row) << QKeySequence(s.key | s.mods).toString().toStdString();
    // Always in view, below the frozen rows when it is a body cell (its top
    // line may be theirs, the line under them).
    const int top = st.HeaderHeight + (st.CurrentRow > st.FrozenRows ? st.FrozenHeight - 1 : 0);
    EXPECT_GE(st.CurrentTop, top) << QKeySequence(s.key | s.mods).toString().toStdString();
    EXPECT_LE(st.CurrentTop + st.CurrentHeight, view->viewport()->height());
    EXPECT_GE(st.CurrentLeft, st.HeaderWidth);
  }
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);
  // A page down and up again.
  Key(Qt::Key_PageDown);
  const TGridViewState down = State();
  EXPECT_GT(down.ScrollY, 0);
  EXPECT_GE(down.CurrentRow, down.FirstBodyRow);
  EXPECT_GT(down.CurrentRow, 8);
  EXPECT_GT(down.ScrollY, 0);
  EXPECT_LE(down.ScrollY, view->verticalScrollBar()->pageStep());
  EXPECT_EQ(down.CurrentRow, down.FirstBodyRow);  // where row 8 stood
  Key(Qt::Key_PageUp);
  EXPECT_EQ(State().CurrentRow, 8);
  EXPECT_EQ(State().ScrollY, 0);
  // A click makes the cell under the mouse current.
  const TGridViewState st = State();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    QPoint(st.HeaderWidth + int(Sheet().ColWidth(1)) + 5, st.HeaderHeight + st.FrozenHeight + 30));
  EXPECT_EQ(State().CurrentCol, 2);
  EXPECT_EQ(State().CurrentRow, 9);
  // And a screen reader hears where it is.
  Key(Qt::Key_End, Qt::ControlModifier);
  const TGridViewState end = State();
  const QString said = view->accessibleDescription();
  EXPECT_TRUE(said.startsWith(QStringLiteral("当前单元格 A%1：").arg(last))) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("显示第 %1 至 %2 行").arg(end.FirstBodyRow).arg(last)))
      << said.toStdString();
  EXPECT_TRUE(said.endsWith(QStringLiteral("第 1 至 7 行固定"))) << said.toStdString();
}

// Cell (col,row)'s place on screen, at its middle.
QPoint Middle(const TGridViewState& st, const grid::TSheet& sheet, int col, int row)
{
  int x = st.HeaderWidth, y = st.HeaderHeight;
  for (int c = 1; c < col; ++c) x += sheet.ColWidth(c);
  for (int r = 1; r < row; ++r) y += sheet.RowHeight(r);
  if (col > st.FrozenCols) x -= st.ScrollX;
  if (row > st.FrozenRows) y -= st.ScrollY;
  return QPoint(x + sheet.ColWidth(col) / 2, y + sheet.RowHeight(row) / 2);
}

std::vector<int> Range(const TGridViewState& st) { return {st.SelCol1, st.SelRow1, st.SelCol2, st.SelRow2}; }

TEST_F(Cell5ViewTest, ShiftOrTheMouseSelectsARangeThatCopiesAsCellsASpreadsheetPastes)
{
  view->setFocus();
  EXPECT_EQ(Range(State()), (std::vector<int>{1, 8, 1, 8}));
  // Row 8 is a total, 资金性质 in column 1; rows 9 on hold codes and amounts.
  Key(Qt::Key_Down);
  Key(Qt::Key_Right);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Range(State()), (std::vector<int>{2, 9, 6, 10}));
  EXPECT_EQ(State().CurrentCol, 6);
  Key(Qt::Key_C, Qt::ControlModifier);
  const QString copied = QGuiApplication::clipboard()->text();
  // Codes as they stand, amounts as plain numbers.
  const QStringList lines = copied.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3) << copied.toStdString();
  EXPECT_EQ(lines[2], "");
  const QString name1 = QString::fromUtf8("行政运行（一般公共服务）第1项"),
                name2 = QString::fromUtf8("行政运行（一般公共服务）第2项");
  EXPECT_EQ(lines[0], QStringLiteral("202\t02\t01\t") + name1 + QStringLiteral("\t1235.50"));
  EXPECT_EQ(lines[1], QStringLiteral("203\t03\t01\t") + name2 + QStringLiteral("\t1236.50"));
  // A move without Shift leaves one cell selected.
  Key(Qt::Key_Left);
  EXPECT_EQ(Range(State()), (std::vector<int>{5, 10, 5, 10}));

  // The mouse: pressed on one cell, dragged to another.
  TGridViewState st = State();
  const QPoint from = Middle(st, Sheet(), 6, 9), to = Middle(st, Sheet(), 8, 11);
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), view->viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &move);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
  Drain();
  EXPECT_EQ(Range(State()), (std::vector<int>{6, 9, 8, 11}));
  // Shift with a click reaches further from the same corner.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, Middle(State(), Sheet(), 7, 12));
  EXPECT_EQ(Range(State()), (std::vector<int>{6, 9, 7, 12}));
  // A range over a merge takes the whole merge: 资金性质 is rows 3 to 6.
  Key(Qt::Key_Home, Qt::ControlModifier);
  Key(Qt::Key_Up, Qt::ShiftModifier);
  Key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(Range(State()), (std::vector<int>{1, 3, 1, 8}));
}

TEST_F(Cell5ViewTest, ItsContextMenuCopiesTheSelection)
{
  view->setFocus();
  QGuiApplication::clipboard()->clear();
  QStringList offered;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions()) offered << a->text();
    for (QAction* a : menu->actions())
      if (a->text().startsWith(QString::fromUtf8("复制"))) {
        menu->hide();
        a->trigger();
      }
    menu->close();
  });
  const QPoint at = Middle(State(), Sheet(), 6, 9);
  QContextMenuEvent e(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
  QApplication::sendEvent(view->viewport(), &e);
  Drain();
  EXPECT_TRUE(offered.contains(QString::fromUtf8("复制(&C)"))) << offered.join('|').toStdString();
  // The cell under the mouse became the selection, and was copied.
  EXPECT_EQ(Range(State()), (std::vector<int>{6, 9, 6, 9}));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1235.50\n"));
}

TEST_F(Cell5ViewTest, TheRowUnderTheFrozenHeadingsIsNeverCutInHalf)
{
  QScrollBar* bar = view->verticalScrollBar();
  int tops = 0;
  for (int v : {1, 7, 19, 20, 33, bar->maximum() / 2, bar->maximum() - 3, bar->maximum()}) {
    bar->setValue(v);
    Drain();
    const TGridViewState st = State();
    // The first body row's top lies exactly where the body begins.
    int top = 0;
    for (int r = st.FrozenRows + 1; r < st.FirstBodyRow; ++r) top += Sheet().RowHeight(r);
    EXPECT_EQ(st.ScrollY, top) << "scrolled to " << v << ", row " << st.FirstBodyRow;
    tops += st.ScrollY > 0;
  }
  EXPECT_GE(tops, 5);
  // Scrolled on by the wheel's steps, downwards and back.
  bar->setValue(0);
  for (int i = 0; i < 6; ++i) bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  Drain();
  EXPECT_GT(State().FirstBodyRow, 8);
  const int down = State().FirstBodyRow;
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  Drain();
  EXPECT_LT(State().FirstBodyRow, down);
  Compare("after the steps");
}

TEST_F(Cell5ViewTest, TheLabelColumnsStayWhileTheAmountsScrollAcross)
{
  struct TCase {
    const char* tmpl;
    int labels;  // 资金性质; 序号, 单位编码, 单位名称
  } cases[] = {{gridtest::kSummaryTemplate, 1}, {gridtest::kStateDetailTemplate, 3}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.tmpl);
    if (c.labels == 3) {
      cell->LoadTemplate(gridtest::TemplatePath(c.tmpl), "");
      for (int i = 0; i < 40; ++i) cell->SetRowCount(cell->GetRowCount(0) + 1, 0);
      cell->SetCellText(3, 9, 0, "教育局");
      cell->SetCellText(15, 9, 0, "1,234.00");
    }
    Drain();
    EXPECT_EQ(State().FrozenCols, c.labels);
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    Compare("scrolled right");
    view->setFocus();
    // The keys reach the amounts past the labels, and a label cell stays in view.
    Key(Qt::Key_End);
    TGridViewState st = State();
    EXPECT_GE(st.CurrentLeft, st.HeaderWidth + st.FrozenWidth - 1);
    EXPECT_LE(st.CurrentLeft + st.CurrentWidth, view->viewport()->width());
    Key(Qt::Key_Home);
    st = State();
    EXPECT_EQ(st.CurrentLeft, st.HeaderWidth);
    EXPECT_EQ(st.ScrollX, 0);
  }
}

TEST_F(Cell5ViewTest, TheScrollBarsHandleStandsOutFromItsGroove)
{
  QScrollBar* bar = view->verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  Drain();
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = Qt::Vertical;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = option.sliderValue = bar->value();
  option.pageStep = bar->pageStep();
  option.singleStep = bar->singleStep();
  option.subControls = QStyle::SC_All;
  const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
  ASSERT_GT(handle.height(), 10);
  const QImage image = bar->grab().toImage();
  const int x = bar->width() / 2;
  // The groove below the handle's end and the handle's middle.
  const int groove = handle.bottom() + (bar->height() - 16 - handle.bottom()) / 2;
  const int shade = qGray(image.pixel(x, groove)) - qGray(image.pixel(x, handle.center().y()));
  EXPECT_GE(shade, 40) << "handle " << qGray(image.pixel(x, handle.center().y())) << ", groove "
                       << qGray(image.pixel(x, groove));
}

TEST_F(Cell5ViewTest, RepaintsAfterAChange)
{
  Compare("before");
  const int maxBefore = view->verticalScrollBar()->maximum();
  cell->SetCellText(5, 9, 0, "变更后的科目名称");
  cell->SetCellStyle(5, 10, 0, 2);
  Compare("after the cells changed");
  for (int i = 0; i < 5; ++i) cell->SetRowCount(cell->GetRowCount(0) + 1, 0);
  Drain();
  EXPECT_GT(view->verticalScrollBar()->maximum(), maxBefore);
  // A new template replaces everything the view shows.
  cell->LoadTemplate(gridtest::TemplatePath(gridtest::kStateDetailTemplate), "");
  Compare("after a new template");
}

TEST_F(Cell5ViewTest, ChineseTextHasRealGlyphs)
{
  // Two texts of the same width in cells of the same format: tofu boxes
  // would look alike, real glyphs do not.
  cell->SetCellText(5, 9, 0, "支付范围");
  cell->SetCellText(5, 10, 0, "划分建议");
  for (int r : {9, 10}) cell->SetRowHeight(1, 24, r, 0);
  Drain();
  const TGridViewState st = State();
  const int hw = st.HeaderWidth, hh = st.HeaderHeight;
  QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  double x = 0, y = 0;
  for (int c = 1; c < 5; ++c) x += Sheet().ColWidth(c);
  for (int r = 1; r < 9; ++r) y += Sheet().RowHeight(r);
  // Inside the cells, clear of their borders.
  QRect a(hw + int(x) + 2, hh + int(y) + 2, Sheet().ColWidth(5) - 4, 20);
  QImage first = shot.copy(a), second = shot.copy(a.translated(0, 24));
  EXPECT_GT(InkPixels(first), 40);
  EXPECT_GT(InkPixels(second), 40);
  EXPECT_GT(DiffPixels(first, second), 40);

  // And the font the painter uses has glyphs for them.
  const grid::TFontSpec& fontSpec = Sheet().Book().Font(Sheet().Book().Format(Sheet().Row(9).Cells[5].Format).Font);
  QTextLayout layout(QStringLiteral("支付范围划分建议"), grid::SheetFont(fontSpec, false));
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  int glyphs = 0;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    for (quint32 g : run.glyphIndexes()) EXPECT_NE(g, 0u) << run.rawFont().familyName().toStdString();
    glyphs += int(run.glyphIndexes().size());
  }
  EXPECT_EQ(glyphs, 8);
}

TEST_F(Cell5ViewTest, ReadonlyChangesNothingOnScreen)
{
  cell->SetWorkbookReadonly(true);
  Compare("read-only");
  cell->SetWorkbookReadonly(false);
  Compare("writable");
}

TEST(Cell5Preview, ShowPreviewOpensTheModalPreview)
{
  TCell5* cell = Create<TCell5>(nullptr);
  gridtest::FillSummaryLike(cell->Report(), 60, false);
  int pages = -1;
  QString title;
  // Runs once the dialog's own loop serves events.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    title = dialog->windowTitle();
    if (auto* preview = dialog->findChild<QPrintPreviewWidget*>()) {
      preview->updatePreview();
      pages = preview->pageCount();
    }
    dialog->reject();
  });
  cell->SetPageNumbering("", "共&S页第&P页", "");
  cell->ShowPreview(0, 0);
  EXPECT_GE(pages, 2);
  EXPECT_EQ(title.toStdString(), "打印预览");
  TObject::Free(cell);
}

}  // namespace
