/*
 * Loads the plug-in with dlopen, resolves its one export, and can hold its dependencies in memory
 * between loads. TPlugInLibrary owns a single loader reference; TPinnedDependencies uses a
 * temporary one to learn which objects a load adds, then keeps its own reference to each.
 */
#include "host/PlugInLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <set>

#include "platform/rtl/SysUtils.h"

void TPlugInLibrary::Load()
{
  if (FHandle) return;
  void* h = dlopen(FPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    throw Exception("cannot load the plug-in library " + FPath + ": " + (why ? why : "unknown reason"));
  }
  auto show = reinterpret_cast<TShowPlugInWindowProc>(dlsym(h, kShowPlugInWindowName));
  if (!show) {
    dlclose(h);
    throw Exception("the plug-in library " + FPath + " has no export " + kShowPlugInWindowName);
  }
  // Both fields are set only once the export is found, so a failed Load leaves the object unloaded
  // and can be retried.
  FHandle = h;
  FShow = show;
}

void TPlugInLibrary::Unload()
{
  if (!FHandle) return;
  void* h = FHandle;
  FHandle = nullptr;
  FShow = nullptr;
  dlclose(h);
}

namespace {

std::set<std::string> LoadedObjects()
{
  std::set<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        // The main program is listed with an empty name and is skipped.
        if (info->dlpi_name && *info->dlpi_name) static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
        return 0;
      },
      &names);
  return names;
}

}  // namespace

TPinnedDependencies::TPinnedDependencies(const std::string& path)
{
  const std::set<std::string> before = LoadedObjects();
  TPlugInLibrary library(path);
  library.Load();
  for (const std::string& name : LoadedObjects()) {
    if (before.count(name)) continue;
    // Already loaded: this only takes a reference. The plug-in's own handle
    // is the library's; its path may be spelt otherwise than PATH.
    void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) continue;
    // dlopen returns the same handle for an object already loaded, so this match is the plug-in
    // itself. Its extra reference is dropped at once; otherwise it would stay mapped after
    // library's destructor runs at the end of this constructor.
    if (h == library.Handle()) {
      dlclose(h);
    } else {
      FHandles.push_back(h);
      FNames.push_back(name);
    }
  }
}

TPinnedDependencies::~TPinnedDependencies()
{
  for (auto it = FHandles.rbegin(); it != FHandles.rend(); ++it) dlclose(*it);
}
