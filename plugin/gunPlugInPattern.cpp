/*
 * Opens a window by class name for the host. gunPlugInPatternInitialization must run before
 * ShowPlugInWindow, which relies on the texts and ResRefManager, and so must InitPlugInModule, so
 * that DllHandler saves the module's own Application and Screen before the host's replace them.
 * ShowPlugInWindow stores the record, installs the handlers and passes the class name to
 * ResRefManager; the handlers show the form or tell the host of the release.
 */
#include "plugin/gunPlugInPattern.h"

#include <string>

#include "platform/forms/Forms.h"
#include "platform/rtl/CodePage.h"
#include "plugin/untIPlugInManager.h"
#include "plugin/wnBase.h"

TPlugInParam* PlugInParam = nullptr;
TApplication* SavedApplication = nullptr;
TScreen* SavedScreen = nullptr;
TResRefManager* ResRefManager = nullptr;
void (*DllProc)(int reason) = nullptr;

const char* const SModuleName = "授权支出模块";
const char* const SSystemName = "支付管理子系统";
const char* const SDescription = "完成授权支付的支出、查询等功能";

namespace {

// The description texts in code page 936; valid while the module is loaded.
std::string* gModuleNameAnsi = nullptr;
std::string* gSystemNameAnsi = nullptr;
std::string* gDescriptionAnsi = nullptr;

// A text that cannot be converted becomes an empty string; the result is owned by the caller and
// deleted in gunPlugInPatternFinalization.
std::string* ToAnsi(const char* utf8) { return new std::string(Utf8ToCp936(utf8).value_or(std::string())); }

// A class name that is not valid code page 936 keeps a '?' for each bad
// byte: no class name contains one, so it is reported as unregistered.
std::string ClassNameFromHost(const char* className)
{
  if (!className) return std::string();
  if (auto s = Cp936ToUtf8(className)) return *s;
  return Cp936ToUtf8Lossy(className);
}

}  // namespace

int32_t ShowPlugInWindow(const char* className, TPlugInParam* param)
{
  // Without a record there is no host application to report to.
  if (!param) return -1;
  try {
    // The pointer is kept, not a copy, and OnResourcesReleased reads through it, so the record
    // must live until the release.
    PlugInParam = param;
    PubVariable = param->PubVariable;
    if (!param->PlugInInfo) throw Exception("插件描述记录为空！");
    // The texts stay owned by the module and end with its finalisation, so the host must not free
    // them.
    param->PlugInInfo->ModuleName = gModuleNameAnsi->c_str();
    param->PlugInInfo->SystemName = gSystemNameAnsi->c_str();
    param->PlugInInfo->Description = gDescriptionAnsi->c_str();
    if (param->HostApplication) Application = param->HostApplication;
    if (param->HostScreen) Screen = param->HostScreen;
    ResRefManager->OnBeforeCreate = OnFormBeforeCreate;
    ResRefManager->OnAfterCreate = OnFormCreated;
    ResRefManager->OnRelease = OnResourcesReleased;
    ResRefManager->OnExisting = OnFormExisting;
    ResRefManager->GetResRef(ClassNameFromHost(className), true);
  } catch (...) {
    // Failures are reported through Application instead of crossing the C interface, and the
    // function still returns 0.
    if (Application) Application->HandleException(nullptr);
  }
  return 0;
}

void OnFormBeforeCreate(TResRefManager*, const std::string&, bool&) {}

void OnFormCreated(TResRefManager*, TObject* form)
{
  if (!form->InheritsFrom(ClassOf<TCustomForm>())) return;
  auto* f = static_cast<TCustomForm*>(form);
  // The cast is valid only after the InheritsFrom test; a form of another class, a null flag
  // pointer or a zero flag means a non-modal window.
  bool modal = form->InheritsFrom(ClassOf<TfrmBase>()) && static_cast<TfrmBase*>(form)->ShowModalFlag &&
               *static_cast<TfrmBase*>(form)->ShowModalFlag != 0;
  if (modal) f->ShowModal();
  else f->Show();
}

void OnFormExisting(TResRefManager*, TObject* form)
{
  // An existing form is shown non-modally, whatever its ShowModalFlag.
  if (form->InheritsFrom(ClassOf<TCustomForm>())) static_cast<TCustomForm*>(form)->Show();
}

void OnResourcesReleased(TResRefManager*)
{
  if (PlugInParam && PlugInParam->PlugInManager && PlugInParam->PlugInInfo)
    PlugInParam->PlugInManager->ReleasePlugIn(PlugInParam->PlugInInfo->PlugInID);
}

void DllHandler(int reason)
{
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      SavedApplication = Application;
      SavedScreen = Screen;
      break;
    case DLL_PROCESS_DETACH:
      // Drops the host's objects that ShowPlugInWindow may have put in these globals.
      Application = SavedApplication;
      Screen = SavedScreen;
      break;
    default: break;
  }
}

void InitPlugInModule()
{
  DllProc = DllHandler;
  DllHandler(DLL_PROCESS_ATTACH);
}

void gunPlugInPatternInitialization()
{
  gModuleNameAnsi = ToAnsi(SModuleName);
  gSystemNameAnsi = ToAnsi(SSystemName);
  gDescriptionAnsi = ToAnsi(SDescription);
  ResRefManager = Create<TResRefManager>(nullptr);
}

void gunPlugInPatternFinalization()
{
  TObject::Free(ResRefManager);
  ResRefManager = nullptr;
  delete gModuleNameAnsi;
  delete gSystemNameAnsi;
  delete gDescriptionAnsi;
  gModuleNameAnsi = gSystemNameAnsi = gDescriptionAnsi = nullptr;
}
