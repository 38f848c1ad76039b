#include "platform/gridcontrol/GridControl.h"

#include <cstdlib>

#include "platform/classes/ClassInfo.h"

namespace {
std::string gPrinterError;
}  // namespace

constinit const TClassInfo TCustomGrid::ClassInfo_ = ComponentClass<TCustomGrid>("TCustomGrid");

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner)
{
  SetBounds(0, 0, 320, 240);
  SetTabStop(true);
}

void TCustomGrid::SetWorkbookReadonly(bool value)
{
  if (value == FReport.WorkbookReadonly()) return;
  FReport.SetWorkbookReadonly(value);
  Changed(TChange::Style);
}

void TCustomGrid::ContentChanged()
{
  ++FContentVersion;
  Changed(TChange::Content);
}

void TCustomGrid::PrintSheet(int a, int b)
{
  if (!gPrinterError.empty()) throw grid::EGridError("PrintReport: " + gPrinterError);
  FReport.PrintReport(a, b);
}

void GridControlInitialization()
{
  gPrinterError.clear();
  const char* pdf = std::getenv(kPrinterPdfVariable);
  try {
    grid::TGridReport::SetPrinterOverride(pdf ? pdf : "");
  } catch (const Exception& e) {
    // Unit initialisation must not throw; printing reports it instead.
    grid::TGridReport::SetPrinterOverride("");
    gPrinterError = std::string(kPrinterPdfVariable) + ": " + e.Message();
  }
}
