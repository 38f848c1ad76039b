// Every test binary runs with the environment its tests expect, also when
// started by hand: the source and build folders, and Qt without a display.
#include <cstdlib>
#include <string>

namespace {

struct TTestEnvironment {
  TTestEnvironment()
  {
    setenv("TALVENOR_SOURCE_DIR", TALVENOR_SOURCE_DIR_DEFAULT, 0);
    setenv("TALVENOR_BINARY_DIR", TALVENOR_BINARY_DIR_DEFAULT, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt wants a private runtime folder (mode 0700); mkdtemp makes one.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
      static std::string dir = "/tmp/talvenor-test-XXXXXX";
      if (mkdtemp(dir.data())) setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
  }
} const kTestEnvironment;

}  // namespace
