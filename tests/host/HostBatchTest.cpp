// The real host running the real library in batch mode.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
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

// The README's main job on a generated SQLite database: open the window,
// export, print to the PDF printer, preview to PNG, pick the other budget
// type, export again, close.
class HostMainJobTest : public HostBatchTest {
protected:
  void SetUp() override
  {
    HostBatchTest::SetUp();
    Db = Dir / "budget.db";
    std::string gen = BinDir() + "/talvenor-gen --lines 2000 --seed 3 --sqlite " + Db.string() + " 2>/dev/null";
    ASSERT_EQ(std::system(gen.c_str()), 0);
    Out = Dir / "out";
    fs::create_directories(Out);
  }
  std::string JobConfig()
  {
    return Config("[user]\nlevel_flag = 1\n[department]\ncode = 101001\n[connections]\nDef = Provider=SQLite;Data Source=" +
                      Db.string() + "\n[sysparams]\n11 = " + Templates() + "/\n[printer]\npdf = " + (Dir / "printed.pdf").string() + "\n",
                  "budget_year = 2013\n");
  }
  // Relative to the settings file, as a site writes it.
  std::string Templates() const
  {
    return fs::relative(fs::path(std::getenv("TALVENOR_SOURCE_DIR")) / "templates", Dir).string();
  }
  static std::string Capture(const std::string& command)
  {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
    return out;
  }
  fs::path Db, Out;
};

TEST_F(HostMainJobTest, ExportsPrintsAndPreviewsBothBudgetTypes)
{
  const std::string out = Out.string() + "/";
  const fs::path png = Dir / "preview.png";
  TRun r = RunHost(JobConfig() + " --batch show:TbfrmTalvenor export:" + out + " print preview:" + png.string() +
                   " pick:预算数 export:" + out + " close:all windows");
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  const std::string done = "message Sorvandt 7.1-提示信息: 数据导出成功。\n";
  const std::string head = out + "教育局2013年国库集中支付改革";
  EXPECT_EQ(r.out, "show TbfrmTalvenor -> 0\n" + done + "export " + head + "控制数汇总范围划分建议表.xls\n" +
                       "print\npreview " + png.string() + "\npick 预算数\n" + done + "export " + head +
                       "预算数汇总范围划分建议表.xls\nrelease-notice 1001\nwindows 0\n");
  // The workbooks, read by an independent reader: the title, and numbers.
  for (const char* type : {"控制数", "预算数"}) {
    std::string xls = head + type + "汇总范围划分建议表.xls";
    std::string cells = Capture("/usr/bin/python3 -c 'import sys, xlrd\ns = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                "print(s.cell_value(0, 0))\nprint(sum(1 for r in range(s.nrows) for c in range(s.ncols) "
                                "if s.cell_type(r, c) == 2))' '" + xls + "'");
    EXPECT_EQ(cells.substr(0, cells.find('\n')), "教育局2013年国库集中支付改革范围划分汇总建议表") << type;
    EXPECT_GT(std::atoi(cells.substr(cells.find('\n') + 1).c_str()), 10) << type;
  }
  std::string pdf = Capture("pdftotext -layout '" + (Dir / "printed.pdf").string() + "' -");
  EXPECT_NE(pdf.find("教育局2013年国库集中支付改革范围划分汇总建议表"), std::string::npos);
  EXPECT_NE(pdf.find("（按‘二上’预算数核定）"), std::string::npos);
  EXPECT_NE(pdf.find("页第1页"), std::string::npos);
  // A PNG of the first page: its signature, and a landscape picture.
  std::ifstream in(png, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  auto be32 = [&](size_t at) {
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
  };
  EXPECT_GT(be32(16), be32(20));
  EXPECT_GT(be32(20), 500u);
}

TEST_F(HostMainJobTest, FundStepFillsThatFundNaturesDetailTable)
{
  const std::string out = Out.string() + "/";
  TRun r = RunHost(JobConfig() + " --batch show:TbfrmTalvenor fund:公共财政预算资金 export:" + out + " close:all");
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_EQ(r.out, "show TbfrmTalvenor -> 0\nfund 公共财政预算资金\nmessage Sorvandt 7.1-提示信息: 数据导出成功。\nexport " + out +
                       "教育局2013年国库集中支付改革控制数公共财政预算资金范围划分建议表.xls\nrelease-notice 1001\n");
}

TEST_F(HostMainJobTest, ContinuousExportWritesEveryFundNatureIntoTheFolder)
{
  const std::string out = Out.string();
  TRun r = RunHost(JobConfig() + " --batch show:TbfrmTalvenor continuous:on export:" + out + " close:all");
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_EQ(r.out, "show TbfrmTalvenor -> 0\ncontinuous on\nmessage Sorvandt 7.1-提示信息: 数据导出成功。\nexport " + out +
                       "/\nrelease-notice 1001\n");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(Out)) names.insert(e.path().filename().string());
  EXPECT_EQ(names.count("2013年国库集中支付改革控制数汇总范围划分建议表.xls"), 1u);
  EXPECT_GT(names.size(), 2u);
}

TEST_F(HostMainJobTest, DialogsNobodyAnswersAreCancelledAndDisabledCommandsRefused)
{
  struct TCase {
    std::string steps;
    int code;
    std::string out, errorPart;
  } cases[] = {
      // The folder browser of the continuous mode gets no folder for a file.
      {"continuous:on export:" + (Out / "a.xls").string(), 1,
       "show TbfrmTalvenor -> 0\ncontinuous on\ndialog 请选择保存路径 cancelled\n", "asked for no file"},
      // A budget type the window does not offer.
      {"pick:其他数", 1, "show TbfrmTalvenor -> 0\n", "no budget type '其他数'"},
      // A fund nature the window does not offer.
      {"fund:其他资金", 1, "show TbfrmTalvenor -> 0\n", "no fund nature '其他资金'"},
  };
  for (const TCase& c : cases) {
    TRun r = RunHost(JobConfig() + " --batch show:TbfrmTalvenor " + c.steps);
    EXPECT_EQ(r.code, c.code) << c.steps;
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.steps;
    EXPECT_NE(r.err.find(c.errorPart), std::string::npos) << c.steps << ": " << r.err;
  }
  EXPECT_TRUE(fs::is_empty(Out));
  // Without a department the window is empty and its commands are disabled.
  TRun r = RunHost(Config() + " --batch show:TbfrmTalvenor print");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("the command of the step print is disabled"), std::string::npos) << r.err;
}

TEST_F(HostBatchTest, ReportStepsCheckTheirArgumentsBeforeAnythingRuns)
{
  for (const char* step : {"preview:page.pdf", "preview", "continuous:maybe", "print:now", "pick", "fund", "export"}) {
    TRun r = RunHost(Config() + " --batch show:TbfrmTalvenor " + step);
    EXPECT_EQ(r.code, 2) << step;
    EXPECT_TRUE(r.out.empty()) << step << ": " << r.out;
    EXPECT_EQ(r.err.rfind("talvenor-host: ", 0), 0u) << step << ": " << r.err;
  }
}

}  // namespace
