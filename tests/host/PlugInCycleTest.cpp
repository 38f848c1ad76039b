// Loading, showing, closing and unloading the real library many times in
// one process: under AddressSanitizer this finds leaks and use after unload.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "host/Host.h"
#include "platform/classes/FormLoader.h"
#include "platform/qt/QtPlatform.h"

namespace {

TEST(PlugInCycleTest, HundredCyclesUnloadCleanly)
{
  FormsInitialization();
  QtInitialization(true);
  {
    THostSettings s;
    s.file = "memory";
    s.budgetYear = 2025;
    s.library = std::string(std::getenv("TALVENOR_BINARY_DIR")) + "/bin/libbTalvenor.so";
    std::ostringstream events;
    THost host(s, events);
    for (int i = 0; i < 100; ++i) {
      ASSERT_EQ(host.Show("TbfrmTalvenor"), 0);
      ASSERT_TRUE(host.Library().Loaded());
      ASSERT_EQ(host.PlugInWindows().size(), 1u);
      host.CloseAll();
      ASSERT_TRUE(host.PlugInWindows().empty());
      ASSERT_FALSE(host.Library().Loaded()) << "cycle " << i;
    }
    std::string all = events.str();
    size_t notices = 0;
    for (size_t p = all.find("release-notice 1001"); p != std::string::npos; p = all.find("release-notice 1001", p + 1))
      ++notices;
    EXPECT_EQ(notices, 100u);
    EXPECT_EQ(all.find("error"), std::string::npos) << all;
  }
  QtFinalization();
  FormsFinalization();
  ClassesFinalization();
}

}  // namespace
