// The library bTalvenor: the units initialise in dependency order from this
// one module constructor and finalise in reverse from one module destructor,
// so nothing depends on the order of static initialisers across files.
#include "components/untCheckTree.h"
#include "components/untDynamicTree.h"
#include "platform/classes/FormLoader.h"
#include "platform/forms/Forms.h"
#include "platform/qt/QtGridView.h"
#include "platform/qt/QtPlatform.h"
#include "plugin/gunPlugInPattern.h"
#include "plugin/untClassRegist.h"
#include "reportcontrol/Cell5.h"
#include "report/bwnTalvenor.h"

namespace {

void ModuleFinalization();

// Finalisation runs when this object is destroyed. It is made last in the
// initialisation, so it goes first of the module's static objects both when
// the library is unloaded and when the process exits with it still loaded
// (a destructor function would run after those objects at exit).
struct TModuleUnits {
  ~TModuleUnits() { ModuleFinalization(); }
};

__attribute__((constructor)) void ModuleInitialization()
{
  FormsInitialization();
  QtInitialization(false);
  QtGridInitialization();
  reportcontrolInitialization();
  componentsInitialization();
  checkTreeInitialization();
  untClassRegistInitialization();
  gunPlugInPatternInitialization();
  bwnTalvenorInitialization();
  InitPlugInModule();
  static TModuleUnits units;
}

void ModuleFinalization()
{
  if (DllProc) DllProc(DLL_PROCESS_DETACH);
  gunPlugInPatternFinalization();
  untClassRegistFinalization();
  QtGridFinalization();
  QtFinalization();
  FormsFinalization();
  ClassesFinalization();
}

}  // namespace
