#include "platform/gridcontrol/GridControl.h"

#include <cstdlib>

#include "platform/classes/ClassInfo.h"

namespace {
// Made on first use: unit initialisation runs before static initialisers.
std::string& PrinterError()
{
  static std::string error;
  return error;
}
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
  if (!PrinterError().empty()) throw grid::EGridError("PrintReport: " + PrinterError());
  FReport.PrintReport(a, b);
}

void GridControlInitialization()
{
  PrinterError().clear();
  const char* pdf = std::getenv(kPrinterPdfVariable);
  try {
    grid::TGridReport::SetPrinterOverride(pdf ? pdf : "");
  } catch (const Exception& e) {
    // Unit initialisation must not throw; printing reports it instead.
    grid::TGridReport::SetPrinterOverride("");
    PrinterError() = std::string(kPrinterPdfVariable) + ": " + e.Message();
  }
}
