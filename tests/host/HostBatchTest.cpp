// The real host running the real library in batch mode.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

struct TRun {
  int code;
  std::string out, err;
};

std::string BinDir() { return std::string(std::getenv("TALVENOR_BINARY_DIR")) + "/bin"; }

TRun RunHost(const std::string& args)
{
  fs::path err = fs::temp_directory_path() / ("host-err-" + std::to_string(::getpid()));
  std::string cmd = BinDir() + "/talvenor-host " + args + " 2>" + err.string();
  TRun r{};
  FILE* p = ::popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream e(err);
  r.err.assign(std::istreambuf_iterator<char>(e), {});
  fs::remove(err);
  return r;
}

class HostBatchTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Dir = fs::temp_directory_path() / ("host-test-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string Config(const std::string& extra = "", const std::string& host = "budget_year = 2025\n")
  {
    fs::path f = Dir / "host.ini";
    std::ofstream(f) << "[host]\n" << host << "library = " << BinDir() << "/libbTalvenor.so\n" << extra;
    return "--config " + f.string();
  }
  fs::path Dir;
};

TEST_F(HostBatchTest, ShowsOneWindowForTwoRequestsAndReleasesOnceWhenClosed)
{
  TRun r = RunHost(Config() + " --batch show:TbfrmTalvenor show:tbfrmtalvenor windows close:all windows");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "show TbfrmTalvenor -> 0\n"
            "show tbfrmtalvenor -> 0\n"
            "windows 1\n"
            "window TbfrmTalvenor 支付范围划分建议表汇总打印\n"
            "release-notice 1001\n"
            "windows 0\n");
}

TEST_F(HostBatchTest, UnregisteredClassIsReportedThroughTheHostsHandler)
{
  TRun r = RunHost(Config() + " --batch show:NoSuchWindow windows");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "error 类NoSuchWindow没有进行注册或不存在！\nshow NoSuchWindow -> 0\nwindows 0\n");
}

TEST_F(HostBatchTest, WindowsCanOpenAgainAfterTheLibraryWasUnloaded)
{
  TRun r = RunHost(Config() + " --batch show:TbfrmTalvenor close:all show:TfrmBsTrvTC windows close:all");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "show TbfrmTalvenor -> 0\nrelease-notice 1001\nshow TfrmBsTrvTC -> 0\nwindows 1\n"
            "window TfrmBsTrvTC \nrelease-notice 1001\n");
}

TEST_F(HostBatchTest, ChildMenusJoinTheFramesMenuBarWhileTheWindowIsOpen)
{
  TRun r = RunHost(Config() + " --batch menus show:TbfrmTalvenor menus close:all menus");
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string own = "menus 系统(&X)|报表(&R)|窗口(&W)|帮助(&H)\n";
  EXPECT_EQ(r.out, own + "show TbfrmTalvenor -> 0\n" + "menus 系统(&X)|辅助功能(&S)|数据操作(&P)|窗口(&W)|帮助(&H)\n" +
                       "release-notice 1001\n" + own);
}

struct TBadRun {
  const char* name;
  std::string args;
  int code;
  const char* errorPart;
};

TEST_F(HostBatchTest, BadInvocationsAreOneLineErrorsWithNonZeroExit)
{
  std::string good = Config();
  fs::path missing = Dir / "nothing.ini";
  fs::path badYear = Dir / "bad.ini";
  std::ofstream(badYear) << "[host]\nbudget_year = soon\n";
  fs::path noLib = Dir / "nolib.ini";
  std::ofstream(noLib) << "[host]\nbudget_year = 2025\nlibrary = " << (Dir / "libnone.so").string() << "\n";
  fs::path noExport = Dir / "noexport.ini";
  std::ofstream(noExport) << "[host]\nbudget_year = 2025\nlibrary = " << BinDir() << "/libtalvenor_noexport.so\n";
  const TBadRun cases[] = {
      {"unknown step", good + " --batch show:TbfrmTalvenor dance", 2, "unknown batch step 'dance'"},
      {"step without argument", good + " --batch show", 2, "needs an argument"},
      {"no config", "--batch windows", 2, "--config FILE is required"},
      {"missing settings", "--config " + missing.string() + " --batch windows", 1, "cannot read the settings file"},
      {"bad year", "--config " + badYear.string() + " --batch windows", 1, "budget_year must be a year"},
      {"missing library", "--config " + noLib.string() + " --batch windows", 1, "cannot load the plug-in library"},
      {"missing export", "--config " + noExport.string() + " --batch windows", 1, "has no export ShowPlugInWindow"},
  };
  for (const TBadRun& c : cases) {
    TRun r = RunHost(c.args);
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_NE(r.err.find(c.errorPart), std::string::npos) << c.name << ": " << r.err;
    // One line saying what is wrong; the usage may follow it.
    std::string first = r.err.substr(0, r.err.find('\n') + 1);
    EXPECT_EQ(first.rfind("talvenor-host: ", 0), 0u) << c.name << ": " << r.err;
    EXPECT_NE(first.find(c.errorPart), std::string::npos) << c.name << ": " << r.err;
    EXPECT_TRUE(first.size() == r.err.size() || r.err.compare(first.size(), 6, "usage:") == 0) << c.name << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.name;
  }
}

}  // namespace
