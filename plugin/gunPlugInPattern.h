// The plug-in entry: module-wide state, the exported ShowPlugInWindow, the
// show and release handlers, and module load and unload.
#pragma once

#include <cstdint>

#include "plugin/PubVariableState.h"
#include "plugin/gunPluginDefine.h"
#include "plugin/untShareResRefManager.h"

class TApplication;
class TScreen;

// The latest parameter record (replaced by every call of ShowPlugInWindow).
extern TPlugInParam* PlugInParam;
// The module's own application and screen objects, saved at load.
extern TApplication* SavedApplication;
extern TScreen* SavedScreen;
// The module's single resource manager.
extern TResRefManager* ResRefManager;

// The plug-in description texts (UTF-8 here; written in code page 936).
extern const char* const SModuleName;
extern const char* const SSystemName;
extern const char* const SDescription;

extern "C" __attribute__((visibility("default"))) int32_t ShowPlugInWindow(const char* className, TPlugInParam* param);

// The handlers installed into ResRefManager.
void OnFormBeforeCreate(TResRefManager* sender, const std::string& className, bool& create);
void OnFormCreated(TResRefManager* sender, TObject* form);
void OnFormExisting(TResRefManager* sender, TObject* form);
void OnResourcesReleased(TResRefManager* sender);

// Reason codes of the load hook.
constexpr int DLL_PROCESS_DETACH = 0, DLL_PROCESS_ATTACH = 1, DLL_THREAD_ATTACH = 2, DLL_THREAD_DETACH = 3;
// The runtime's hook for load and unload notices.
extern void (*DllProc)(int reason);
void DllHandler(int reason);
// The library's main block: installs DllHandler and runs it for the load.
void InitPlugInModule();

void gunPlugInPatternInitialization();
void gunPlugInPatternFinalization();
