#include "platform/gridpaint/SheetOutputs.h"

#include <QBuffer>
#include <QDateTime>
#include <QTimeZone>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/grid/ExportCommon.h"
#include "platform/grid/SafeFile.h"
#include "platform/gridpaint/FontMeasure.h"
#include "platform/gridpaint/PngFile.h"
#include "platform/gridpaint/QueueJobs.h"
#include "platform/gridpaint/SheetPainter.h"

namespace grid {

QPageLayout SheetPageLayout(const TSheet& sheet)
{
  const TPageSetup& p = sheet.Page();
  // A paper name other than A3 or Letter gives A4.
  QPageSize size(p.Paper == "A3" ? QPageSize::A3 : p.Paper == "Letter" ? QPageSize::Letter : QPageSize::A4);
  return QPageLayout(size, p.Orientation == TOrientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Qt dates every PDF with the moment of writing ("/CreationDate (D:...)",
// ending in Z or in an offset such as +08'00'); it is replaced, in place and
// at the same length, by the document time, so the same table gives the same
// bytes.
void DatePdf(QByteArray& pdf)
{
  const QByteArray key = "/CreationDate (D:";
  const qsizetype at = pdf.indexOf(key);
  if (at < 0) return;
  const qsizetype from = at + key.size(), to = pdf.indexOf(')', from);
  const QDateTime time = QDateTime::fromSecsSinceEpoch(DocumentTime(), QTimeZone::utc());
  const QByteArray digits = time.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
  const qsizetype length = to - from;
  if (to < 0 || (length != digits.size() + 1 && length != digits.size() + 7))
    throw EGridError(TGridErrorKind::Internal,
                     "PDF output: the writer's creation date has a form this program does not know");
  pdf.replace(from, length, length == digits.size() + 1 ? digits + "Z" : digits + "+00'00'");
}

int RenderPdf(const TSheet& sheet, const std::string& path)
{
  NeedGui("PDF output");
  TSafeFile file(path);
  // Made in memory and written by the safe file, whose writes say the
  // system's reason: a QFile forgets a failed write when it is closed (a
  // PDF cut at a full disk was reported as printed), and the writer itself
  // only says that it could not begin a new page.
  QByteArray pdf;
  int pages = 0;
  {
    QBuffer out(&pdf);
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("talvenor grid"));
    writer.setTitle(QString::fromStdString(sheet.Name()));
    if (!writer.setPageLayout(SheetPageLayout(sheet)))
      throw EGridError(TGridErrorKind::PageSetup, path + ": the page setup is not valid for PDF");
    try {
      pages = PaintPages(writer, sheet);
    } catch (const EGridError& e) {
      throw EGridError(e.Kind(), path + ": " + e.what());
    }
  }
  DatePdf(pdf);
  file.Write(std::string_view(pdf.constData(), static_cast<size_t>(pdf.size())));
  file.Commit();
  return pages;
}

void RenderPng(const TSheet& sheet, const std::string& path) { WritePngFile(RenderImage(sheet), path); }

void SetUpPrinter(QPrinter& printer, const TSheet& sheet)
{
  // Full page puts the origin at the paper's edge, from where PaintPages measures the margins.
  printer.setFullPage(true);
  printer.setPageLayout(SheetPageLayout(sheet));
  printer.setDocName(QString::fromStdString(sheet.Name()));
}

TPrintedJob PrintToDefaultPrinter(const TSheet& sheet)
{
  NeedGui("PrintReport");
  QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull() || info.printerName().isEmpty())
    throw EGridError(
        TGridErrorKind::Printer,
        "PrintReport: no printer is configured on this system (set up a default printer, or name a PDF file as the "
        "printer)");
  QPrinter printer(info, QPrinter::HighResolution);
  if (!printer.isValid())
    throw EGridError(TGridErrorKind::Printer,
                     "PrintReport: the printer '" + info.printerName().toStdString() + "' cannot be used");
  printer.setOutputFormat(QPrinter::NativeFormat);
  SetUpPrinter(printer, sheet);
  const std::string queue = info.printerName().toStdString();
  TQueueJobs jobs(queue);
  PaintPages(printer, sheet);
  return {{}, queue, jobs.NewJob(printer.docName().toStdString())};
}

TPrintedJob PrintSheet(const TSheet& sheet, const std::string& pdfFile)
{
  if (pdfFile.empty()) return PrintToDefaultPrinter(sheet);
  RenderPdf(sheet, pdfFile);
  return {pdfFile, {}, 0};
}

}  // namespace grid
