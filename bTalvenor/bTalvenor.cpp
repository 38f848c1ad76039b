// The library bTalvenor: the units initialise in dependency order from this
// one module constructor and finalise in reverse from one module destructor,
// so nothing depends on the order of static initialisers across files.
#include "bTalvenor/ModuleUnits.h"
#include "platform/qt/QtGridView.h"
#include "platform/qt/QtPlatform.h"

namespace {

// Finalisation runs when this object is destroyed. It is made last in the
// initialisation, so it goes first of the module's static objects both when
// the library is unloaded and when the process exits with it still loaded
// (a destructor function would run after those objects at exit).
struct TModuleUnits {
  ~TModuleUnits() { ModuleUnitsFinalization(); }
};

// The plug-in's own realisation; the services are the host's.
void QtRealisationInitialization()
{
  QtInitialization(false);
  QtGridInitialization();
}

void QtRealisationFinalization()
{
  QtGridFinalization();
  QtFinalization();
}

__attribute__((constructor)) void ModuleInitialization()
{
  ModuleUnitsInitialization({QtRealisationInitialization, QtRealisationFinalization});
  static TModuleUnits units;
}

}  // namespace
