// What a process that runs the host sets up around its THost: the window
// system's platform, Qt's private runtime folder and the host's units.
#pragma once

#include <string>

// The host's units, initialised in dependency order and finalised in reverse.
struct THostUnits {
  THostUnits();
  ~THostUnits();
  THostUnits(const THostUnits&) = delete;
  THostUnits& operator=(const THostUnits&) = delete;
};

// Qt wants a private runtime folder (mode 0700); without one it warns on
// every start. Made when the session has none (XDG_RUNTIME_DIR then names
// it, for this process and those it starts), and removed with what Qt put in
// it when the object goes, on every exit path.
class TRuntimeDir {
public:
  TRuntimeDir();
  ~TRuntimeDir();
  TRuntimeDir(const TRuntimeDir&) = delete;
  TRuntimeDir& operator=(const TRuntimeDir&) = delete;

private:
  std::string FDir;
};

// Batch mode needs no display: without one it runs on the offscreen
// platform. The frame window does; false when there is none to open it on.
bool ChoosePlatform(bool batch);
