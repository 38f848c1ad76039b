#include "host/PlugInLibrary.h"

#include <dlfcn.h>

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
