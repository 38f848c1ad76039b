#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/support/gridpaint/PaintTestSupport.h"
#include "platform/gridpaint/GridPaint.h"
#include "platform/qt/GridPreview.h"

using namespace grid;

namespace {

TEST(GridPreview, OpensAModalPreviewOfAllPages)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "grid_preview_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  InstallGridPreview();
  GridPaintInitialization();
  TGridReport report;
  gridtest::FillSummaryLike(report, 60, false);
  int pages = -1;
  // Once the modal dialog runs its loop, read its page count and close it.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    auto* view = dialog->findChild<QPrintPreviewWidget*>();
    if (view) {
      view->updatePreview();
      pages = view->pageCount();
    }
    dialog->reject();
  });
  report.ShowPreview(0, 0);
  EXPECT_GE(pages, 2);
  TGridReport::SetPreviewHook(nullptr);
}

}  // namespace
