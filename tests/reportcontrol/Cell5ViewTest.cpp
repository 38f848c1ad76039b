// The grid on screen (offscreen platform): the view shows exactly what the
// engine's painter draws, scrolls, repaints after a change, renders CJK text
// with real glyphs; ShowPreview opens the modal preview.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QRawFont>
#include <QScrollBar>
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

  // The data area of the view and, from the engine's own image of the whole
  // sheet, the part that the scroll position says should show there.
  void Compare(const char* when)
  {
    SCOPED_TRACE(when);
    Drain();
    int hw, hh, sx, sy;
    ASSERT_TRUE(QtGridViewOrigin(cell, hw, hh, sx, sy));
    QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage sheet = grid::RenderImage(Sheet());
    const int w = std::min(shot.width() - hw, sheet.width() - sx);
    const int h = std::min(shot.height() - hh, sheet.height() - sy);
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 100);
    QImage onScreen = shot.copy(hw, hh, w, h), expected = sheet.copy(sx, sy, w, h);
    EXPECT_GT(InkPixels(onScreen), 500) << "no text or lines on screen";
    EXPECT_EQ(DiffPixels(onScreen, expected), 0);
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
  int hw, hh, sx, sy;
  ASSERT_TRUE(QtGridViewOrigin(cell, hw, hh, sx, sy));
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
