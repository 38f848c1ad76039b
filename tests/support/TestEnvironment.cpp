// Every test binary runs with the environment its tests expect, also when
// started by hand: the source and build folders, and Qt without a display.
#include <cstdlib>

namespace {

struct TTestEnvironment {
  TTestEnvironment()
  {
    setenv("TALVENOR_SOURCE_DIR", TALVENOR_SOURCE_DIR_DEFAULT, 0);
    setenv("TALVENOR_BINARY_DIR", TALVENOR_BINARY_DIR_DEFAULT, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
} const kTestEnvironment;

}  // namespace
