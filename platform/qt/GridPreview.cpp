#include "platform/qt/GridPreview.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "platform/grid/GridPainter.h"
#include "platform/grid/GridReport.h"

namespace grid {

void ShowGridPreview(TGridReport& report) {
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

void InstallGridPreview() { TGridReport::SetPreviewHook(&ShowGridPreview); }

}  // namespace grid
