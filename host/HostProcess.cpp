/*
 * Ties process-wide setup to object lifetimes: constructors set up, destructors undo, so
 * declaration order in the caller decides teardown order.
 */
#include "host/HostProcess.h"

#include <cstdlib>
#include <filesystem>

#include "platform/classes/FormLoader.h"
#include "platform/forms/Forms.h"
#include "platform/qt/QtPlatform.h"

THostUnits::THostUnits()
{
  FormsInitialization();
  QtInitialization(true);
}

THostUnits::~THostUnits()
{
  QtFinalization();
  FormsFinalization();
  ClassesFinalization();
}

TRuntimeDir::TRuntimeDir()
{
  if (std::getenv("XDG_RUNTIME_DIR")) return;
  std::string dir = std::filesystem::temp_directory_path().string() + "/talvenor-host-XXXXXX";
  // mkdtemp fills in the X's within dir itself. On failure FDir stays empty, which tells the
  // destructor there is nothing to remove.
  if (!mkdtemp(dir.data())) return;
  FDir = dir;
  setenv("XDG_RUNTIME_DIR", FDir.c_str(), 1);
}

TRuntimeDir::~TRuntimeDir()
{
  if (FDir.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(FDir, ec);
}

bool ChoosePlatform(bool batch)
{
  // A platform or display already named in the environment is kept, in batch mode too.
  if (std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return true;
  if (!batch) return false;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return true;
}
