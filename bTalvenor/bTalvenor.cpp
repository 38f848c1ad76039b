// The library bTalvenor: the units initialise in dependency order from this
// one module constructor and finalise in reverse from one module destructor,
// so nothing depends on the order of static initialisers across files.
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

// The units finalise when this object goes. Made last in the initialisation,
// it goes before the objects the units made on both ways out: unloading, and
// the process's exit while the library is still loaded (a thread-local
// object with a destructor keeps it loaded until then; a destructor function
// would run after those objects are gone).
struct TModuleUnits {
  ~TModuleUnits() { ModuleFinalization(); }
};

void MarkUnitsInitialised()
{
  static TModuleUnits units;
  (void)units;
}

__attribute__((constructor)) void ModuleInitialization()
{
  FormsInitialization();
  QtInitialization(false);
  QtGridInitialization();
  reportcontrolInitialization();
  untClassRegistInitialization();
  gunPlugInPatternInitialization();
  bwnTalvenorInitialization();
  InitPlugInModule();
  MarkUnitsInitialised();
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
