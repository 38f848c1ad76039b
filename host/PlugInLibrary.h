// Loading the plug-in library and receiving its release notices.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plugin/gunPluginDefine.h"
#include "plugin/untIPlugInManager.h"

class TPlugInLibrary {
public:
  explicit TPlugInLibrary(std::string path) : FPath(std::move(path)) {}
  ~TPlugInLibrary() { Unload(); }
  TPlugInLibrary(const TPlugInLibrary&) = delete;
  TPlugInLibrary& operator=(const TPlugInLibrary&) = delete;

  // Loads the library if it is not loaded; raises Exception naming the
  // library and the loader's reason when it or its export is missing.
  void Load();
  void Unload();
  bool Loaded() const { return FHandle != nullptr; }
  void* Handle() const { return FHandle; }
  const std::string& Path() const { return FPath; }
  TShowPlugInWindowProc ShowPlugInWindow() const { return FShow; }

private:
  std::string FPath;
  void* FHandle = nullptr;
  TShowPlugInWindowProc FShow = nullptr;
};

// Keeps the libraries that loading the plug-in library PATH brings in
// loaded for this object's lifetime, so that a process that loads and
// unloads the plug-in again and again (one host after another) maps and
// relocates only the plug-in itself each time. The plug-in is loaded once
// to find them and unloaded at once: its own module state is still new for
// every load. Raises Exception as TPlugInLibrary::Load does.
class TPinnedDependencies {
public:
  explicit TPinnedDependencies(const std::string& path);
  ~TPinnedDependencies();
  TPinnedDependencies(const TPinnedDependencies&) = delete;
  TPinnedDependencies& operator=(const TPinnedDependencies&) = delete;
  // The paths of the libraries kept, as the loader names them.
  const std::vector<std::string>& Names() const { return FNames; }

private:
  std::vector<void*> FHandles;
  std::vector<std::string> FNames;
};

// The host's IPlugInManager: one object for the host's lifetime.
class THostPlugInManager final : public IPlugInManager {
public:
  explicit THostPlugInManager(std::function<void(int32_t)> onRelease) : FOnRelease(std::move(onRelease)) {}
  void ReleasePlugIn(int32_t plugInId) override { FOnRelease(plugInId); }
  int32_t QueryInterface(const TGUID&, void** obj) override
  {
    *obj = nullptr;
    return E_NOINTERFACE;
  }
  int32_t _AddRef() override { return 1; }
  int32_t _Release() override { return 1; }

private:
  std::function<void(int32_t)> FOnRelease;
};
