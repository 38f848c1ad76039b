// The grid on screen (offscreen platform): the view shows exactly what the
// engine's painter draws, scrolls, repaints after a change, renders CJK text
// with real glyphs; ShowPreview opens the modal preview.
#include <QAbstractScrollArea>
#include <QApplication>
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
  // frozen rows at the top, the body below them; the current cell's frame
  // left out of both.
  void Compare(const char* when)
  {
    SCOPED_TRACE(when);
    Drain();
    const TGridViewState st = State();
    QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage sheet = grid::RenderImage(Sheet());
    {
      const bool frozen = st.CurrentRow <= st.FrozenRows;
      const QRect part = frozen ? QRect(0, st.HeaderHeight, shot.width(), st.FrozenHeight)
                                : QRect(0, st.HeaderHeight + st.FrozenHeight, shot.width(), shot.height());
      const QRect frame =
          QRect(st.CurrentLeft, st.CurrentTop, st.CurrentWidth, st.CurrentHeight).adjusted(-2, -2, 2, 2) & part;
      QPainter(&shot).fillRect(frame, Qt::white);
      QPainter(&sheet).fillRect(
          frame.translated(st.ScrollX - st.HeaderWidth, (frozen ? 0 : st.ScrollY) - st.HeaderHeight), Qt::white);
    }
    const int w = std::min(shot.width() - st.HeaderWidth, sheet.width() - st.ScrollX);
    ASSERT_GT(w, 100);
    const int fh = st.FrozenHeight;
    if (fh > 0) {
      QImage onScreen = shot.copy(st.HeaderWidth, st.HeaderHeight, w, fh), expected = sheet.copy(st.ScrollX, 0, w, fh);
      EXPECT_EQ(DiffPixels(onScreen, expected), 0) << "the frozen rows";
    }
    const int h = std::min(shot.height() - st.HeaderHeight - fh, sheet.height() - st.ScrollY - fh);
    ASSERT_GT(fh + h, 100);
    EXPECT_GT(InkPixels(shot.copy(st.HeaderWidth, st.HeaderHeight, w, fh + h)), 500) << "no text or lines on screen";
    if (h <= 0) return;  // a table of headings alone
    QImage onScreen = shot.copy(st.HeaderWidth, st.HeaderHeight + fh, w, h),
           expected = sheet.copy(st.ScrollX, st.ScrollY + fh, w, h);
    EXPECT_EQ(DiffPixels(onScreen, expected), 0) << "the body";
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
