#include "platform/qt/GridPreview.h"

#include <QApplication>
#include <QGraphicsView>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include "platform/grid/GridReport.h"
#include "platform/gridpaint/PngFile.h"
#include "platform/gridpaint/SheetOutputs.h"
#include "platform/gridpaint/SheetPainter.h"

namespace grid {

void ShowGridPreview(TGridReport& report)
{
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw EGridError("ShowPreview needs a running QApplication");
  const TSheet& sheet = report.Workbook().Sheet(0);
  // A preview needs no real printer: it paints into Qt's own page pictures.
  QPrinter printer(QPrinter::HighResolution);
  SetUpPrinter(printer, sheet);
  QPrintPreviewDialog dialog(&printer, QApplication::activeWindow());
  dialog.setWindowTitle(QStringLiteral("打印预览"));
  std::string error;
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
    try {
      PaintPages(*target, sheet);
    } catch (const Exception& e) {
      error = e.Message();  // exceptions must not cross Qt's signal dispatch
    }
  });
  dialog.exec();
  if (!error.empty()) throw EGridError(error);
}

void SaveGridPreviewPage(TGridReport& report, const std::string& path)
{
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw EGridError("ShowPreview needs a running QApplication");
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
  QObject::connect(&view, &QPrintPreviewWidget::paintRequested, &view, [&](QPrinter* target) {
    try {
      PaintPages(*target, sheet);
    } catch (const Exception& e) {
      error = e.Message();
    }
  });
  view.show();
  view.updatePreview();
  view.setCurrentPage(1);
  view.fitInView();
  if (!error.empty()) throw EGridError(error);
  QImage image = view.grab().toImage();
  view.hide();
  WritePngFile(image, path);
}

void InstallGridPreview() { TGridReport::SetPreviewHook(&ShowGridPreview); }

}  // namespace grid
