// The module's units in dependency order, written once: the library's module
// constructor runs them, and so do the tests that load the plug-in's units
// without the library, so a unit added here is in both.
#pragma once

// How a module puts its forms on screen: set up right after the form model
// and taken down right before it. The library passes its Qt realisation;
// tests that drive the model alone pass none.
struct TModuleRealisation {
  void (*Initialization)() = nullptr;
  void (*Finalization)() = nullptr;
};

// Initialises the units in order, the library's main block last.
void ModuleUnitsInitialization(const TModuleRealisation& realisation = {});
// Finalises them in reverse order: the module's DllProc hears
// DLL_PROCESS_DETACH first, the class library goes last.
void ModuleUnitsFinalization();
