/*
 * Joins the report engine to the form model: printing, export and the read-only flag go to
 * FReport, and the outcome comes back as a change notice or an application event.
 */
#include "platform/gridcontrol/GridControl.h"

#include "platform/classes/ClassInfo.h"
#include "platform/forms/Forms.h"

constinit const TClassInfo TCustomGrid::ClassInfo_ = ComponentClass<TCustomGrid>("TCustomGrid");

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner)
{
  SetBounds(0, 0, 320, 240);
  SetTabStop(true);
  // A failed print is the application's error, as it is from a command.
  FReport.SetPreviewPrint([this] {
    try {
      PrintSheet(0, 0);
      return true;
    } catch (...) {
      if (Application) Application->HandleException(this);
      return false;
    }
  });
}

void TCustomGrid::SetWorkbookReadonly(bool value)
{
  if (value == FReport.WorkbookReadonly()) return;
  FReport.SetWorkbookReadonly(value);
  // Style, not Content: the flag leaves FContentVersion alone, so a view's layout still counts as
  // current.
  Changed(TChange::Style);
}

void TCustomGrid::ContentChanged()
{
  // Raised before the notice, so a view that compares versions while handling it already sees the
  // new one.
  ++FContentVersion;
  Changed(TChange::Content);
}

int TCustomGrid::ExportSheet(const std::string& path)
{
  const int r = FReport.ExportToExcel(path);
  if (Application && Application->OnFileExported) Application->OnFileExported(path);
  return r;
}

void TCustomGrid::PrintSheet(int a, int b)
{
  // The application's printer: the host's, once the plug-in has adopted it.
  TPrinter* printer = Application ? &Application->Printer() : nullptr;
  const grid::TPrintedJob job = FReport.PrintReport(a, b, printer ? printer->JobFile() : std::string());
  // Without an application the report is still printed, but no job is announced.
  if (!printer) return;
  printer->JobDone();
  if (printer->OnJobPrinted) printer->OnJobPrinted(job.File, job.Queue, job.Job);
}
