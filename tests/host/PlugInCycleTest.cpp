// Loading, showing, closing and unloading the real library many times in
// one process: the library must really leave the process each time (nothing
// may pin it), and under AddressSanitizer this finds leaks and use after
// unload.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include <QPixmap>
#include <QPixmapCache>

#include "host/Host.h"
#include "platform/classes/FormLoader.h"
#include "platform/qt/QtPlatform.h"

namespace {

namespace fs = std::filesystem;

std::string BinDir() { return std::string(std::getenv("TALVENOR_BINARY_DIR")) + "/bin"; }

bool StillMapped(const std::string& library)
{
  void* h = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

struct TCycleCase {
  const char* name;
  bool withDatabase;  // the window fills its summary table when shown
  int cycles;
};

class PlugInCycleTest : public ::testing::TestWithParam<TCycleCase> {};

TEST_P(PlugInCycleTest, LibraryLeavesTheProcessAfterEveryClose)
{
  const TCycleCase& c = GetParam();
  fs::path dir = fs::temp_directory_path() / ("cycle-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  THostSettings s;
  s.file = (dir / "host.ini").string();
  s.directory = dir.string();
  s.budgetYear = 2013;
  s.library = BinDir() + "/libbTalvenor.so";
  if (c.withDatabase) {
    std::string db = (dir / "budget.db").string();
    ASSERT_EQ(
        std::system((BinDir() + "/talvenor-gen --lines 2000 --seed 5 --sqlite " + db + " >/dev/null 2>&1").c_str()), 0);
    s.connections = {{"Def", "Provider=SQLite;Data Source=" + db}};
    s.departmentCode = "101001";
    s.levelFlag = "1";
    s.sysParams = {{"11", std::string(std::getenv("TALVENOR_SOURCE_DIR")) + "/templates/"}};
  }
  FormsInitialization();
  QtInitialization(true);
  {
    std::ostringstream events;
    THost host(s, events);
    for (int i = 0; i < c.cycles; ++i) {
      ASSERT_EQ(host.Show("TbfrmTalvenor"), 0);
      ASSERT_TRUE(StillMapped(s.library));
      ASSERT_EQ(host.PlugInWindows().size(), 1u);
      host.CloseAll();
      ASSERT_TRUE(host.PlugInWindows().empty());
      ASSERT_FALSE(host.Library().Loaded()) << "cycle " << i;
      ASSERT_FALSE(StillMapped(s.library)) << "cycle " << i << ": something keeps the library in the process";
    }
    std::string all = events.str();
    size_t notices = 0;
    for (size_t p = all.find("release-notice 1001"); p != std::string::npos; p = all.find("release-notice 1001", p + 1))
      ++notices;
    EXPECT_EQ(notices, static_cast<size_t>(c.cycles));
    EXPECT_EQ(all.find("error"), std::string::npos) << all;
  }
  QtFinalization();
  FormsFinalization();
  ClassesFinalization();
  fs::remove_all(dir);
}

// The pixmaps a window's widgets draw into Qt's cache are keyed on that
// window's palettes and icons and never used again: the cache is emptied when
// the library leaves, so it does not fill up over many show/close cycles.
TEST(PlugInCycleMemoryTest, PixmapCacheIsEmptiedWhenTheLibraryLeaves)
{
  fs::path dir = fs::temp_directory_path() / ("cycle-cache-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  THostSettings s;
  s.file = (dir / "host.ini").string();
  s.directory = dir.string();
  s.budgetYear = 2013;
  s.library = BinDir() + "/libbTalvenor.so";
  FormsInitialization();
  QtInitialization(true);
  {
    std::ostringstream events;
    THost host(s, events);
    const QString marker = QStringLiteral("talvenor-test-marker");
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(host.Show("TbfrmTalvenor"), 0);
      Application->ProcessMessages();  // the window paints
      QPixmap px(4, 4);
      px.fill(Qt::red);
      ASSERT_TRUE(QPixmapCache::insert(marker, px));
      QPixmap found;
      ASSERT_TRUE(QPixmapCache::find(marker, &found));
      host.CloseAll();
      ASSERT_FALSE(host.Library().Loaded());
      EXPECT_FALSE(QPixmapCache::find(marker, &found)) << "cycle " << i << ": the cache kept what was drawn";
    }
  }
  QtFinalization();
  FormsFinalization();
  ClassesFinalization();
  fs::remove_all(dir);
}

// An office worker keeps the plug-in's own libraries loaded from one
// department's host to the next; the plug-in itself still leaves.
TEST(PinnedDependenciesTest, KeepThePlugInsLibrariesButNotThePlugIn)
{
  THostSettings s;
  s.budgetYear = 2013;
  s.library = BinDir() + "/libbTalvenor.so";
  FormsInitialization();
  QtInitialization(true);
  std::vector<std::string> kept;
  size_t linked = 0, left = 0;  // the loader's own, not glibc's converters, which it keeps itself
  {
    TPinnedDependencies pins(s.library);
    kept = pins.Names();
    EXPECT_FALSE(StillMapped(s.library));
    std::ostringstream events;
    THost host(s, events);
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(host.Show("TbfrmTalvenor"), 0);
      host.CloseAll();
      EXPECT_FALSE(StillMapped(s.library)) << "cycle " << i;
      for (const std::string& name : kept) EXPECT_TRUE(StillMapped(name)) << name;
    }
  }
  for (const std::string& name : kept) {
    if (name.find("/gconv/") != std::string::npos) continue;
    ++linked;
    left += StillMapped(name) ? 0 : 1;
  }
  EXPECT_THROW(TPinnedDependencies(BinDir() + "/no-such-plug-in.so"), Exception);
  QtFinalization();
  FormsFinalization();
  ClassesFinalization();
  // A build whose test programs link every library of the plug-in (the
  // sanitizer build) leaves nothing to keep.
  if (linked == 0) GTEST_SKIP() << "this test program links every library the plug-in needs";
  EXPECT_EQ(left, linked) << "the libraries leave with the object that kept them";
}

INSTANTIATE_TEST_SUITE_P(Cases, PlugInCycleTest,
                         ::testing::Values(TCycleCase{"EmptyWindow", false, 100}, TCycleCase{"FilledReport", true, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
