/*
 * Starts and stops the module's units from one table, walked forwards to start and backwards to
 * stop, so that a unit can rely on those listed before it at both ends. The screen realisation
 * depends on the caller, so the table holds two fixed wrappers that look it up in Realisation. It
 * is therefore stored before the forward walk and cleared after the backward one.
 */
#include "bTalvenor/ModuleUnits.h"

#include <iterator>

#include "components/untCheckTree.h"
#include "components/untDynamicTree.h"
#include "platform/classes/FormLoader.h"
#include "platform/forms/Forms.h"
#include "platform/gridpaint/GridPaint.h"
#include "plugin/gunPlugInPattern.h"
#include "plugin/untClassRegist.h"
#include "report/bwnTalvenor.h"
#include "reportcontrol/Cell5.h"

namespace {

struct TUnit {
  void (*Initialization)();
  void (*Finalization)();
};

TModuleRealisation Realisation;

void RealisationInitialization()
{
  if (Realisation.Initialization) Realisation.Initialization();
}

void RealisationFinalization()
{
  if (Realisation.Finalization) Realisation.Finalization();
}

// The main block's counterpart: the module tells its DllProc it goes.
void PlugInModuleFinalization()
{
  if (DllProc) DllProc(DLL_PROCESS_DETACH);
}

// A null entry means that the unit has no step in that direction. ClassesFinalization stands
// first, without a start step, just to be run last.
constexpr TUnit kUnits[] = {
    {nullptr, ClassesFinalization},
    {FormsInitialization, FormsFinalization},
    {RealisationInitialization, RealisationFinalization},
    {GridPaintInitialization, GridPaintFinalization},
    {reportcontrolInitialization, nullptr},
    {componentsInitialization, nullptr},
    {checkTreeInitialization, nullptr},
    {untClassRegistInitialization, untClassRegistFinalization},
    {gunPlugInPatternInitialization, gunPlugInPatternFinalization},
    {bwnTalvenorInitialization, nullptr},
    {InitPlugInModule, PlugInModuleFinalization},
};

}  // namespace

void ModuleUnitsInitialization(const TModuleRealisation& realisation)
{
  Realisation = realisation;
  for (const TUnit& unit : kUnits)
    if (unit.Initialization) unit.Initialization();
}

void ModuleUnitsFinalization()
{
  for (auto it = std::rbegin(kUnits); it != std::rend(kUnits); ++it)
    if (it->Finalization) it->Finalization();
  Realisation = {};
}
