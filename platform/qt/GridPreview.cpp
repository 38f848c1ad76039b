#include "platform/qt/GridPreview.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGraphicsView>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>

#include "platform/grid/GridReport.h"
#include "platform/qt/GridPageSetup.h"
#include "platform/gridpaint/PngFile.h"
#include "platform/gridpaint/SheetOutputs.h"
#include "platform/gridpaint/SheetPainter.h"

namespace grid {
namespace {

// Qt fits a page to the width only on demand: a resize (the window coming up
// maximised) keeps the view's centre, the middle of the first page. Fitted
// again on each resize, the page shows from its top.
class TFitFromTop final : public QObject {
public:
  explicit TFitFromTop(QPrintPreviewWidget* preview) : QObject(preview), FPreview(preview) {}

protected:
  bool eventFilter(QObject*, QEvent* e) override
  {
    if (e->type() == QEvent::Resize && FPreview->zoomMode() == QPrintPreviewWidget::FitToWidth)
      QMetaObject::invokeMethod(
          FPreview,
          [preview = FPreview] {
            if (preview->zoomMode() == QPrintPreviewWidget::FitToWidth) preview->fitToWidth();
          },
          Qt::QueuedConnection);
    return false;
  }

private:
  QPrintPreviewWidget* FPreview;
};

// One of the preview dialog's own actions, found by the text Qt gives it.
QAction* PreviewAction(QPrintPreviewDialog& dialog, const char* text)
{
  const QString wanted = QCoreApplication::translate("QPrintPreviewDialog", text);
  for (QAction* action : dialog.findChildren<QAction*>())
    if (action->text() == wanted) return action;
  return nullptr;
}

}  // namespace

void ShowGridPreview(TGridReport& report)
{
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw EGridError(TGridErrorKind::Unavailable, NeedsApplicationMessage("ShowPreview"));
  TSheet& sheet = report.Workbook().Sheet(0);
  // A preview needs no real printer: it paints into Qt's own page pictures.
  QPrinter printer(QPrinter::HighResolution);
  SetUpPrinter(printer, sheet);
  QPrintPreviewDialog dialog(&printer, QApplication::activeWindow());
  dialog.setWindowTitle(QStringLiteral("打印预览"));
  std::string error;
  TGridErrorKind errorKind = TGridErrorKind::Output;
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
    try {
      PaintPages(*target, sheet);
    } catch (const EGridError& e) {
      errorKind = e.Kind();
      error = e.Message();  // exceptions must not cross Qt's signal dispatch
    } catch (const Exception& e) {
      error = e.Message();
    }
  });
  auto* view = dialog.findChild<QPrintPreviewWidget*>();
  QAction* portrait = PreviewAction(dialog, "Portrait");
  QAction* landscape = PreviewAction(dialog, "Landscape");
  // The orientation buttons turn the sheet's pages, so that what prints
  // later is what the preview showed.
  for (QAction* turn : {portrait, landscape})
    if (turn)
      QObject::connect(turn, &QAction::triggered, &dialog, [&sheet, turn, landscape] {
        sheet.Page().Orientation = turn == landscape ? TOrientation::Landscape : TOrientation::Portrait;
      });
  // Qt's page setup refuses a printer that is no queue and would show no
  // margins (the painter places them, the printer's layout has none); this
  // one edits the sheet's own setup.
  if (QAction* setup = PreviewAction(dialog, "Page setup"); setup && view) {
    QObject::disconnect(setup, nullptr, &dialog, nullptr);
    setup->setEnabled(true);
    QObject::connect(setup, &QAction::triggered, &dialog, [&, view] {
      TPageSetup page = sheet.Page();
      if (!EditPageSetup(&dialog, page)) return;
      sheet.Page() = page;
      SetUpPrinter(printer, sheet);
      QAction* checked = page.Orientation == TOrientation::Landscape ? landscape : portrait;
      if (checked) checked->setChecked(true);
      view->updatePreview();
    });
  }
  // The dialog's own print asks for a printer in a dialog of its own, which
  // knows nothing of the host's printer setting: print as the owner's print
  // command does instead (its printer or PDF file, its job name, its message
  // of where the job went), and close the preview once printed, as Qt does.
  if (QAction* print = PreviewAction(dialog, "Print")) {
    QObject::disconnect(print, nullptr, &dialog, nullptr);
    print->setVisible(bool(report.PreviewPrint()));
    QObject::connect(print, &QAction::triggered, &dialog, [&] {
      if (report.PreviewPrint()()) dialog.accept();
    });
  }
  // Readable at once: the whole screen, the page as wide as it, from its top.
  if (auto* fitWidth = dialog.findChild<QAction*>(QStringLiteral("fitWidthAction"))) fitWidth->trigger();
  if (QGraphicsView* pages = view ? view->findChild<QGraphicsView*>() : nullptr) {
    pages->installEventFilter(new TFitFromTop(view));
    // The keyboard on the pages from the start (PageDown turns a page): the
    // dialog focuses the preview widget, which hands no key to its pages.
    view->setFocusProxy(pages);
    pages->setFocusPolicy(Qt::StrongFocus);
    QTimer::singleShot(0, pages, [pages] { pages->setFocus(Qt::OtherFocusReason); });
  }
  dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
  dialog.exec();
  if (!error.empty()) throw EGridError(errorKind, error);
}

void SaveGridPreviewPage(TGridReport& report, const std::string& path)
{
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw EGridError(TGridErrorKind::Unavailable, NeedsApplicationMessage("ShowPreview"));
  const TSheet& sheet = report.Workbook().Sheet(0);
  QPrinter printer(QPrinter::HighResolution);
  SetUpPrinter(printer, sheet);
  // The dialog's own view, never put on a screen: one page, fitted.
  QPrintPreviewWidget view(&printer);
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.setViewMode(QPrintPreviewWidget::SinglePageView);
  view.setZoomMode(QPrintPreviewWidget::FitInView);
  const QSize page = SheetPageLayout(sheet).fullRectPixels(96).size();
  view.resize(page + QSize(40, 40));
  if (auto* inner = view.findChild<QGraphicsView*>()) {
    inner->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    inner->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  std::string error;
  TGridErrorKind errorKind = TGridErrorKind::Output;
  QObject::connect(&view, &QPrintPreviewWidget::paintRequested, &view, [&](QPrinter* target) {
    try {
      PaintPages(*target, sheet);
    } catch (const EGridError& e) {
      errorKind = e.Kind();
      error = e.Message();
    } catch (const Exception& e) {
      error = e.Message();
    }
  });
  view.show();
  view.updatePreview();
  view.setCurrentPage(1);
  view.fitInView();
  if (!error.empty()) throw EGridError(errorKind, error);
  QImage image = view.grab().toImage();
  view.hide();
  WritePngFile(image, path);
}

void InstallGridPreview() { TGridReport::SetPreviewHook(&ShowGridPreview); }

}  // namespace grid
