// The real host running the real library in batch mode.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "host/Batch.h"
#include "host/frame/QtSteps.h"
#include "plugin/untIReportWindow.h"
#include "tests/host/HostRun.h"
#include "tests/support/PasswordTailCases.h"

namespace {

namespace fs = std::filesystem;

// Runs the host as a separate process on batch steps and compares its exit status, standard output
// and standard error with what is expected. This fixture gives a test its own folder and writes
// the settings file into it. HostMainJobTest builds on it with a generated SQLite database, an
// output folder and settings for one department, and reads the written workbooks, PDFs and
// pictures back with other tools. SetUp must have made the folder before Config can write there.
// Config uses one file name, so a later call replaces the settings of an earlier one, and the host
// must have run by then.
class HostBatchTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The process id separates test programs that run at the same time, and the test's name
    // separates tests within one program.
    Dir = fs::temp_directory_path() / ("host-test-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir);
  }
  // Everything a test writes below Dir goes with it, so a failed test leaves no outputs to look
  // at.
  void TearDown() override { fs::remove_all(Dir); }
  // Returns the command-line option with the path, not the path alone. HOST replaces the default
  // lines of the [host] section, while EXTRA follows the library line and so must open its own
  // section before it sets other keys.
  std::string Config(const std::string& extra = "", const std::string& host = "budget_year = 2025\n")
  {
    fs::path f = Dir / "host.ini";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its permissions change and the host reads it.
    std::ofstream(f) << "[host]\n" << host << "library = " << BinDir() << "/libbTalvenor.so\n" << extra;
    // Private, as a settings file that may hold a password must be.
    fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write);
    return "--config " + f.string();
  }
  fs::path Dir;
};

TEST_F(HostBatchTest, ShowsOneWindowForTwoRequestsAndReleasesOnceWhenClosed)
{
  // The two spellings differ in case but must lead to the same window: the first count is 1, and a
  // single release notice follows the close.
  TRun r = RunHost(Config() + " --batch show:TbfrmTalvenor show:tbfrmtalvenor windows close:all windows");
  EXPECT_EQ(r.code, kExitDone) << r.err;
  // Comparing the whole output also fixes the order: the release notice comes from close:all,
  // after the first window list and before the second.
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
  // The batch goes on after the error and ends with the status for errors.
  EXPECT_EQ(r.code, kExitErrors) << r.err;
  // The show step still prints 0 after the error line, so a caller learns of the failure from that
  // line and the exit status, not from the step's number.
  EXPECT_EQ(r.out, "error 类NoSuchWindow没有进行注册或不存在！\nshow NoSuchWindow -> 0\nwindows 0\n");
}

// Without --config the host reads the user's own settings file, as the
// desktop entry starts it; --help and --version need no settings at all.
TEST_F(HostBatchTest, OwnSettingsFileHelpAndVersion)
{
  const fs::path own = Dir / "config" / "talvenor" / "host.ini";
  setenv("XDG_CONFIG_HOME", (Dir / "config").c_str(), 1);
  TRun r = RunHost("--batch windows");
  EXPECT_EQ(r.code, kExitUsage);
  // Just the first line is compared, because more text may follow the message.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "talvenor-host: no --config FILE and no " + own.string());
  fs::create_directories(own.parent_path());
  // Cutting "--config " from what Config returns leaves the path. The file is moved, not copied,
  // so it keeps its private permissions at the new place.
  fs::rename(Config().substr(std::string("--config ").size()), own);
  r = RunHost("--batch windows");
  EXPECT_EQ(r.code, kExitDone) << r.err;
  EXPECT_EQ(r.out, "windows 0\n");
  // The variable was set in the test process itself, from which the host inherits it; left set, it
  // would reach later tests in the same process.
  unsetenv("XDG_CONFIG_HOME");

  r = RunHost("--version");
  EXPECT_EQ(r.code, kExitDone);
  EXPECT_EQ(r.out, "talvenor-host " TALVENOR_PROJECT_VERSION "\n");
  r = RunHost("--help");
  EXPECT_EQ(r.code, kExitDone);
  // rfind with position 0 can match at the very start only, so this asks whether the text begins
  // with the usage line. The same form is used for prefixes throughout these tests.
  EXPECT_EQ(r.out.rfind("usage: talvenor-host [--config FILE] [--batch STEP...]\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
}

// The table of steps is the one vocabulary: --help and README's batch table
// list exactly its steps.
TEST(BatchStepTable, HelpAndReadmeListExactlyTheTablesSteps)
{
  // The Qt steps are registered in the test process too, so that BatchStepKinds holds them for the
  // comparisons below. They are moved out of the list, not copied.
  for (TBatchStepKind& k : QtBatchSteps()) RegisterBatchStep(std::move(k));
  std::set<std::string> table;
  for (const TBatchStepKind& k : BatchStepKinds()) table.insert(k.name);
  // Without a lower bound, an empty table would agree with a README whose table was not found.
  ASSERT_GT(table.size(), 10u);

  std::ifstream in(std::string(std::getenv("TALVENOR_SOURCE_DIR")) + "/README.md");
  std::set<std::string> readme;
  bool inTable = false;
  for (std::string line; std::getline(in, line);) {
    // The header row switches reading on, and the first later line that does not start with a bar
    // ends it. Rows without a backtick after the bar, such as the separator row, are passed over.
    if (line.rfind("| step | does | prints |", 0) == 0) inTable = true;
    else if (inTable && line.rfind("|", 0) != 0) break;
    else if (inTable && line.rfind("| `", 0) == 0) {
      // The text between the first two bars: "| `show:X` | opens |" gives " `show:X` ". Backticks
      // in the other columns therefore do not count as steps.
      const std::string cell = line.substr(1, line.find('|', 1) - 1);
      // One cell may name several steps. AT stands on an opening backtick; the inner find goes to
      // its closing one and the outer find to the next opening one, so the marks must come in
      // pairs.
      for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', cell.find('`', at + 1) + 1)) {
        const std::string token = cell.substr(at + 1, cell.find('`', at + 1) - at - 1);
        // Drops the argument: "show:X" becomes "show". A token without a colon is kept whole,
        // since substr takes a length of npos as the rest.
        readme.insert(token.substr(0, token.find(':')));
      }
    }
  }
  EXPECT_EQ(readme, table);

  TRun r = RunHost("--help");
  EXPECT_EQ(r.code, kExitDone);
  // The two spaces before and the one after make the name match as a whole entry, with its
  // argument if it has one. A longer step name that merely contains this one does not satisfy the
  // check.
  for (const TBatchStepKind& k : BatchStepKinds())
    EXPECT_NE(r.out.find("  " + k.name + (k.argument.empty() ? " " : ":" + k.argument + " ")), std::string::npos)
        << k.name << " in " << r.out;
}

TEST_F(HostBatchTest, WindowsCanOpenAgainAfterTheLibraryWasUnloaded)
{
  // The second show comes after the first release notice, so the window must open from scratch and
  // its close must give a notice of its own.
  TRun r = RunHost(Config() + " --batch show:TbfrmTalvenor close:all show:TfrmBsTrvTC windows close:all");
  EXPECT_EQ(r.code, kExitDone) << r.err;
  EXPECT_EQ(r.out,
            "show TbfrmTalvenor -> 0\nrelease-notice 1001\nshow TfrmBsTrvTC -> 0\nwindows 1\n"
            "window TfrmBsTrvTC \nrelease-notice 1001\n");
}

TEST_F(HostBatchTest, ChildMenusJoinTheFramesMenuBarWhileTheWindowIsOpen)
{
  TRun r = RunHost(Config() + " --batch menus show:TbfrmTalvenor menus close:all menus");
  EXPECT_EQ(r.code, kExitDone) << r.err;
  const std::string own = "menus 系统(&X)|报表(&R)|窗口(&W)|帮助(&H)\n";
  // While the window is open, its two menus stand where the frame's report menu was, and the
  // system, window and help menus stay. The last line must equal the first, or closing has left
  // something of the child behind.
  EXPECT_EQ(r.out, own + "show TbfrmTalvenor -> 0\n" + "menus 系统(&X)|辅助功能(&S)|数据操作(&P)|窗口(&W)|帮助(&H)\n" +
                       "release-notice 1001\n" + own);
}

TEST_F(HostBatchTest, BatchModeNeedsNoDisplayAndTheFrameSaysItNeedsOne)
{
  // These are options that take variables out of the host's environment. QT_QPA_PLATFORM goes as
  // well, since it could name a Qt platform that needs no display and so hide the refusal tested
  // below.
  const std::string noDisplay = "-u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY";
  TRun batch = RunHost(Config() + " --batch menus", noDisplay);
  EXPECT_EQ(batch.code, kExitDone) << batch.err;
  EXPECT_EQ(batch.out, "menus 系统(&X)|报表(&R)|窗口(&W)|帮助(&H)\n");

  // Without --batch the same settings start the frame window, which must stop with a plain message
  // before printing anything.
  TRun frame = RunHost(Config(), noDisplay);
  EXPECT_EQ(frame.code, kExitStopped);
  EXPECT_EQ(frame.err,
            "talvenor-host: the frame window needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
            "use --batch to run without one\n");
  EXPECT_TRUE(frame.out.empty());
}

// One refused command line. NAME labels the case in a failure's message, and errorPart must stand
// in the first line of standard error.
struct TBadRun {
  const char* name;
  std::string args;
  int code;
  const char* errorPart;
};

TEST_F(HostBatchTest, LeavesNoFolderInTheTemporaryDirectory)
{
  // A fresh folder inside Dir serves as the host's temporary directory. The settings files lie
  // outside it, so whatever is found in it afterwards was left by the run.
  fs::path tmp = Dir / "tmp";
  fs::create_directories(tmp);
  fs::path noLib = Dir / "nolib.ini";
  std::ofstream(noLib) << "[host]\nbudget_year = 2025\nlibrary = " << (Dir / "libnone.so").string() << "\n";
  const std::pair<std::string, int> runs[] = {
      {Config() + " --batch show:TbfrmTalvenor windows close:all", 0},
      {"--config " + noLib.string() + " --batch windows", 1},  // an error exit
  };
  for (const auto& [args, code] : runs) {
    // Without XDG_RUNTIME_DIR the host cannot put files into that folder, where this test would
    // not see them.
    TRun r = RunHost(args, "-u XDG_RUNTIME_DIR TMPDIR=" + tmp.string());
    EXPECT_EQ(r.code, code) << args << ": " << r.err;
    // The message is built only when the check fails, and then the folder has an entry, so the
    // iterator can be dereferenced.
    EXPECT_TRUE(fs::is_empty(tmp)) << args << ": " << fs::directory_iterator(tmp)->path();
  }
}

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
  // Nobody's own settings file takes the place of the missing --config.
  setenv("XDG_CONFIG_HOME", (Dir / "config").c_str(), 1);
  fs::path provider = Dir / "provider.ini", deptClass = Dir / "class.ini";
  std::ofstream(provider) << "[host]\nbudget_year = 2025\n[connections]\nDef = Provider=Foo.Bar;Data Source=x.db\n";
  std::ofstream(deptClass) << "[host]\nbudget_year = 2025\n[department]\ncode = 101001\nclass = 1\n";
  // Two kinds of refusal are told apart by status: kExitUsage for a command line that is wrong in
  // itself, and kExitStopped, which is 1, for settings or a library that turn out unusable.
  const TBadRun cases[] = {
      {"unknown step", good + " --batch show:TbfrmTalvenor dance", kExitUsage, "unknown batch step 'dance'"},
      {"step without argument", good + " --batch show", kExitUsage, "needs an argument"},
      {"no config", "--batch windows", kExitUsage, "no --config FILE and no "},
      {"missing settings", "--config " + missing.string() + " --batch windows", kExitStopped,
       "cannot read the settings file"},
      {"bad year", "--config " + badYear.string() + " --batch windows", kExitStopped, "budget_year must be a year"},
      {"missing library", "--config " + noLib.string() + " --batch windows", kExitStopped,
       "cannot load the plug-in library"},
      {"missing export", "--config " + noExport.string() + " --batch windows", kExitStopped,
       "has no export ShowPlugInWindow"},
      {"unknown provider", "--config " + provider.string() + " --batch windows", 1,
       "[connections] Def: unknown provider 'Foo.Bar'"},
      {"department class", "--config " + deptClass.string() + " --batch windows", 1,
       "[department] class: the department's class is read from its row of pubdept"},
      // Before: an uncaught stream exception (a folder), reading without end (a device).
      {"settings a folder", "--config " + Dir.string() + " --batch windows", 1,
       "cannot read the settings file: it is a folder"},
      {"settings a device", "--config /dev/zero --batch windows", 1,
       "cannot read the settings file: it is no regular file"},
  };
  for (const TBadRun& c : cases) {
    TRun r = RunHost(c.args);
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_NE(r.err.find(c.errorPart), std::string::npos) << c.name << ": " << r.err;
    // One line saying what is wrong; the usage may follow it.
    std::string first = r.err.substr(0, r.err.find('\n') + 1);
    // FIRST includes its newline. An error text without one makes find return npos, npos + 1 wraps
    // to 0, and FIRST is empty, so this check also fails for an unfinished line.
    EXPECT_EQ(first.rfind("talvenor-host: ", 0), 0u) << c.name << ": " << r.err;
    EXPECT_NE(first.find(c.errorPart), std::string::npos) << c.name << ": " << r.err;
    // Either the first line is the whole text, or the characters right after it are "usage:"; a
    // second line of error text fails.
    EXPECT_TRUE(first.size() == r.err.size() || r.err.compare(first.size(), 6, "usage:") == 0)
        << c.name << ": " << r.err;
    // Refusals go to standard error, so a script that reads the steps' output gets nothing from a
    // run that did not start.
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
    // The base goes first because Db and Out are paths below Dir.
    HostBatchTest::SetUp();
    Db = Dir / "budget.db";
    // A fixed seed and line count ask for the same data on every run, which the expected names and
    // amounts rely on. If the generator fails, the ASSERT below keeps the test body from running.
    std::string gen = BinDir() + "/talvenor-gen --lines 2000 --seed 3 --sqlite " + Db.string() + " 2>/dev/null";
    ASSERT_EQ(std::system(gen.c_str()), 0);
    Out = Dir / "out";
    fs::create_directories(Out);
  }
  // Settings for a whole report job. templatesEnd is what follows the template path, so "" leaves
  // out its slash; a DEF that is not empty replaces the SQLite connection. Printing goes to
  // printed.pdf in Dir. The year is 2013 instead of Config's 2025, and the expected file names
  // contain it.
  std::string JobConfig(const std::string& templatesEnd = "/", const std::string& code = "101001",
                        const std::string& def = "")
  {
    return Config("[user]\nlevel_flag = 1\n[department]\ncode = " + code +
                      "\n[connections]\nDef = " + (def.empty() ? "Provider=SQLite;Data Source=" + Db.string() : def) +
                      "\n[sysparams]\n11 = " + Templates() + templatesEnd +
                      "\n[printer]\npdf = " + (Dir / "printed.pdf").string() + "\n",
                  "budget_year = 2013\n");
  }
  // Runs SQL statements on the SQLite database with an independent client.
  void Sql(const std::string& statements)
  {
    // The SQL stands in double quotes for the shell, so it may hold SQL's single quotes, but a
    // double quote, a dollar sign or a backquote would be taken by the shell. executescript
    // accepts several statements at once.
    const std::string cmd =
        "/usr/bin/python3 -c 'import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\n"
        "c.executescript(sys.argv[2])\nc.commit()' '" +
        Db.string() + "' \"" + statements + "\"";
    // A fatal failure returns from this helper only; the calling test goes on, already marked as
    // failed.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << statements;
  }
  // Relative to the settings file, as a site writes it.
  std::string Templates() const
  {
    return fs::relative(fs::path(std::getenv("TALVENOR_SOURCE_DIR")) / "templates", Dir).string();
  }
  // Returns what COMMAND writes to standard output. Its exit status is dropped, so a command that
  // fails shows up as missing text in the caller's checks.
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
  ASSERT_EQ(r.code, kExitDone) << r.err << r.out;
  const std::string done = "message Sorvandt 7.1-提示信息: 数据导出成功。\n";
  const std::string head = out + "教育局2013年国库集中支付改革";
  // The steps print in the order given, and the success message comes before the export line it
  // belongs to. The first export is for 控制数 although no step picked it, so that is the type the
  // window opens with.
  EXPECT_EQ(r.out, "show TbfrmTalvenor -> 0\n" + done + "export " + head + "控制数汇总范围划分建议表.xls\n" +
                       "printed " + (Dir / "printed.pdf").string() + "\nprint\npreview " + png.string() +
                       "\npick 预算数\n" + done + "export " + head +
                       "预算数汇总范围划分建议表.xls\nrelease-notice 1001\nwindows 0\n");
  // The workbooks, read by an independent reader: the title, and numbers.
  for (const char* type : {"控制数", "预算数"}) {
    std::string xls = head + type + "汇总范围划分建议表.xls";
    // Prints two lines: the title cell, then the number of cells of type 2, which is xlrd's type
    // for numbers. Text that only looks like a number is not counted.
    std::string cells = Capture(
        "/usr/bin/python3 -c 'import sys, xlrd\ns = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
        "print(s.cell_value(0, 0))\nprint(sum(1 for r in range(s.nrows) for c in range(s.ncols) "
        "if s.cell_type(r, c) == 2))' '" +
        xls + "'");
    EXPECT_EQ(cells.substr(0, cells.find('\n')), "教育局2013年国库集中支付改革范围划分汇总建议表") << type;
    // The title alone could come from an unfilled sheet; more than ten numeric cells show that
    // amounts were written.
    EXPECT_GT(std::atoi(cells.substr(cells.find('\n') + 1).c_str()), 10) << type;
  }
  // The "-" sends the text to standard output for Capture. The print step ran before the pick, so
  // this is the first budget type's report.
  std::string pdf = Capture("pdftotext -layout '" + (Dir / "printed.pdf").string() + "' -");
  EXPECT_NE(pdf.find("教育局2013年国库集中支付改革范围划分汇总建议表"), std::string::npos);
  EXPECT_NE(pdf.find("（按‘二上’预算数核定）"), std::string::npos);
  EXPECT_NE(pdf.find("页第1页"), std::string::npos);
  // A PNG of the first page: its signature, and a landscape picture.
  std::ifstream in(png, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The height read below ends at byte 23, so a shorter file must stop the test here.
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // PNG stores numbers with the highest byte first: 00 00 04 B0 is 4 * 256 + 176 = 1200. The cast
  // to uint8_t comes before widening, because a plain char may be signed and a byte such as B0
  // would then fill the upper bits with ones.
  auto be32 = [&](size_t at) {
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
  };
  // After the 8-byte signature and the header chunk's length and type, 4 bytes each, the width is
  // at 16 and the height at 20.
  EXPECT_GT(be32(16), be32(20));
  EXPECT_GT(be32(20), 500u);
}

TEST_F(HostMainJobTest, FundStepFillsThatFundNaturesDetailTable)
{
  const std::string out = Out.string() + "/";
  TRun r = RunHost(JobConfig() + " --batch show:TbfrmTalvenor fund:公共财政预算资金 export:" + out + " close:all");
  ASSERT_EQ(r.code, kExitDone) << r.err << r.out;
  // The fund nature takes the place of 汇总 in the file's name, so a detail table does not overwrite
  // the summary of the same budget type.
  EXPECT_EQ(r.out,
            "show TbfrmTalvenor -> 0\nfund 公共财政预算资金\nmessage Sorvandt 7.1-提示信息: 数据导出成功。\nexport " +
                out + "教育局2013年国库集中支付改革控制数公共财政预算资金范围划分建议表.xls\nrelease-notice 1001\n");
}

TEST_F(HostMainJobTest, ContinuousExportWritesEveryFundNatureIntoTheFolder)
{
  const std::string out = Out.string();
  // The folder is given without its trailing slash here, and the export line must still report it
  // with one.
  TRun r = RunHost(JobConfig() + " --batch show:TbfrmTalvenor continuous:on export:" + out + " close:all");
  ASSERT_EQ(r.code, kExitDone) << r.err << r.out;
  EXPECT_EQ(r.out, "show TbfrmTalvenor -> 0\ncontinuous on\nmessage Sorvandt 7.1-提示信息: 数据导出成功。\nexport " +
                       out + "/\nrelease-notice 1001\n");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(Out)) names.insert(e.path().filename().string());
  EXPECT_EQ(names.count("2013年国库集中支付改革控制数汇总范围划分建议表.xls"), 1u);
  // The summary is one file, so more than two means at least two further tables were written.
  EXPECT_GT(names.size(), 2u);
}

TEST_F(HostMainJobTest, EachPrintOfAContinuousRunNamesTheFileItWentInto)
{
  TRun r = RunHost(JobConfig() + " --batch show:TbfrmTalvenor continuous:on print close:all");
  ASSERT_EQ(r.code, kExitDone) << r.err << r.out;
  // One line per table, before the step's own line; each names a PDF file of
  // its own, written with the table's pages.
  std::istringstream lines(r.out);
  std::vector<std::string> named;
  std::string line;
  // Reading stops at the step's own line and leaves it in LINE. If that line never comes, the loop
  // runs to the end and the check on LINE fails.
  while (std::getline(lines, line) && line != "print")
    if (line.rfind("printed ", 0) == 0) named.push_back(line.substr(8));
  EXPECT_EQ(line, "print");
  ASSERT_GT(named.size(), 2u) << r.out;
  // A set drops duplicates, so equal sizes mean that no two jobs reported the same file.
  EXPECT_EQ(std::set<std::string>(named.begin(), named.end()).size(), named.size()) << r.out;
  EXPECT_EQ(named.front(), (Dir / "printed.pdf").string());
  for (const std::string& file : named) {
    EXPECT_EQ(fs::path(file).parent_path(), Dir) << file;
    // Only the first page is read: it must carry page number 1 in every file, so the numbering
    // starts afresh with each table.
    EXPECT_NE(Capture("pdftotext -l 1 '" + file + "' -").find("页第1页"), std::string::npos) << file;
  }
}

TEST_F(HostMainJobTest, DialogsNobodyAnswersAreCancelledAndDisabledCommandsRefused)
{
  struct TCase {
    std::string steps;
    int code;
    std::string out, errorPart;
  } cases[] = {
      // The folder browser of the continuous mode gets no folder for a file.
      {"continuous:on export:" + (Out / "a.xls").string(), kExitStopped,
       "show TbfrmTalvenor -> 0\ncontinuous on\ndialog 请选择保存路径 cancelled\n", "asked for no file"},
      // A budget type the window does not offer.
      {"pick:其他数", kExitStopped, "show TbfrmTalvenor -> 0\n", "no budget type '其他数'"},
      // A fund nature the window does not offer.
      {"fund:其他资金", kExitStopped, "show TbfrmTalvenor -> 0\n", "no fund nature '其他资金'"},
  };
  for (const TCase& c : cases) {
    // All three end in kExitStopped, not kExitErrors: a step that cannot be carried out ends the
    // batch, with its reason on standard error.
    TRun r = RunHost(JobConfig() + " --batch show:TbfrmTalvenor " + c.steps);
    EXPECT_EQ(r.code, c.code) << c.steps;
    // A prefix is compared, since the reason for the stop is looked for in standard error and not
    // here.
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.steps;
    EXPECT_NE(r.err.find(c.errorPart), std::string::npos) << c.steps << ": " << r.err;
  }
  EXPECT_TRUE(fs::is_empty(Out));
  // Without a department the window is empty and its commands are disabled.
  TRun r = RunHost(Config() + " --batch show:TbfrmTalvenor print");
  EXPECT_EQ(r.code, kExitStopped);
  EXPECT_NE(r.err.find("the command of the step print is disabled"), std::string::npos) << r.err;
}

TEST_F(HostBatchTest, ReportStepsCheckTheirArgumentsBeforeAnythingRuns)
{
  // These cover a wrong file type, a value that is not allowed, an argument where none is taken,
  // and missing arguments. The valid show step in front must print nothing, which proves that the
  // whole list is checked before the first step runs.
  for (const char* step : {"preview:page.pdf", "preview", "continuous:maybe", "print:now", "pick", "fund", "export"}) {
    TRun r = RunHost(Config() + " --batch show:TbfrmTalvenor " + step);
    EXPECT_EQ(r.code, kExitUsage) << step;
    EXPECT_TRUE(r.out.empty()) << step << ": " << r.out;
    EXPECT_EQ(r.err.rfind("talvenor-host: ", 0), 0u) << step << ": " << r.err;
  }
}

// Whatever fails in a batch is an "error" line, one line each, and the
// exit status says so; nothing that failed is written or called a success.
TEST_F(HostMainJobTest, FailuresAreOneErrorLineEachAndANonZeroExitStatus)
{
  const std::string out = Out.string() + "/";
  // A department without lines; a command that this disabled says why when a step needs it.
  Sql("INSERT INTO pubdept (eid, ename, class, leafflag, specialaccount) VALUES ('777001','空白局',2,'1','否')");
  {
    // The disabled command stops the batch, so its reason goes to standard error. In the cases
    // further down the batch goes on, and the errors are lines of standard output.
    TRun r = RunHost(JobConfig("/", "777001", "") + " --batch show:TbfrmTalvenor print");
    EXPECT_EQ(r.code, kExitStopped) << r.err << r.out;
    EXPECT_NE(r.err.find("the command of the step print is disabled: 部门“空白局”"), std::string::npos) << r.err;
  }
  // ERRORS is the expected number of error lines, 1 where a case leaves it out. Every string in
  // errorParts must occur in each of those lines, so the case with two errors demands the same
  // cause in both.
  struct TCase {
    const char* name;
    std::string code, def, steps, sql;
    std::vector<std::string> errorParts;  // of each error line
    size_t errors = 1;
  } cases[] = {
      {"export into a missing folder",
       "101001",
       "",
       "export:" + (Dir / "none" / "x.xls").string(),
       "",
       {(Dir / "none" / "x.xls").string()}},
      {"preview into a missing folder",
       "101001",
       "",
       "preview:" + (Dir / "none" / "p.png").string(),
       "",
       {(Dir / "none" / "p.png").string()}},
      {"server down",
       "101001",
       "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=x;User ID=x;Password=Geheim42",
       "windows",
       "",
       {"Connection refused", "Is the server running"}},
      {"missing department", "999001", "", "windows", "", {"999001", "pubdept"}},
      {"a department without lines",
       "777001",
       "",
       "windows",
       "",
       {"部门“空白局”（单位编码前缀“777”）", "没有控制数的预算调整数据"}},
      // The fill's error, then the export's refusal.
      {"missing view",
       "101001",
       "",
       "export:" + out,
       "DROP VIEW vwbudgetadj",
       {"读取报表数据失败：", "no such table: vwbudgetadj"},
       2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The database is shared by the cases and keeps its changes, so the case that drops the view
    // has to stay last.
    if (!c.sql.empty()) Sql(c.sql);
    TRun r = RunHost(JobConfig("/", c.code, c.def) + " --batch show:TbfrmTalvenor " + c.steps);
    EXPECT_EQ(r.code, kExitErrors) << r.err << r.out;
    size_t errors = 0;
    // Walks through the lines that end in a newline; text after the last newline would not be
    // counted.
    for (size_t start = 0, nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::string line = r.out.substr(start, nl - start);
      if (line.rfind("error ", 0) != 0) continue;
      ++errors;
      for (const std::string& part : c.errorParts) EXPECT_NE(line.find(part), std::string::npos) << r.out;
    }
    EXPECT_EQ(errors, c.errors) << r.out;
    // The server case has a password in its connection text, and the connection error must not
    // repeat it.
    EXPECT_EQ(r.out.find("Geheim42"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("数据导出成功"), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_TRUE(fs::is_empty(Out));
  }
}

// Past a file-size limit (ulimit -f) every output fails with EFBIG instead of
// the host being killed by SIGXFSZ: one error line naming the file, exit 3,
// the old file kept and no temporary left beside it.
TEST_F(HostMainJobTest, AFileSizeLimitIsOneErrorLineAndKeepsTheOldFile)
{
  // A detail table of several pages, printed whole, for its size.
  const std::string pages = "show:TbfrmTalvenor fund:公共财政预算资金 ";
  ASSERT_EQ(RunHost(JobConfig() + " --batch " + pages + "print close:all").code, kExitDone);
  // The full size is measured without a limit first, so that one case can allow three quarters of
  // it: the file gets well past its beginning but cannot be finished. Of 40000 bytes, 30000 would
  // be allowed.
  const uintmax_t whole = fs::file_size(Dir / "printed.pdf");
  // FILE is the output that must survive and LIMIT the largest file size in bytes. The loop adds
  // the show step itself, so the case that reuses PAGES cuts off its first 19 characters,
  // "show:TbfrmTalvenor " with the space.
  struct TCase {
    const char* name;
    fs::path file;
    std::string step, errorPart;
    uintmax_t limit;
  } cases[] = {
      {"xls", Out / "t.xls", "export:" + (Out / "t.xls").string(), "File too large", 4096},
      {"xlsx", Out / "t.xlsx", "export:" + (Out / "t.xlsx").string(), "cannot write the .xlsx file", 4096},
      {"print", Dir / "printed.pdf", "print", "File too large", 4096},
      // Before: "The output device refused a new page", or at most pages
      // a cut file reported as printed.
      {"print, past the first page", Dir / "printed.pdf", pages.substr(19) + "print", "File too large", whole * 3 / 4},
      {"preview", Out / "p.png", "preview:" + (Out / "p.png").string(), "File too large", 4096},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives the run an existing file to preserve; for the print cases it replaces the PDF of the
    // measuring run. The limit applies to the host's process alone, not to this write.
    std::ofstream(c.file) << "old";
    // 4 KB: every output of the demo department is larger.
    TRun r = RunHost(JobConfig() + " --batch show:TbfrmTalvenor " + c.step + " close:all", "",
                     "prlimit --fsize=" + std::to_string(c.limit));
    EXPECT_EQ(r.code, kExitErrors) << r.err << r.out;
    std::vector<std::string> errors;
    for (size_t start = 0, nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
      if (r.out.compare(start, 6, "error ") == 0) errors.push_back(r.out.substr(start, nl - start));
    // Fatal, because the lines below use errors[0].
    ASSERT_EQ(errors.size(), 1u) << r.out;
    EXPECT_NE(errors[0].find(c.file.filename().string()), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.errorPart), std::string::npos) << errors[0];
    EXPECT_EQ(r.out.find("数据导出成功"), std::string::npos) << r.out;
    std::ifstream in(c.file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    // A name that starts with a dot marks a leftover temporary. The folder searched is the
    // output's own, which is Dir for the print cases and Out for the others.
    for (const auto& e : fs::directory_iterator(c.file.parent_path()))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  }
}

// A print run deletes or replaces no numbered file it did not write: the
// user's own stay, the run's later jobs take the first free numbers.
TEST_F(HostMainJobTest, AContinuousPrintKeepsTheUsersNumberedFiles)
{
  // One taken number lies right at the start of the run's numbering and one further on, which
  // leaves a gap between them.
  for (const char* own : {"printed-2.pdf", "printed-17.pdf"}) std::ofstream(Dir / own) << "mine";
  TRun r = RunHost(JobConfig() + " --batch show:TbfrmTalvenor continuous:on print close:all");
  ASSERT_EQ(r.code, kExitDone) << r.err << r.out;
  std::set<std::string> pdfs;
  for (const auto& e : fs::directory_iterator(Dir))
    if (e.path().extension() == ".pdf") pdfs.insert(e.path().filename().string());
  ASSERT_GT(pdfs.size(), 4u);  // the summary and at least two fund natures
  std::set<std::string> expected = {"printed.pdf", "printed-2.pdf", "printed-17.pdf"};
  // Adds numbers from 3 until the sets are equal in size: with six PDFs found, printed-3 to
  // printed-5 join the three known names. Inserting 17 again would not enlarge the set, so a long
  // run simply goes on to 18.
  for (size_t n = 3; expected.size() < pdfs.size(); ++n) expected.insert("printed-" + std::to_string(n) + ".pdf");
  EXPECT_EQ(pdfs, expected);
  for (const std::string& pdf : pdfs) {
    std::ifstream in(Dir / pdf);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    // The first four bytes tell whose file it is: the user's text, or the signature that starts a
    // PDF.
    EXPECT_EQ(head, pdf == "printed-2.pdf" || pdf == "printed-17.pdf" ? "mine" : "%PDF") << pdf;
  }
  // The summary is printed first and takes the plain name; the first detail table gets 3, as 2 is
  // taken.
  EXPECT_NE(Capture("pdftotext '" + (Dir / "printed.pdf").string() + "' -").find("汇总建议表"), std::string::npos);
  EXPECT_NE(Capture("pdftotext '" + (Dir / "printed-3.pdf").string() + "' -").find("明细建议表"), std::string::npos);
}

// Every refused form of a password that holds a ';': one error line, and no
// piece of the password in anything the host prints.
TEST_F(HostMainJobTest, ASplitPasswordIsNeverPrinted)
{
  for (std::string_view def : kPasswordTailCases) {
    SCOPED_TRACE(def);
    // The connection text travels in the settings file, not on the command line, so the shell does
    // not alter its special characters.
    TRun r = RunHost(JobConfig("/", "101001", std::string(def)) + " --batch show:TbfrmTalvenor windows close:all");
    EXPECT_EQ(r.code, kExitErrors) << r.err << r.out;
    EXPECT_EQ(r.out.rfind("error ", 0), 0u) << r.out;
    // All pieces are searched for in every case, in both output streams, whichever form the
    // password had.
    for (std::string_view piece : kPasswordPieces) {
      EXPECT_EQ(r.out.find(piece), std::string::npos) << r.out;
      EXPECT_EQ(r.err.find(piece), std::string::npos) << r.err;
    }
  }
}

TEST_F(HostMainJobTest, AWrongPasswordIsOneErrorLineWithoutThePassword)
{
  const char* pg = std::getenv("TALVENOR_TEST_PG");
  if (!pg) GTEST_SKIP() << "TALVENOR_TEST_PG is not set: no PostgreSQL server for this test";
  // Takes one value from a "key=value key=value" text whose values hold no spaces. The space put
  // in front lets the first key match like the others, and the search for " port=" cannot hit a
  // longer key ending in "port". The value begins key.size() + 2 further on, past the space and
  // the equals sign; a missing key gives an empty string.
  auto value = [&](const std::string& key) {
    std::string all = std::string(" ") + pg;
    size_t at = all.find(" " + key + "=");
    if (at == std::string::npos) return std::string();
    at += key.size() + 2;
    return all.substr(at, all.find(' ', at) - at);
  };
  // Text put in front of the real password makes a wrong one, and that text is easy to search for
  // in the output.
  TRun r = RunHost(JobConfig("/", "101001",
                             "Provider=PostgreSQL;Host=" + value("host") + ";Port=" + value("port") +
                                 ";Database=" + value("dbname") + ";User ID=" + value("user") + ";Password=NotThe" +
                                 value("password")) +
                   " --batch show:TbfrmTalvenor windows");
  EXPECT_EQ(r.code, kExitErrors) << r.err;
  EXPECT_EQ(r.out.rfind("error ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("password authentication failed"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("NotThe"), std::string::npos) << r.out;
  // Everything after the first line: the failed login did not stop the batch, the window still
  // opened, and no second error line appeared.
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1),
            "show TbfrmTalvenor -> 0\nwindows 1\nwindow TbfrmTalvenor 支付范围划分建议表汇总打印\n");
}

TEST_F(HostMainJobTest, TheTemplateFolderMayBeWrittenWithoutItsTrailingSlash)
{
  // The empty argument leaves the slash off the template folder. The folder after export: keeps
  // its own, so this run differs from the normal one in a single point.
  TRun r = RunHost(JobConfig("") + " --batch show:TbfrmTalvenor export:" + Out.string() + "/");
  ASSERT_EQ(r.code, kExitDone) << r.err << r.out;
  const std::string xls = Out.string() + "/教育局2013年国库集中支付改革控制数汇总范围划分建议表.xls";
  std::string cells = Capture(
      "/usr/bin/python3 -c 'import sys, xlrd\ns = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
      "print(sum(1 for r in range(s.nrows) for c in range(s.ncols) if s.cell_type(r, c) == 2))' '" +
      xls + "'");
  // Counting numeric cells shows that the report was filled and not merely that a file of the
  // right name exists.
  EXPECT_GT(std::atoi(cells.c_str()), 10) << cells;
}

TEST_F(HostMainJobTest, DatabaseTextsWithLineBreaksKeepOneLinePerEvent)
{
  // The \n is a real line break by the time it reaches the database, inside the department's name.
  Sql("UPDATE pubdept SET ename='教育\n局' WHERE eid='101001'");
  TRun r = RunHost(JobConfig() + " --batch show:TbfrmTalvenor export:" + Out.string() + "/ close:all");
  ASSERT_EQ(r.code, kExitDone) << r.err << r.out;
  // The break becomes "_" in the file name, so the export line stays one line and a script can
  // still read the output line by line.
  EXPECT_EQ(r.out, "show TbfrmTalvenor -> 0\nmessage Sorvandt 7.1-提示信息: 数据导出成功。\nexport " + Out.string() +
                       "/教育_局2013年国库集中支付改革控制数汇总范围划分建议表.xls\nrelease-notice 1001\n");
}

}  // namespace

namespace {

// fund:NAME takes the name as the user types it, but a name that two entries
// have (another fund nature's, or the summary's "<全部>") is refused before
// anything is written, never taken as the first of them.
TEST_F(HostMainJobTest, AFundNameThatTwoEntriesHaveIsRefused)
{
  // SAYS is the part of the message that names both entries by their place in the list, where the
  // summary is entry 1, and by their code. The changes add up, but the second case touches another
  // row, so the first does not disturb it.
  struct TCase {
    std::string sql, step, says;
  } cases[] = {
      {"UPDATE pubmoneykind SET mname='基金预算资金' WHERE mid='11'", "fund:基金预算资金",
       "entries 2 (code 11), 3 (code 12) of the list"},
      {"UPDATE pubmoneykind SET mname='<全部>' WHERE mid='31'", "fund:<全部>",
       "entries 1 (the summary), 5 (code 31) of the list"},
  };
  for (const TCase& c : cases) {
    Sql(c.sql);
    // The step is in single quotes because the shell would read the "<" and ">" of the summary's
    // name as redirections.
    TRun r = RunHost(JobConfig() + " --batch show:TbfrmTalvenor '" + c.step + "' export:" + Out.string() + "/");
    EXPECT_EQ(r.code, kExitStopped) << c.step;
    // The refusal ends the batch at the fund step, so the export behind it does not run and Out
    // stays empty.
    EXPECT_EQ(r.out, "show TbfrmTalvenor -> 0\n") << c.step;
    EXPECT_NE(r.err.find("cannot tell which fund nature"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(Out));
  }
}

// The parts of the report window that batch mode and the office name are
// the stored form's components of those classes.
TEST(ReportWindowParts, AreTheStoredFormsComponents)
{
  std::ifstream in(std::string(std::getenv("TALVENOR_SOURCE_DIR")) + "/report/bwnTalvenor.dfm");
  const std::string dfm((std::istreambuf_iterator<char>(in)), {});
  // Fatal, since a form file that is missing or of another class would otherwise fail once for
  // every part below.
  ASSERT_EQ(dfm.rfind(std::string("inherited bfrmTalvenor: ") + kReportWindowClass + "\n", 0), 0u);
  for (const TReportWindowPart& p : kReportWindowParts) {
    // The newline at the end makes the class name match in full, so a class whose name only begins
    // the same way is not accepted.
    const std::string decl = std::string("object ") + p.name + ": " + p.className + "\n";
    EXPECT_NE(dfm.find(decl), std::string::npos) << decl;
  }
}

}  // namespace
