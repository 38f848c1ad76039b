// talvenor-office as a bureau runs it: the real host and plug-in in its
// workers, the real SQLite database, the workbooks read back by python3-xlrd.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/untDataBase.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoQuery.h"
#include "platform/ado/ConnectionString.h"
#include "tools/office/OfficeWorker.h"
#include "tests/support/db/DbTestSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct TRun {
  int code;
  std::string out, err;
};

std::string Bin(const char* name) { return std::string(std::getenv("TALVENOR_BINARY_DIR")) + "/bin/" + name; }
std::string Source(const std::string& rel) { return std::string(std::getenv("TALVENOR_SOURCE_DIR")) + "/" + rel; }

std::string Quote(const std::string& s)
{
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ReadFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TRun Shell(const std::string& cmd)
{
  const fs::path err = fs::temp_directory_path() / ("office-err-" + std::to_string(getpid()));
  TRun r{};
  FILE* p = popen((cmd + " 2>" + Quote(err.string())).c_str(), "r");
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = ReadFile(err);
  fs::remove(err);
  return r;
}

TRun Office(const std::string& args) { return Shell(Quote(Bin("talvenor-office")) + " " + args); }

// Settings of a desk of the demo bureau on the database of CONNECTION,
// signed in as CODE.
std::string SettingsOn(const fs::path& file, const std::string& connection, const std::string& code,
                       const std::string& templates = Source("templates"), const char* levelFlag = "1")
{
  std::ofstream(file) << "[host]\nbudget_year = 2013\nlibrary = " << Bin("libbTalvenor.so")
                      << "\n[user]\nname = 演示用户\nlevel_flag = " << levelFlag << "\n[department]\ncode = " << code
                      << "\n[connections]\nDef = " << connection << "\n[sysparams]\n11 = " << templates << "/\n";
  return file.string();
}

// The same on the SQLite file DB.
std::string Settings(const fs::path& file, const std::string& db, const std::string& code,
                     const std::string& templates = Source("templates"), const char* levelFlag = "1")
{
  return SettingsOn(file, "Provider=SQLite;Data Source=" + db, code, templates, levelFlag);
}

std::set<std::string> Names(const fs::path& dir)
{
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

bool HasPartialFolder(const fs::path& dir)
{
  for (const std::string& n : Names(dir))
    if (n.rfind(".talvenor-office", 0) == 0) return true;
  return false;
}

json Manifest(const fs::path& out) { return json::parse(ReadFile(out / "manifest.json")).at("lines"); }

// The manifest's lines of CODE by status.
std::map<std::string, int> Statuses(const json& lines, const std::string& code)
{
  std::map<std::string, int> s;
  for (const json& l : lines)
    if (l.at("department") == code) ++s[l.at("status").get<std::string>()];
  return s;
}

std::string FailureOf(const json& lines, const std::string& code)
{
  for (const json& l : lines)
    if (l.at("department") == code && l.at("status") == "failed") return l.at("message");
  return std::string();
}

// Every file line of the manifest agrees with the file read back by xlrd:
// rows, total, SHA-256; the table is the one its file name and title say.
void ExpectManifestAgreesWithTheWorkbooks(const fs::path& out)
{
  const TRun read =
      Shell("/usr/bin/python3 " + Quote(Source("tests/tools/office/read-tables.py")) + " " + Quote(out.string()));
  ASSERT_EQ(read.code, 0) << read.err;
  const json files = json::parse(read.out);
  const json lines = Manifest(out);
  size_t withFiles = 0;
  for (const json& l : lines) {
    const std::string file = l.at("file");
    if (file.empty() || l.at("status") == "failed") continue;
    ++withFiles;
    SCOPED_TRACE(file);
    ASSERT_TRUE(files.contains(file));
    const json& f = files.at(file);
    EXPECT_EQ(l.at("sha256"), f.at("sha256"));
    EXPECT_EQ(l.at("rows"), f.at("rows"));
    EXPECT_EQ(l.at("total").get<double>(), f.at("total").get<double>());
    const std::string table = l.at("table"), title = f.at("title");
    EXPECT_NE(file.find(l.at("budget_type").get<std::string>() + table), std::string::npos);
    EXPECT_NE(title.find(table == "汇总" ? "汇总建议表" : "明细建议表"), std::string::npos) << title;
    EXPECT_EQ(title.rfind(l.at("name").get<std::string>(), 0), 0u) << title;
  }
  // Every workbook there is in the manifest, and the CSV has the same lines.
  EXPECT_EQ(withFiles + 2, files.size());
  const std::string csv = ReadFile(out / "manifest.csv");
  ASSERT_EQ(csv.rfind("\xEF\xBB\xBF部门编码,部门名称,预算类型,表,文件,行数,金额合计,SHA-256,状态,说明\r\n", 0), 0u);
  size_t rows = 0;
  for (size_t at = 0; (at = csv.find("\r\n", at)) != std::string::npos; at += 2) ++rows;
  EXPECT_EQ(rows, lines.size() + 1);
}

class OfficeTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    Data = new TTempDir;
    const TRun gen = Shell(Quote(Bin("talvenor-gen")) + " --lines 20000 --sqlite " + Quote(Data->File("demo.db")));
    ASSERT_EQ(gen.code, 0) << gen.err;
  }
  static void TearDownTestSuite()
  {
    delete Data;
    Data = nullptr;
  }
  static std::string DemoDb() { return Data->File("demo.db"); }
  static TTempDir* Data;
  TTempDir Dir;
};

TTempDir* OfficeTest::Data = nullptr;

// Each department's files are those its own desk writes with a continuous
// export, byte for byte; 109 is a department of one unit. One worker signs
// in to one department after another.
TEST_F(OfficeTest, EveryDepartmentGetsItsOwnDesksTables)
{
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", DemoDb(), "101001");
  const fs::path out = Dir.Path() / "out";
  const TRun run = Office("--config " + Quote(bureau) + " --out " + Quote(out.string()) +
                          " --departments 101001,104001,109001 --jobs 1");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("[3/3] "), std::string::npos) << run.err;
  const std::map<std::string, std::string> folders = {
      {"101001", "101001 教育局"}, {"104001", "104001 文化广电新闻出版局"}, {"109001", "109001 环境保护局"}};
  EXPECT_EQ(Names(out), (std::set<std::string>{"101001 教育局", "104001 文化广电新闻出版局", "109001 环境保护局",
                                               "manifest.csv", "manifest.json"}));
  for (const auto& [code, folder] : folders) {
    const fs::path desk = Dir.Path() / ("desk-" + code);
    fs::create_directories(desk);
    const std::string ini = Settings(desk / "host.ini", DemoDb(), code);
    for (const char* pick : {"", "pick:预算数 "}) {
      const TRun own = Shell(Quote(Bin("talvenor-host")) + " --config " + Quote(ini) + " --batch show:TbfrmTalvenor " +
                             pick + "continuous:on export:" + Quote(desk.string() + "/") + " close:all");
      ASSERT_EQ(own.code, 0) << own.out << own.err;
    }
    std::set<std::string> written = Names(desk);
    written.erase("host.ini");
    EXPECT_EQ(written.size(), 10u) << code;
    EXPECT_EQ(Names(out / folder), written) << code;
    for (const std::string& f : written)
      EXPECT_TRUE(ReadFile(desk / f) == ReadFile(out / folder / f)) << folder << "/" << f;
    EXPECT_EQ(Statuses(Manifest(out), code), (std::map<std::string, int>{{"ok", 10}}));
  }
  ExpectManifestAgreesWithTheWorkbooks(out);

  // A second run replaces what it writes and keeps the rest.
  const std::string before = ReadFile(out / "101001 教育局" / "2013年国库集中支付改革控制数汇总范围划分建议表.xls");
  const TRun again = Office("--config " + Quote(bureau) + " --out " + Quote(out.string()) +
                            " --departments 101001 --budget-types 预算数 --jobs 1");
  ASSERT_EQ(again.code, 0) << again.err;
  const json lines = Manifest(out);
  EXPECT_EQ(Statuses(lines, "101001"), (std::map<std::string, int>{{"ok", 5}, {"kept", 5}}));
  EXPECT_EQ(Statuses(lines, "109001"), (std::map<std::string, int>{{"kept", 10}}));
  EXPECT_EQ(Names(out / "101001 教育局").size(), 10u);
  EXPECT_TRUE(before == ReadFile(out / "101001 教育局" / "2013年国库集中支付改革控制数汇总范围划分建议表.xls"));
  EXPECT_FALSE(HasPartialFolder(out));
  ExpectManifestAgreesWithTheWorkbooks(out);
}

// On MariaDB the office writes the same tables as on SQLite from the same
// generated data: the same files, rows and totals (SQLite sums doubles,
// MariaDB exact decimals: totals to a relative 1e-12).
TEST_F(OfficeTest, OnMariaDbTheTablesAreThoseOfSqlite)
{
  SKIP_WITHOUT_MARIADB(conninfo);
  EnsureQtApp();
  TMariaDbDatabase db(conninfo);
  const TRun gen = Shell(Quote(Bin("talvenor-gen")) + " --lines 20000 --mariadb " + Quote(db.ConnInfo()));
  ASSERT_EQ(gen.code, 0) << gen.err;
  const std::string departments = " --departments 101001,104001,109001 --jobs 2";
  const fs::path lite = Dir.Path() / "lite", maria = Dir.Path() / "maria";
  ASSERT_EQ(Office("--config " + Quote(Settings(Dir.Path() / "lite.ini", DemoDb(), "101001")) + " --out " +
                   Quote(lite.string()) + departments)
                .code,
            0);
  const std::string ini = SettingsOn(Dir.Path() / "maria.ini", db.ConnectionString(), "101001");
  fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);  // it holds the password
  const TRun run = Office("--config " + Quote(ini) + " --out " + Quote(maria.string()) + departments);
  ASSERT_EQ(run.code, 0) << run.err;
  ExpectManifestAgreesWithTheWorkbooks(maria);
  std::map<std::string, json> expected;
  for (const json& l : Manifest(lite)) expected[l.at("file").get<std::string>()] = l;
  const json lines = Manifest(maria);
  ASSERT_EQ(lines.size(), 30u);  // three departments, ten tables each
  ASSERT_EQ(expected.size(), 30u);
  for (const json& l : lines) {
    const std::string file = l.at("file");
    SCOPED_TRACE(file);
    ASSERT_EQ(expected.count(file), 1u);
    const json& e = expected.at(file);
    EXPECT_EQ(l.at("status"), "ok");
    EXPECT_EQ(l.at("rows"), e.at("rows"));
    const double a = l.at("total").get<double>(), b = e.at("total").get<double>();
    EXPECT_LE(std::abs(a - b), 1e-12 * std::max(1.0, std::abs(b))) << a << " " << b;
  }
}

// --units: each unit signed in as its own desk (level_flag 0) would be;
// 109001 is a sole unit there (no grand total line), 101002 has units below.
TEST_F(OfficeTest, AUnitLevelRunSignsInAsEachUnitsOwnDesk)
{
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", DemoDb(), "101001");
  const fs::path out = Dir.Path() / "out";
  const TRun run = Office("--config " + Quote(bureau) + " --out " + Quote(out.string()) +
                          " --units --departments 109001,101002 --budget-types 控制数 --jobs 1");
  ASSERT_EQ(run.code, 0) << run.err;
  for (const auto& [code, folder] :
       std::map<std::string, std::string>{{"109001", "109001 环境保护局"}, {"101002", "101002 第一中学"}}) {
    const fs::path desk = Dir.Path() / ("desk-" + code);
    fs::create_directories(desk);
    const std::string ini = Settings(desk / "host.ini", DemoDb(), code, Source("templates"), "0");
    const TRun own =
        Shell(Quote(Bin("talvenor-host")) + " --config " + Quote(ini) +
              " --batch show:TbfrmTalvenor continuous:on export:" + Quote(desk.string() + "/") + " close:all");
    ASSERT_EQ(own.code, 0) << own.out << own.err;
    std::set<std::string> written = Names(desk);
    written.erase("host.ini");
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(Names(out / folder), written) << code;
    for (const std::string& f : written)
      EXPECT_TRUE(ReadFile(desk / f) == ReadFile(out / folder / f)) << folder << "/" << f;
  }
  ExpectManifestAgreesWithTheWorkbooks(out);
}

// A template missing halfway through a department's tables, a department
// whose statement fails and one that is not in pubdept: each is named, in
// the manifest and on stderr, and leaves no folder; the others complete.
TEST_F(OfficeTest, FailingDepartmentsAreNamedAndTheOthersComplete)
{
  EnsureQtApp();
  const std::string db = Dir.File("faults.db");
  fs::copy_file(DemoDb(), db);
  {
    TAdoConn conn(nullptr);
    conn.SetConnectionString(SqliteConnectionString(db));
    IARQueryPtr q;
    OpenQuery(&conn, "select sql from sqlite_master where name='vwbudgetadj'", q);
    std::string view = q->GetQuery()->Fields(0)->AsString();
    const std::string head = "CREATE VIEW vwbudgetadj";
    ASSERT_EQ(view.rfind(head, 0), 0u) << view;
    view.replace(0, head.size(), "CREATE VIEW vwlines");
    q = nullptr;
    // Only 103's units keep lines of state capital, whose detail template is
    // missing; any statement that reads 105's lines fails.
    // And a department whose code would lead out of the output folder.
    ExecAll(conn, {"delete from busibudgetadj where mid='31' and eid not like '103%'", "drop view vwbudgetadj", view,
                   "insert into pubdept (eid, pareid, leafflag, ename, class, specialaccount) values "
                   "('../001', '..', '1', '越界', 1, '否')",
                   "create view vwbudgetadj as select * from vwlines where case when eid like '105%' then "
                   "json('not json') else 1 end"});
  }
  const fs::path templates = Dir.Path() / "templates";
  fs::create_directories(templates);
  for (const auto& e : fs::directory_iterator(Source("templates")))
    if (e.path().filename().string().find("_国有资本") == std::string::npos)
      fs::copy_file(e.path(), templates / e.path().filename());
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", db, "101001", templates.string());
  const fs::path out = Dir.Path() / "out";
  const TRun run = Office("--config " + Quote(bureau) + " --out " + Quote(out.string()) +
                          " --departments 101001,103001,105001,199001,109001,../001 --jobs 2 --budget-types 控制数");
  EXPECT_EQ(run.code, 3) << run.err;
  EXPECT_NE(run.err.find("3 desks failed: "), std::string::npos) << run.err;
  for (const char* named : {"103001 农业局", "105001 交通运输局", "199001"})
    EXPECT_NE(run.err.find(named), std::string::npos) << named << ": " << run.err;
  EXPECT_EQ(Names(out), (std::set<std::string>{"101001 教育局", "109001 环境保护局", "_.._001 越界", "manifest.csv",
                                               "manifest.json"}));
  EXPECT_EQ(Names(Dir.Path()), (std::set<std::string>{"bureau.ini", "faults.db", "out", "templates"}));
  EXPECT_EQ(Names(out / "101001 教育局").size(), 4u);  // no state capital left
  const json lines = Manifest(out);
  EXPECT_NE(FailureOf(lines, "103001").find("支付范围划分明细表_国有资本cll5.cll"), std::string::npos)
      << FailureOf(lines, "103001");
  EXPECT_NE(FailureOf(lines, "105001").find("malformed JSON"), std::string::npos) << FailureOf(lines, "105001");
  EXPECT_NE(FailureOf(lines, "199001").find("pubdept"), std::string::npos) << FailureOf(lines, "199001");
  ExpectManifestAgreesWithTheWorkbooks(out);

  // A later run of other departments keeps those failures in the manifest.
  const TRun later = Office("--config " + Quote(bureau) + " --out " + Quote(out.string()) +
                            " --departments 109001 --budget-types 控制数");
  EXPECT_EQ(later.code, 0) << later.err;
  const json after = Manifest(out);
  EXPECT_EQ(FailureOf(after, "103001"), FailureOf(lines, "103001"));
  EXPECT_EQ(Statuses(after, "101001"), (std::map<std::string, int>{{"kept", 4}}));
  EXPECT_EQ(Statuses(after, "109001"), (std::map<std::string, int>{{"ok", 4}}));
}

// A budget type without lines is the desk's error line ("没有…的预算调整数据")
// but no failure of the office: that department has no tables of it.
TEST_F(OfficeTest, ABudgetTypeWithoutLinesGivesNoTablesAndNoFailure)
{
  EnsureQtApp();
  const std::string db = Dir.File("sparse.db");
  fs::copy_file(DemoDb(), db);
  {
    TAdoConn conn(nullptr);
    conn.SetConnectionString(SqliteConnectionString(db));
    ExecAll(conn, {"delete from busibudgetadj where eid like '109%' and BType='0'",
                   "insert into pubdept (eid, ename, class, leafflag, specialaccount) "
                   "values ('777001','空白局',2,'1','否')"});
  }
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", db, "101001");
  const fs::path out = Dir.Path() / "out";
  const TRun run =
      Office("--config " + Quote(bureau) + " --out " + Quote(out.string()) + " --departments 109001,777001 --jobs 1");
  ASSERT_EQ(run.code, 0) << run.err;
  const json lines = Manifest(out);
  EXPECT_EQ(Statuses(lines, "109001"), (std::map<std::string, int>{{"ok", 5}}));
  EXPECT_EQ(Statuses(lines, "777001"), (std::map<std::string, int>{{"ok", 1}}));
  for (const std::string& f : Names(out / "109001 环境保护局")) EXPECT_NE(f.find("预算数"), std::string::npos) << f;
}

// A desk that takes longer than the time limit has its worker stopped; the
// run goes on with a new worker for the next desk.
TEST_F(OfficeTest, ATimeLimitFailsTheDeskAndTheRunGoesOn)
{
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", DemoDb(), "101001");
  const fs::path out = Dir.Path() / "out";
  const TRun run = Office("--config " + Quote(bureau) + " --out " + Quote(out.string()) +
                          " --departments 101001,102001 --jobs 1 --time-limit 0.001");
  EXPECT_EQ(run.code, 3) << run.err;
  const json lines = Manifest(out);
  for (const char* code : {"101001", "102001"})
    EXPECT_NE(FailureOf(lines, code).find("time limit"), std::string::npos) << code << ": " << run.err;
  EXPECT_EQ(Names(out), (std::set<std::string>{"manifest.csv", "manifest.json"}));
}

// A run killed outright leaves its partial folders; the next run into the
// same folder removes them. Two runs into one folder at once: the second is refused.
TEST_F(OfficeTest, LeftoversOfAKilledRunGoAndTwoRunsAtOnceAreRefused)
{
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", DemoDb(), "101001");
  const fs::path out = Dir.Path() / "out", stale = out / ".talvenor-office-partial-Xy12ab";
  fs::create_directories(stale);
  std::ofstream(stale / "2013年国库集中支付改革控制数汇总范围划分建议表.xls") << "half";
  // Without .xls among the formats the figures still come from the tables' workbooks.
  const std::string args = "--config " + Quote(bureau) + " --out " + Quote(out.string()) +
                           " --departments 109001 --budget-types 控制数 --formats xlsx,pdf";
  {
    const int held = open(out.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const TRun refused = Office(args);
    close(held);
    EXPECT_EQ(refused.code, 1) << refused.err;
    EXPECT_NE(refused.err.find("another office run is writing into"), std::string::npos) << refused.err;
    EXPECT_TRUE(fs::exists(stale));
  }
  const TRun run = Office(args);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Names(out), (std::set<std::string>{"109001 环境保护局", "manifest.csv", "manifest.json"}));
  std::map<std::string, int> kinds;
  for (const std::string& f : Names(out / "109001 环境保护局")) {
    const std::string ext = fs::path(f).extension().string(),
                      head = ReadFile(out / "109001 环境保护局" / f).substr(0, 4);
    ++kinds[ext];
    EXPECT_EQ(head, ext == ".pdf" ? "%PDF" : "PK\x03\x04") << f;
  }
  EXPECT_EQ(kinds, (std::map<std::string, int>{{".pdf", 5}, {".xlsx", 5}}));
  for (const json& l : Manifest(out)) EXPECT_GT(l.at("rows").get<int>(), 0) << l.dump();
}

// Ctrl+C or SIGTERM: the finished departments stay, no partial folder is
// left, the manifest says what is there and what is not; exit status 1.
TEST_F(OfficeTest, AStoppedRunKeepsTheFinishedDepartmentsOnly)
{
  const std::string db = Dir.File("office.db");
  const TRun gen = Shell(Quote(Bin("talvenor-gen")) + " --lines 6000 --departments 30 --units 3 --sqlite " + Quote(db));
  ASSERT_EQ(gen.code, 0) << gen.err;
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", db, "101001");
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    const fs::path out = Dir.Path() / ("out-" + std::to_string(sig));
    int errPipe[2];
    ASSERT_EQ(pipe(errPipe), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&fa, errPipe[0]);
    std::vector<std::string> args = {Bin("talvenor-office"), "--config", bureau, "--out", out.string(), "--jobs", "2"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(errPipe[1]);
    // Stopped once the second department is in place.
    std::string err;
    char buf[4096];
    ssize_t n;
    bool sent = false;
    while ((n = read(errPipe[0], buf, sizeof buf)) > 0) {
      err.append(buf, static_cast<size_t>(n));
      if (!sent && err.find("[2/30]") != std::string::npos) {
        kill(pid, sig);
        sent = true;
      }
    }
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(sent) << err;
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_NE(err.find("talvenor-office: stopped"), std::string::npos) << err;
    EXPECT_FALSE(HasPartialFolder(out));
    const json lines = Manifest(out);
    std::set<std::string> done, stopped;
    for (const json& l : lines) (l.at("status") == "ok" ? done : stopped).insert(l.at("department"));
    EXPECT_GE(done.size(), 2u);
    EXPECT_LT(done.size(), 30u);
    EXPECT_EQ(done.size() + stopped.size(), 30u);
    EXPECT_EQ(Names(out).size(), done.size() + 2);
    ExpectManifestAgreesWithTheWorkbooks(out);
  }
}

// The office's PostgreSQL sessions plan as a desk login's do; other engines'
// strings stay as they are. On the real server the settings take effect.
TEST(OfficeDeskPlanning, PostgreSQLSessionsPlanAsTheDesksLogins)
{
  const std::string planning = kDeskPlanning;
  struct TCase {
    const char* in;
    std::string options;  // expected; empty: the string is unchanged
  } cases[] = {
      {"Provider=SQLite;Data Source=/tmp/b.db", ""},
      {"Provider=MSDASQL;DSN=budget", ""},
      {"Provider=PostgreSQL;Host=h;Database=d;User ID=u;Password=p", planning},
      {"Provider=PostgreSQL;Host=h;options=\"-c work_mem=8MB\"", "-c work_mem=8MB " + planning},
  };
  for (const TCase& c : cases) {
    const std::string out = WithDeskPlanning(c.in);
    if (c.options.empty()) {
      EXPECT_EQ(out, c.in);
      continue;
    }
    const TConnectionString in = TConnectionString::Parse(c.in), cs = TConnectionString::Parse(out);
    EXPECT_EQ(cs.Value("options"), c.options) << c.in;
    EXPECT_EQ(cs.Value("Password"), in.Value("Password")) << c.in;
    EXPECT_EQ(cs.Pairs().size(), in.Pairs().size() + (in.Has("options") ? 0 : 1)) << out;
  }
  THostSettings bureau;
  bureau.connections = {{"Def", "Provider=PostgreSQL;Host=h"}, {"Other", "Provider=SQLite;Data Source=x.db"}};
  const THostSettings desk = DeskSettings(bureau, "102001", TOfficeLevel::Department);
  EXPECT_EQ(TConnectionString::Parse(desk.connections[0].second).Value("options"), planning);
  EXPECT_EQ(desk.connections[1].second, bureau.connections[1].second);
  // The same settings as desk_add gives a desk's login.
  const std::string desks = ReadFile(Source("db/desks-postgresql.sql"));
  std::istringstream settings(planning);
  for (std::string flag, setting; settings >> flag >> setting;) {
    ASSERT_EQ(flag, "-c");
    const size_t eq = setting.find('=');
    const std::string set = "SET " + setting.substr(0, eq) + " = " + setting.substr(eq + 1) + "'";
    EXPECT_NE(desks.find(set), std::string::npos) << "desk_add has no " << set;
  }

  EnsureQtApp();
  SKIP_WITHOUT_PG(conninfo);
  TADOConnection conn(nullptr);
  conn.SetConnectionString(WithDeskPlanning(PgAdoString(conninfo)));
  TADOQuery q(nullptr);
  q.SetConnection(&conn);
  q.SQL()->SetText("select current_setting('max_parallel_workers_per_gather'), current_setting('enable_nestloop')");
  q.Open();
  EXPECT_EQ(q.Fields(0)->AsString(), "0");
  EXPECT_EQ(q.Fields(1)->AsString(), "off");
}

TEST_F(OfficeTest, BadCommandLinesAreRefusedBeforeAnythingRuns)
{
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", DemoDb(), "101001");
  const fs::path out = Dir.Path() / "out";
  const std::string common = "--config " + Quote(bureau) + " --out " + Quote(out.string());
  const struct {
    std::string args;
    int code;
    const char* says;
  } cases[] = {
      {"--config " + Quote(bureau), 2, "--out FOLDER is missing"},
      {common + " --jobs 0", 2, "--jobs needs a positive number"},
      {common + " --jobs 2.5", 2, "--jobs needs a whole number"},
      {common + " --budget-types 决算数", 2, "--budget-types knows 控制数 and 预算数"},
      {common + " --formats doc", 2, "--formats knows xls, xlsx and pdf"},
      {common + " --time-limit -1", 2, "--time-limit needs a positive number"},
      {common + " --departments ,", 2, "--departments needs at least one code"},
      {common + " --dance", 2, "unexpected argument '--dance'"},
      {"--config " + Quote(Dir.File("none.ini")) + " --out " + Quote(out.string()), 1, "cannot read the settings file"},
  };
  for (const auto& c : cases) {
    const TRun r = Office(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
    EXPECT_EQ(r.err.rfind("talvenor-office: ", 0), 0u) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
