/*
 * Opens a report's print preview as a modal dialog, works it from inside its own event loop, then
 * checks what it showed and what it left in the sheet's page setup. Showing the preview blocks, so
 * a test hands its check to the fixture, which queues it before the dialog opens; results come
 * back through captured locals and are mostly asserted after the dialog has closed. A step that
 * opens a second dialog over the preview queues its answer first in the same way. The application
 * object is shared by the whole suite, while the report is new for each test.
 */
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/support/gridpaint/PaintTestSupport.h"
#include "platform/gridpaint/GridPaint.h"
#include "platform/qt/GridPreview.h"

using namespace grid;

namespace {

class GridPreview : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    // A platform already named in the environment is kept. This must come before the QApplication,
    // which reads the variable when it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps referring to argc and argv for as long as it lives, so these are static:
    // plain locals would dangle once this function returns.
    static int argc = 1;
    static char name[] = "grid_preview_tests";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    InstallGridPreview();
    GridPaintInitialization();
  }
  static void TearDownTestSuite()
  {
    // The application goes last, so the hook and the painter are taken down while Qt is still
    // alive.
    TGridReport::SetPreviewHook(nullptr);
    GridPaintFinalization();
    delete app;
    app = nullptr;
  }
  // Runs CHECK on the preview dialog once its modal loop serves events, then
  // closes it.
  void Preview(const std::function<void(QPrintPreviewDialog&, QPrintPreviewWidget&)>& check)
  {
    bool ran = false;
    // Queued before ShowPreview, which does not return until the dialog is closed. An ASSERT that
    // fails inside CHECK leaves only CHECK, so the dialog is still rejected below.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      if (auto* view = dialog->findChild<QPrintPreviewWidget*>()) {
        view->updatePreview();
        check(*dialog, *view);
        ran = true;
      }
      // Ends the modal loop; without it ShowPreview would not return.
      dialog->reject();
    });
    report.ShowPreview(0, 0);
    EXPECT_TRUE(ran) << "no preview dialog came";
  }
  static QApplication* app;
  TGridReport report;
};

QApplication* GridPreview::app = nullptr;

// The action of the preview's tool bar that Qt names TEXT.
QAction* Action(QPrintPreviewDialog& dialog, const char* text)
{
  // The text goes through Qt's own translation context, so the English name finds the action in
  // whatever language the dialog speaks. Null when no action has that text.
  for (QAction* a : dialog.findChildren<QAction*>())
    if (a->text() == QCoreApplication::translate("QPrintPreviewDialog", text)) return a;
  return nullptr;
}

TEST_F(GridPreview, OpensAModalPreviewOfAllPagesFillingTheScreenAtPageWidth)
{
  gridtest::FillSummaryLike(report, 60, false);
  // Start values that fail the expectations below, should the check never fill them in.
  int pages = -1;
  QPrintPreviewWidget::ZoomMode zoom = QPrintPreviewWidget::CustomZoom;
  bool maximised = false;
  Preview([&](QPrintPreviewDialog& dialog, QPrintPreviewWidget& view) {
    pages = view.pageCount();
    zoom = view.zoomMode();
    maximised = dialog.windowState().testFlag(Qt::WindowMaximized);
    // The size of the window and the zoom fitted to it follow with later events, so these are
    // served before anything is measured.
    QApplication::processEvents();
    // Fitted to the width of a view that fills the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_GE(dialog.width(), screen.width() * 9 / 10);
    EXPECT_GE(dialog.height(), screen.height() * 8 / 10);
    // 297 mm is the width of a landscape A4 page. At 96 dots per inch it is about 1123 pixels, so
    // a view 1000 pixels wide must show a zoom above 0.80.
    EXPECT_GT(view.zoomFactor(), 0.9 * view.width() / (297.0 / 25.4 * view.logicalDpiX()));
    // The first page from its top, where the title is.
    QApplication::processEvents();
    // The offset is taken from the scroll bar's minimum, which need not be 0 in a graphics view.
    QScrollBar* down = view.findChild<QGraphicsView*>()->verticalScrollBar();
    EXPECT_LT(down->value() - down->minimum(), 40) << down->minimum() << ".." << down->maximum();
  });
  EXPECT_GE(pages, 2);
  EXPECT_EQ(zoom, QPrintPreviewWidget::FitToWidth);
  EXPECT_TRUE(maximised);
}

TEST_F(GridPreview, PageSetupShowsTheTemplatesMarginsAndWhatItChangesIsPreviewedAndPrinted)
{
  gridtest::FillSummaryLike(report, 60, false);
  // A copy, so it keeps the margins from before the dialog changes the sheet's own.
  const TPageSetup before = report.Workbook().Sheet(0).Page();
  ASSERT_EQ(before.MarginBottomMm, 18);  // the summary template's
  // Static because a message handler is a plain function pointer: its lambda can capture nothing.
  // Cleared because a static list would keep the messages of an earlier run of this test.
  static QStringList messages;
  messages.clear();
  QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    // The offscreen platform's remark on every dialog is no warning of ours.
    if (!m.contains(QLatin1String("propagateSizeHints"))) messages << m;
  });
  struct TShown {
    double left = -1, top = -1, right = -1, bottom = -1;
    bool landscape = false, refusesHugeMargins = false;
  } shown;
  int pagesBefore = 0, pagesAfter = 0;
  QPageLayout::Orientation previewed = QPageLayout::Landscape;
  Preview([&](QPrintPreviewDialog& dialog, QPrintPreviewWidget& view) {
    pagesBefore = view.pageCount();
    QAction* setup = Action(dialog, "Page setup");
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(setup->isEnabled());
    // The page setup is modal over the preview: answered from its own loop.
    QTimer::singleShot(0, [&] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || w->objectName() != QStringLiteral("pageSetupDialog")) return;
      auto box = [w](const char* name) { return w->findChild<QDoubleSpinBox*>(QLatin1String(name)); };
      // The braces give five values, so refusesHugeMargins keeps its default of false until it is
      // set below.
      shown = {box("marginLeft")->value(), box("marginTop")->value(), box("marginRight")->value(),
               box("marginBottom")->value(), w->findChild<QRadioButton*>(QStringLiteral("landscape"))->isChecked()};
      QPushButton* ok = w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
      // 100 mm above and below leave 10 mm of a landscape A4 page.
      box("marginTop")->setValue(100);
      box("marginBottom")->setValue(100);
      shown.refusesHugeMargins = !ok->isEnabled();
      // OK must be enabled again before the click at the end, since clicking a disabled button
      // does nothing.
      box("marginTop")->setValue(before.MarginTopMm);
      box("marginBottom")->setValue(before.MarginBottomMm);
      EXPECT_TRUE(ok->isEnabled());
      // Portrait and a wide left margin: the table is fitted smaller.
      box("marginLeft")->setValue(60);
      w->findChild<QRadioButton*>(QStringLiteral("portrait"))->setChecked(true);
      ok->click();
    });
    // Returns only once the page setup is closed, which is why its answer was queued first.
    setup->trigger();
    view.updatePreview();
    pagesAfter = view.pageCount();
    previewed = view.orientation();
    EXPECT_TRUE(Action(dialog, "Portrait")->isChecked());
  });
  // Put back before the expectations, so that messages of later tests do not land in this list.
  qInstallMessageHandler(previous);
  EXPECT_EQ(shown.left, before.MarginLeftMm);
  EXPECT_EQ(shown.top, before.MarginTopMm);
  EXPECT_EQ(shown.right, before.MarginRightMm);
  EXPECT_EQ(shown.bottom, 18);
  EXPECT_TRUE(shown.landscape);
  EXPECT_TRUE(shown.refusesHugeMargins);
  EXPECT_NE(pagesAfter, pagesBefore);
  EXPECT_EQ(previewed, QPageLayout::Portrait);
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
  // The print that follows uses the setup the preview showed.
  const TPageSetup& after = report.Workbook().Sheet(0).Page();
  EXPECT_EQ(after.MarginLeftMm, 60);
  EXPECT_EQ(after.Orientation, TOrientation::Portrait);

  // Cancelled, it changes nothing.
  Preview([&](QPrintPreviewDialog& dialog, QPrintPreviewWidget&) {
    QTimer::singleShot(0, [] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || w->objectName() != QStringLiteral("pageSetupDialog")) return;
      w->findChild<QDoubleSpinBox*>(QStringLiteral("marginTop"))->setValue(40);
      // Closed without OK, the typed 40 must be dropped.
      w->close();
    });
    Action(dialog, "Page setup")->trigger();
  });
  // BEFORE still holds for the top margin: the first dialog set it back to that value and changed
  // just the left margin and the orientation.
  EXPECT_EQ(report.Workbook().Sheet(0).Page().MarginTopMm, before.MarginTopMm);
}

TEST_F(GridPreview, OrientationButtonsTurnTheSheetsPages)
{
  gridtest::FillSummaryLike(report, 20, false);
  // Portrait first, as the sheet starts in landscape. The second preview then opens on a sheet
  // that is already portrait.
  Preview([&](QPrintPreviewDialog& dialog, QPrintPreviewWidget&) { Action(dialog, "Portrait")->trigger(); });
  EXPECT_EQ(report.Workbook().Sheet(0).Page().Orientation, TOrientation::Portrait);
  Preview([&](QPrintPreviewDialog& dialog, QPrintPreviewWidget&) { Action(dialog, "Landscape")->trigger(); });
  EXPECT_EQ(report.Workbook().Sheet(0).Page().Orientation, TOrientation::Landscape);
}

TEST_F(GridPreview, ItsPrintButtonRunsTheOwnersPrintAndClosesOnlyOnceItPrinted)
{
  gridtest::FillSummaryLike(report, 20, false);
  // No owner's print: the preview offers none of its own.
  Preview([&](QPrintPreviewDialog& dialog, QPrintPreviewWidget&) {
    ASSERT_NE(Action(dialog, "Print"), nullptr);
    EXPECT_FALSE(Action(dialog, "Print")->isVisible());
  });
  struct TCase {
    bool prints;
    bool closes;
  } cases[] = {{true, true}, {false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.prints);
    int calls = 0;
    // The owner's answer decides: true closes the preview, false, as for a cancelled print, leaves
    // it open.
    report.SetPreviewPrint([&] {
      ++calls;
      // No dialog of Qt's own asks for a printer first.
      EXPECT_TRUE(qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget()));
      return c.prints;
    });
    bool open = true;
    Preview([&](QPrintPreviewDialog& dialog, QPrintPreviewWidget&) {
      QAction* print = Action(dialog, "Print");
      ASSERT_NE(print, nullptr);
      EXPECT_TRUE(print->isVisible());
      print->trigger();
      // Read at once, because Preview rejects the dialog itself as soon as this check returns.
      open = dialog.isVisible();
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(open, !c.closes);
  }
  // The callback refers to locals of the loop that are gone by now.
  report.SetPreviewPrint(nullptr);
}

TEST_F(GridPreview, OpensWithTheKeyboardOnItsPages)
{
  gridtest::FillSummaryLike(report, 60, false);
  bool onPages = false;
  std::string focus = "no focus";
  Preview([&](QPrintPreviewDialog&, QPrintPreviewWidget& view) {
    QApplication::processEvents();
    QWidget* w = QApplication::focusWidget();
    if (w) focus = w->metaObject()->className();
    auto* pages = view.findChild<QGraphicsView*>();
    // The focus may lie on the page view itself or on a widget inside it, such as its viewport.
    onPages = pages && w && (w == pages || pages->isAncestorOf(w));
  });
  EXPECT_TRUE(onPages) << focus;
}

}  // namespace
