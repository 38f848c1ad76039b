// A module of its own (own engine, own registry, own application) that prints
// one template through TCell5 while it has adopted a host's application, as
// the plug-in does, for the test of the host's printer setting.
#include <cstring>

#include "platform/classes/FormLoader.h"
#include "platform/forms/Forms.h"
#include "platform/gridpaint/GridPaint.h"
#include "reportcontrol/Cell5.h"

namespace {
__attribute__((constructor)) void ModuleInitialization()
{
  GridPaintInitialization();
  reportcontrolInitialization();
}
__attribute__((destructor)) void ModuleFinalization()
{
  GridPaintFinalization();
  ClassesFinalization();
}
}  // namespace

// Adopts HOST, loads TEMPLATE, writes TEXT into its first cell and prints; 0
// on success, else 1 with the error in ERROR.
extern "C" __attribute__((visibility("default"))) int Cell5ModulePrint(TApplication* host, const char* templatePath,
                                                                       const char* text, char* error, int errorSize)
{
  TApplication* own = Application;
  Application = host;
  TCell5* cell = Create<TCell5>(nullptr);
  int rc = 0;
  try {
    cell->LoadTemplate(templatePath, "");
    cell->SetCellText(1, 1, 0, text);
    cell->PrintReport(0, 0);
  } catch (const Exception& e) {
    std::strncpy(error, e.Message().c_str(), size_t(errorSize) - 1);
    error[errorSize - 1] = '\0';
    rc = 1;
  }
  TObject::Free(cell);
  Application = own;
  return rc;
}
