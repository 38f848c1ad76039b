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
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <functional>
#include <optional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/untDataBase.h"
#include "platform/rtl/Utf.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoQuery.h"
#include "platform/ado/ConnectionString.h"
#include "platform/rtl/ExitStatus.h"
#include "tools/office/FolderRecord.h"
#include "tools/office/OfficeFolder.h"
#include "tools/office/OfficeWorker.h"
#include "tests/support/db/DbTestSupport.h"

// POSIX leaves this declaration to the program. The stop test hands it to posix_spawn, so the
// office started there gets the environment of the test.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// How a finished command ended: code is its exit status, or -1 when it did not exit by itself. The
// two output streams are kept apart, because the tests look for messages on stderr.
struct TRun {
  int code;
  std::string out, err;
};

// TALVENOR_BINARY_DIR must be set, and TALVENOR_SOURCE_DIR for Source below: a std::string cannot
// be made from the null pointer getenv gives for an unset variable.
std::string Bin(const char* name) { return std::string(std::getenv("TALVENOR_BINARY_DIR")) + "/bin/" + name; }
std::string Source(const std::string& rel) { return std::string(std::getenv("TALVENOR_SOURCE_DIR")) + "/" + rel; }

// Makes one shell word of S. Inside single quotes only the quote itself is special, so it is
// written as: close, escaped quote, open again. For example it's becomes 'it'\''s'. Folder names
// with spaces, such as "101001 教育局", depend on this.
std::string Quote(const std::string& s)
{
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Reads the bytes unchanged, as the comparisons of workbooks need. A file that cannot be opened
// gives an empty string and no error of its own.
std::string ReadFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs CMD and waits for it. Stdout comes through the pipe while stderr goes to a file, so a
// command that writes much to both cannot block with one of them full and unread.
TRun Shell(const std::string& cmd)
{
  // The process id in the name keeps test programs running side by side from sharing the file.
  // Within one process the calls follow each other, and each removes the file at its end.
  const fs::path err = fs::temp_directory_path() / ("office-err-" + std::to_string(getpid()));
  TRun r{};
  FILE* p = popen((cmd + " 2>" + Quote(err.string())).c_str(), "r");
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  // Waits for the command to end, so the stderr file is complete when it is read below.
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = ReadFile(err);
  fs::remove(err);
  return r;
}

// ARGS goes to the shell as it stands, so callers quote the paths in it themselves.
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

// Names of the direct entries, folders included. A set makes comparisons independent of the order
// in which the directory lists them, and shows a surplus entry as well as a lacking one.
std::set<std::string> Names(const fs::path& dir)
{
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

const char* const kRecord = ".talvenor-office-record.json";

// The files of a desk's folder, its record left out.
std::set<std::string> DeskFiles(const fs::path& dir)
{
  std::set<std::string> out = Names(dir);
  out.erase(kRecord);
  return out;
}

// The names the office gives a desk's own export's files: after the desk.
std::set<std::string> Prefixed(const std::string& folder, const std::set<std::string>& names)
{
  std::set<std::string> out;
  for (const std::string& n : names) out.insert(folder + n);
  return out;
}

// Looks for the prefix only, since the rest of a partial folder's name differs from run to run.
// rfind with position 0 can match nowhere but at the start.
bool HasPartialFolder(const fs::path& dir)
{
  for (const std::string& n : Names(dir))
    if (n.rfind(".talvenor-office", 0) == 0) return true;
  return false;
}

// Throws when the manifest is absent, is not complete JSON or has no "lines", which fails the
// calling test.
json Manifest(const fs::path& out) { return json::parse(ReadFile(out / "manifest.json")).at("lines"); }

// The manifest's lines of CODE by status.
std::map<std::string, int> Statuses(const json& lines, const std::string& code)
{
  // A status that does not occur has no entry, so comparing the whole map with {{"ok", 10}} also
  // proves that no line is failed or kept.
  std::map<std::string, int> s;
  for (const json& l : lines)
    if (l.at("department") == code) ++s[l.at("status").get<std::string>()];
  return s;
}

// Gives the message of the first failed line of CODE, or an empty string when none failed. A
// search in the empty string finds nothing, so a test expecting a failure notices its absence.
std::string FailureOf(const json& lines, const std::string& code)
{
  for (const json& l : lines)
    if (l.at("department") == code && l.at("status") == "failed") return l.at("message");
  return std::string();
}

// Every file line of the manifest agrees with the file read back by xlrd:
// rows, total, SHA-256; the table is the one its file name and title say.
// THEIRS: files under OUT that the office did not write.
void ExpectManifestAgreesWithTheWorkbooks(const fs::path& out, const std::set<std::string>& theirs = {})
{
  const TRun read =
      Shell("/usr/bin/python3 " + Quote(Source("tests/tools/office/read-tables.py")) + " " + Quote(out.string()));
  ASSERT_EQ(read.code, kExitDone) << read.err;
  json files = json::parse(read.out);
  const json lines = Manifest(out);
  for (const char* own : {"manifest.csv", "manifest.json"}) files.erase(own);
  for (const std::string& t : theirs) files.erase(t);
  for (auto it = files.begin(); it != files.end();)
    it = fs::path(it.key()).filename() == kRecord ? files.erase(it) : std::next(it);
  std::set<std::string> listed;
  for (const json& l : lines) {
    const std::string file = l.at("file");
    if (file.empty() || l.at("status") == "failed") continue;
    SCOPED_TRACE(file);
    EXPECT_TRUE(listed.insert(file).second) << "listed twice";
    ASSERT_TRUE(files.contains(file));
    const json& f = files.at(file);
    EXPECT_EQ(l.at("format"), fs::path(file).extension().string().substr(1));
    // The file tells its desk when it is copied out of its folder.
    const std::string folder = fs::path(file).parent_path().string(), name = fs::path(file).filename().string();
    EXPECT_EQ(name.rfind(folder.substr(0, folder.find(' ') + 1), 0), 0u);  // its code, and its name or its start
    EXPECT_EQ(l.at("sha256"), f.at("sha256"));
    if (l.at("status") == "changed") {
      EXPECT_TRUE(l.at("rows").is_null());
      continue;
    }
    if (l.at("format") != "xls") continue;
    EXPECT_EQ(l.at("rows"), f.at("rows"));
    EXPECT_EQ(l.at("total").get<double>(), f.at("total").get<double>());
    const std::string table = l.at("table"), title = f.at("title");
    EXPECT_NE(file.find(l.at("budget_type").get<std::string>() + table), std::string::npos);
    EXPECT_NE(title.find(table == "汇总" ? "汇总建议表" : "明细建议表"), std::string::npos) << title;
    EXPECT_EQ(title.rfind(l.at("name").get<std::string>(), 0), 0u) << title;
  }
  // Every workbook there is in the manifest, and the CSV has the same lines.
  EXPECT_EQ(listed.size(), files.size());
  const std::string csv = ReadFile(out / "manifest.csv");
  ASSERT_EQ(csv.rfind("\xEF\xBB\xBF部门编码,部门名称,预算类型,表,文件,格式,行数,金额合计,SHA-256,状态,说明\r\n", 0),
            0u);
  size_t rows = 0;
  for (size_t at = 0; (at = csv.find("\r\n", at)) != std::string::npos; at += 2) ++rows;
  EXPECT_EQ(rows, lines.size() + 1);
}

// A copy of the demo database with STATEMENTS run on it.
std::string DbWith(const std::string& demo, const std::string& copy, const std::vector<std::string>& statements)
{
  EnsureQtApp();
  fs::copy_file(demo, copy);
  TAdoConn conn(nullptr);
  conn.SetConnectionString(SqliteConnectionString(copy));
  ExecAll(conn, statements);
  return copy;
}

// Every file under DIR with its content.
std::map<std::string, std::string> Tree(const fs::path& dir)
{
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    out[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? ReadFile(e.path()) : std::string("<folder>");
  return out;
}

class OfficeTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    Data = new TTempDir;
    const TRun gen = Shell(Quote(Bin("talvenor-gen")) + " --lines 20000 --sqlite " + Quote(Data->File("demo.db")));
    ASSERT_EQ(gen.code, kExitDone) << gen.err;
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
  ASSERT_EQ(run.code, kExitDone) << run.err;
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
      ASSERT_EQ(own.code, kExitDone) << own.out << own.err;
    }
    std::set<std::string> written = Names(desk);
    written.erase("host.ini");
    EXPECT_EQ(written.size(), 10u) << code;
    EXPECT_EQ(DeskFiles(out / folder), Prefixed(folder, written)) << code;
    for (const std::string& f : written)
      EXPECT_TRUE(ReadFile(desk / f) == ReadFile(out / folder / (folder + f))) << folder << "/" << f;
    EXPECT_EQ(Statuses(Manifest(out), code), (std::map<std::string, int>{{"ok", 10}}));
  }
  ExpectManifestAgreesWithTheWorkbooks(out);

  // A second run replaces what it writes and keeps the rest.
  const fs::path summary = out / "101001 教育局" / "101001 教育局2013年国库集中支付改革控制数汇总范围划分建议表.xls";
  const std::string before = ReadFile(summary);
  const TRun again = Office("--config " + Quote(bureau) + " --out " + Quote(out.string()) +
                            " --departments 101001 --budget-types 预算数 --jobs 1");
  ASSERT_EQ(again.code, kExitDone) << again.err;
  const json lines = Manifest(out);
  EXPECT_EQ(Statuses(lines, "101001"), (std::map<std::string, int>{{"ok", 5}, {"kept", 5}}));
  EXPECT_EQ(Statuses(lines, "109001"), (std::map<std::string, int>{{"kept", 10}}));
  EXPECT_EQ(DeskFiles(out / "101001 教育局").size(), 10u);
  EXPECT_TRUE(before == ReadFile(summary));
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
  ASSERT_EQ(gen.code, kExitDone) << gen.err;
  const std::string departments = " --departments 101001,104001,109001 --jobs 2";
  const fs::path lite = Dir.Path() / "lite", maria = Dir.Path() / "maria";
  ASSERT_EQ(Office("--config " + Quote(Settings(Dir.Path() / "lite.ini", DemoDb(), "101001")) + " --out " +
                   Quote(lite.string()) + departments)
                .code,
            0);
  const std::string ini = SettingsOn(Dir.Path() / "maria.ini", db.ConnectionString(), "101001");
  fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);  // it holds the password
  const TRun run = Office("--config " + Quote(ini) + " --out " + Quote(maria.string()) + departments);
  ASSERT_EQ(run.code, kExitDone) << run.err;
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
  ASSERT_EQ(run.code, kExitDone) << run.err;
  for (const auto& [code, folder] :
       std::map<std::string, std::string>{{"109001", "109001 环境保护局"}, {"101002", "101002 第一中学"}}) {
    const fs::path desk = Dir.Path() / ("desk-" + code);
    fs::create_directories(desk);
    const std::string ini = Settings(desk / "host.ini", DemoDb(), code, Source("templates"), "0");
    const TRun own =
        Shell(Quote(Bin("talvenor-host")) + " --config " + Quote(ini) +
              " --batch show:TbfrmTalvenor continuous:on export:" + Quote(desk.string() + "/") + " close:all");
    ASSERT_EQ(own.code, kExitDone) << own.out << own.err;
    std::set<std::string> written = Names(desk);
    written.erase("host.ini");
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(DeskFiles(out / folder), Prefixed(folder, written)) << code;
    for (const std::string& f : written)
      EXPECT_TRUE(ReadFile(desk / f) == ReadFile(out / folder / (folder + f))) << folder << "/" << f;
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
  EXPECT_EQ(run.code, kExitErrors) << run.err;
  EXPECT_NE(run.err.find("3 desks failed: "), std::string::npos) << run.err;
  for (const char* named : {"103001 农业局", "105001 交通运输局", "199001"})
    EXPECT_NE(run.err.find(named), std::string::npos) << named << ": " << run.err;
  EXPECT_EQ(Names(out), (std::set<std::string>{"101001 教育局", "109001 环境保护局", "_.._001 越界", "manifest.csv",
                                               "manifest.json"}));
  EXPECT_EQ(Names(Dir.Path()), (std::set<std::string>{"bureau.ini", "faults.db", "out", "templates"}));
  EXPECT_EQ(DeskFiles(out / "101001 教育局").size(), 4u);  // no state capital left
  const json lines = Manifest(out);
  EXPECT_NE(FailureOf(lines, "103001").find("支付范围划分明细表_国有资本cll5.cll"), std::string::npos)
      << FailureOf(lines, "103001");
  EXPECT_NE(FailureOf(lines, "105001").find("malformed JSON"), std::string::npos) << FailureOf(lines, "105001");
  EXPECT_NE(FailureOf(lines, "199001").find("pubdept"), std::string::npos) << FailureOf(lines, "199001");
  ExpectManifestAgreesWithTheWorkbooks(out);

  // A later run of other departments keeps those failures in the manifest.
  const TRun later = Office("--config " + Quote(bureau) + " --out " + Quote(out.string()) +
                            " --departments 109001 --budget-types 控制数");
  EXPECT_EQ(later.code, kExitDone) << later.err;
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
  ASSERT_EQ(run.code, kExitDone) << run.err;
  const json lines = Manifest(out);
  EXPECT_EQ(Statuses(lines, "109001"), (std::map<std::string, int>{{"ok", 5}}));
  EXPECT_EQ(Statuses(lines, "777001"), (std::map<std::string, int>{{"ok", 1}}));
  for (const std::string& f : DeskFiles(out / "109001 环境保护局")) EXPECT_NE(f.find("预算数"), std::string::npos) << f;
}

// The tables of 109001 by entry code ("" the summary), read back from a run
// on the demo data as generated, whose names are all distinct.
json ReferenceTables(const fs::path& out)
{
  const TRun read =
      Shell("/usr/bin/python3 " + Quote(Source("tests/tools/office/read-tables.py")) + " " + Quote(out.string()));
  EXPECT_EQ(read.code, kExitDone) << read.err;
  const json files = json::parse(read.out);
  const std::map<std::string, std::string> codes = {{"汇总", ""},
                                                    {"公共财政预算资金", "11"},
                                                    {"基金预算资金", "12"},
                                                    {"财政专户管理资金", "21"},
                                                    {"国有资本经营预算资金", "31"}};
  json byCode = json::object();
  for (const auto& [part, code] : codes) {
    const std::string file =
        "109001 环境保护局/109001 环境保护局2013年国库集中支付改革控制数" + part + "范围划分建议表.xls";
    EXPECT_TRUE(files.contains(file)) << file;
    if (files.contains(file)) byCode[code] = files.at(file);
  }
  return byCode;
}

std::string Amount(double v)
{
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  for (int at = static_cast<int>(s.find('.')) - 3; at > (s[0] == '-' ? 1 : 0); at -= 3) s.insert(at, ",");
  return s;
}

// Fund natures whose names coincide, with each other or with the list's
// summary entry, or once unsafe characters become '_': every file of every
// format holds its own entry's table.
TEST_F(OfficeTest, EveryFileHoldsItsOwnEntrysTableWhateverTheNames)
{
  EnsureQtApp();
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", DemoDb(), "101001");
  const fs::path ref = Dir.Path() / "reference";
  const TRun plain = Office("--config " + Quote(bureau) + " --out " + Quote(ref.string()) +
                            " --departments 109001 --budget-types 控制数 --jobs 1");
  ASSERT_EQ(plain.code, kExitDone) << plain.err;
  const json tables = ReferenceTables(ref);
  ASSERT_EQ(tables.size(), 5u);
  struct TCase {
    const char* what;
    std::vector<std::string> sql;
    std::map<std::string, std::string> parts;  // file name part -> entry code
  } cases[] = {
      {"two fund natures of the same name",
       {"update pubmoneykind set mname = '基金预算资金' where mid = '11'"},
       {{"汇总", ""},
        {"基金预算资金[11]", "11"},
        {"基金预算资金[12]", "12"},
        {"财政专户管理资金", "21"},
        {"国有资本经营预算资金", "31"}}},
      {"the names of the summary entry and of its file part",
       {"update pubmoneykind set mname = '<全部>' where mid = '11'",
        "update pubmoneykind set mname = '汇总' where mid = '31'"},
       {{"汇总", ""}, {"_全部_", "11"}, {"基金预算资金", "12"}, {"财政专户管理资金", "21"}, {"汇总[31]", "31"}}},
      {"names that are one file name once unsafe characters are '_'",
       {"update pubmoneykind set mname = '资金/甲' where mid = '11'",
        "update pubmoneykind set mname = '资金_甲' where mid = '12'"},
       {{"汇总", ""},
        {"资金_甲[11]", "11"},
        {"资金_甲[12]", "12"},
        {"财政专户管理资金", "21"},
        {"国有资本经营预算资金", "31"}}},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string db = Dir.File("names-" + std::to_string(++n) + ".db");
    fs::copy_file(DemoDb(), db);
    {
      TAdoConn conn(nullptr);
      conn.SetConnectionString(SqliteConnectionString(db));
      ExecAll(conn, c.sql);
    }
    const fs::path out = Dir.Path() / ("out-" + std::to_string(n));
    const TRun run =
        Office("--config " + Quote(Settings(Dir.Path() / "names.ini", db, "101001")) + " --out " + Quote(out.string()) +
               " --departments 109001 --budget-types 控制数 --formats xls,xlsx,pdf --jobs 1");
    ASSERT_EQ(run.code, kExitDone) << run.err;
    const TRun read =
        Shell("/usr/bin/python3 " + Quote(Source("tests/tools/office/read-tables.py")) + " " + Quote(out.string()));
    ASSERT_EQ(read.code, kExitDone) << read.err;
    const json files = json::parse(read.out);
    // The two manifests, the folder's record, and each entry's three files.
    EXPECT_EQ(files.size(), 3 + 3 * c.parts.size());
    for (const auto& [part, code] : c.parts) {
      const json& own = tables.at(code);
      for (const char* ext : {".xls", ".xlsx", ".pdf"}) {
        const std::string file =
            "109001 环境保护局/109001 环境保护局2013年国库集中支付改革控制数" + part + "范围划分建议表" + ext;
        SCOPED_TRACE(file);
        ASSERT_TRUE(files.contains(file));
        const json& f = files.at(file);
        if (std::string(ext) == ".pdf") {
          EXPECT_NE(f.at("text").get<std::string>().find(Amount(own.at("total"))), std::string::npos);
          continue;
        }
        EXPECT_EQ(f.at("rows"), own.at("rows"));
        // .xlsx keeps 15 significant digits.
        EXPECT_NEAR(f.at("total").get<double>(), own.at("total").get<double>(), 1e-9);
        EXPECT_NE(f.at("title").get<std::string>().find(code.empty() ? "汇总建议表" : "明细建议表"), std::string::npos);
      }
    }
    // The manifest says the same of each file: its figures are the table's.
    for (const json& l : Manifest(out)) {
      const std::string file = l.at("file");
      SCOPED_TRACE(file);
      ASSERT_TRUE(files.contains(file));
      const std::string xls = fs::path(file).replace_extension(".xls").string();
      EXPECT_EQ(l.at("rows"), files.at(xls).at("rows"));
      EXPECT_EQ(l.at("total").get<double>(), files.at(xls).at("total").get<double>());
      EXPECT_EQ(l.at("sha256"), files.at(file).at("sha256"));
    }
  }
}

// A desk that takes longer than the time limit has its worker stopped; the
// run goes on with a new worker for the next desk.
TEST_F(OfficeTest, ATimeLimitFailsTheDeskAndTheRunGoesOn)
{
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", DemoDb(), "101001");
  const fs::path out = Dir.Path() / "out";
  const TRun run = Office("--config " + Quote(bureau) + " --out " + Quote(out.string()) +
                          " --departments 101001,102001 --jobs 1 --time-limit 0.001");
  EXPECT_EQ(run.code, kExitErrors) << run.err;
  const json lines = Manifest(out);
  for (const char* code : {"101001", "102001"})
    EXPECT_NE(FailureOf(lines, code).find("time limit"), std::string::npos) << code << ": " << run.err;
  EXPECT_EQ(Names(out), (std::set<std::string>{"manifest.csv", "manifest.json"}));
}

// A run killed outright leaves its partial folders; the next run into the
// same folder removes them, and only them: a folder of the user's with the
// same kind of name (no marker inside) stays. Two runs into one folder at
// once: the second is refused.
TEST_F(OfficeTest, LeftoversOfAKilledRunGoAndTwoRunsAtOnceAreRefused)
{
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", DemoDb(), "101001");
  const fs::path out = Dir.Path() / "out", stale = out / ".talvenor-office-partial-Xy12ab",
                 users = out / ".talvenor-office-partial-mine";
  fs::create_directories(stale);
  std::ofstream(stale / ".talvenor-office-partial");
  std::ofstream(stale / "2013年国库集中支付改革控制数汇总范围划分建议表.xls") << "half";
  fs::create_directories(users);
  std::ofstream(users / "notes.txt") << "mine";
  // Without .xls among the formats the figures still come from the tables' workbooks.
  const std::string args = "--config " + Quote(bureau) + " --out " + Quote(out.string()) +
                           " --departments 109001 --budget-types 控制数 --formats xlsx,pdf";
  {
    const int held = open(out.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const TRun refused = Office(args);
    close(held);
    EXPECT_EQ(refused.code, kExitStopped) << refused.err;
    EXPECT_NE(refused.err.find("another office run is writing into"), std::string::npos) << refused.err;
    EXPECT_TRUE(fs::exists(stale));
  }
  const TRun run = Office(args);
  EXPECT_EQ(run.code, kExitDone) << run.err;
  EXPECT_EQ(Names(out), (std::set<std::string>{"109001 环境保护局", ".talvenor-office-partial-mine", "manifest.csv",
                                               "manifest.json"}));
  EXPECT_EQ(ReadFile(users / "notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(out / "109001 环境保护局" / ".talvenor-office-partial"));
  std::map<std::string, int> kinds;
  for (const std::string& f : DeskFiles(out / "109001 环境保护局")) {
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
  ASSERT_EQ(gen.code, kExitDone) << gen.err;
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", db, "101001");
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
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
    EXPECT_EQ(WEXITSTATUS(status), kExitStopped) << err;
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
    // For other engines the string must come back character for character, so it is compared
    // without parsing.
    if (c.options.empty()) {
      EXPECT_EQ(out, c.in);
      continue;
    }
    const TConnectionString in = TConnectionString::Parse(c.in), cs = TConnectionString::Parse(out);
    // Options already in the string stay in front and the planning settings follow them: "-c
    // work_mem=8MB " and then planning.
    EXPECT_EQ(cs.Value("options"), c.options) << c.in;
    EXPECT_EQ(cs.Value("Password"), in.Value("Password")) << c.in;
    // Only a string without options gains a pair. The third case goes from five pairs to six, the
    // fourth stays at three.
    EXPECT_EQ(cs.Pairs().size(), in.Pairs().size() + (in.Has("options") ? 0 : 1)) << out;
  }
  THostSettings bureau;
  bureau.connections = {{"Def", "Provider=PostgreSQL;Host=h"}, {"Other", "Provider=SQLite;Data Source=x.db"}};
  // DeskSettings treats each connection by its own provider: the PostgreSQL one gains the options,
  // the SQLite one beside it is left alone.
  const THostSettings desk = DeskSettings(bureau, "102001", TOfficeLevel::Department);
  EXPECT_EQ(TConnectionString::Parse(desk.connections[0].second).Value("options"), planning);
  EXPECT_EQ(desk.connections[1].second, bureau.connections[1].second);
  // The same settings as desk_add gives a desk's login.
  const std::string desks = ReadFile(Source("db/desks-postgresql.sql"));
  // Reads the planning text word by word as pairs of -c and name=value, so a setting added there
  // is checked against the SQL script without a change here.
  std::istringstream settings(planning);
  for (std::string flag, setting; settings >> flag >> setting;) {
    ASSERT_EQ(flag, "-c");
    const size_t eq = setting.find('=');
    // A pair enable_nestloop=off is looked for as SET enable_nestloop = off' in the script. The
    // closing quote belongs to the text, so a longer value that merely starts the same does not
    // match.
    const std::string set = "SET " + setting.substr(0, eq) + " = " + setting.substr(eq + 1) + "'";
    EXPECT_NE(desks.find(set), std::string::npos) << "desk_add has no " << set;
  }

  EnsureQtApp();
  // The checks above work on text alone and run everywhere; those from here on need a PostgreSQL
  // server.
  SKIP_WITHOUT_PG(conninfo);
  TADOConnection conn(nullptr);
  conn.SetConnectionString(WithDeskPlanning(PgAdoString(conninfo)));
  TADOQuery q(nullptr);
  q.SetConnection(&conn);
  // Asks the session itself what is in force, which shows that the server accepted the options and
  // not just that the string contains them.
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
      {"--config " + Quote(bureau), kExitUsage, "--out FOLDER is missing"},
      {common + " --jobs 0", kExitUsage, "--jobs needs a positive number"},
      {common + " --jobs 2.5", kExitUsage, "--jobs needs a whole number"},
      {common + " --budget-types 决算数", kExitUsage, "--budget-types knows 控制数 and 预算数"},
      {common + " --formats doc", kExitUsage, "--formats knows xls, xlsx and pdf"},
      {common + " --time-limit -1", kExitUsage, "--time-limit needs a positive number"},
      {common + " --departments ,", kExitUsage, "--departments needs at least one code"},
      {common + " --dance", kExitUsage, "unexpected argument '--dance'"},
      {"--config " + Quote(Dir.File("none.ini")) + " --out " + Quote(out.string()), kExitStopped,
       "cannot read the settings file"},
      // Before: an uncaught exception (a folder, bytes that are no UTF-8),
      // reading without end (a device), a run whose every desk failed (a
      // budget type twice).
      {"--config " + Quote(Dir.Path().string()) + " --out " + Quote(out.string()), kExitStopped, "it is a folder"},
      {"--config /dev/zero --out " + Quote(out.string()), kExitStopped, "it is no regular file"},
      {common + " --departments \"$(printf '10\\377001')\"", kExitUsage, "--departments needs UTF-8 text"},
      {"--config " + Quote(bureau) + " --out \"$(printf 'out\\377')\"", 2,
       "--out needs a folder whose name is UTF-8 text"},
      {common + " --budget-types 控制数,控制数", kExitUsage, "--budget-types names '控制数' twice"},
      {common + " --formats xls,pdf,xls", kExitUsage, "--formats names 'xls' twice"},
      {common + " --departments 101001,102001,101001", kExitUsage, "--departments names '101001' twice"},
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

namespace {

// What a user keeps in the output folder stays as it is on a later run:
// files and folders inside a department's folder, folders named like a
// department's (its code alone, a backup copy, an earlier name, whatever
// they hold). Before: the second run removed all of them but the files.
TEST_F(OfficeTest, ALaterRunTouchesNothingItDidNotWrite)
{
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", DemoDb(), "101001");
  const fs::path out = Dir.Path() / "out", desk = out / "101001 教育局";
  const std::string args = "--config " + Quote(bureau) + " --out " + Quote(out.string()) + " --jobs 1 --departments ";
  ASSERT_EQ(Office(args + "101001,109001 --budget-types 控制数").code, kExitDone);
  fs::copy(desk, out / "101001 教育局 备份", fs::copy_options::recursive);
  for (const fs::path& folder :
       {desk / "备份", out / "101001", out / "101001 旧名", out / "101001 教育局 备份" / "x"}) {
    fs::create_directories(folder / "更深");
    std::ofstream(folder / "笔记.txt") << "mine";
    std::ofstream(folder / "更深" / "2013年国库集中支付改革控制数汇总范围划分建议表.xls") << "mine too";
  }
  std::ofstream(desk / "笔记.txt") << "mine";
  std::map<std::string, std::string> users = Tree(out);
  for (auto it = users.begin(); it != users.end();) {
    const std::string path = it->first, n = fs::path(path).filename();
    const bool office = path.rfind("101001 教育局/101001 教育局2013", 0) == 0 || path.rfind("109001", 0) == 0 ||
                        path == std::string("101001 教育局/") + kRecord || path.rfind("manifest", 0) == 0 ||
                        path == "101001 教育局";
    it = office ? users.erase(it) : std::next(it);
  }
  const TRun again = Office(args + "101001");
  ASSERT_EQ(again.code, kExitDone) << again.err;
  const std::map<std::string, std::string> now = Tree(out);
  for (const auto& [path, content] : users) {
    ASSERT_TRUE(now.count(path)) << path << " is gone";
    EXPECT_EQ(now.at(path), content) << path;
  }
  EXPECT_EQ(Statuses(Manifest(out), "101001"), (std::map<std::string, int>{{"ok", 10}}));
  std::set<std::string> theirs;
  for (const auto& [path, content] : users)
    if (content != "<folder>") theirs.insert(path);
  ExpectManifestAgreesWithTheWorkbooks(out, theirs);
}

// Something in the way of a department's folder or one of its files that
// this program did not write: the department fails naming it, and it stays
// as it is; the other departments are made.
TEST_F(OfficeTest, WhatIsInTheWayOfADepartmentIsNamedAndLeftAsItIs)
{
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", DemoDb(), "101001");
  const fs::path elsewhere = Dir.Path() / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "theirs.txt") << "theirs";
  const std::string summary = "109001 环境保护局2013年国库集中支付改革控制数汇总范围划分建议表.xls";
  auto office = [&](const fs::path& out, const char* budgetType) {
    ASSERT_EQ(Office("--config " + Quote(bureau) + " --out " + Quote(out.string()) +
                     " --departments 109001 --budget-types " + budgetType)
                  .code,
              kExitDone);
  };
  const struct {
    const char* name;
    std::function<void(const fs::path& out)> setUp;
    const char* says;
  } cases[] = {
      {"the folder is a link out of the output folder",
       [&](const fs::path& out) { fs::create_directory_symlink(elsewhere, out / "109001 环境保护局"); },
       "109001 环境保护局 is a symbolic link, not a folder of this program; it was left as it is"},
      {"a folder of the name that this program did not make",
       [&](const fs::path& out) {
         fs::create_directories(out / "109001 环境保护局");
         std::ofstream(out / "109001 环境保护局" / summary) << "theirs";
       },
       "109001 环境保护局 was not made by this program"},
      {"a file of this program's name that it did not write",
       [&](const fs::path& out) {
         office(out, "预算数");
         std::ofstream(out / "109001 环境保护局" / summary) << "theirs";
       },
       "控制数汇总范围划分建议表.xls is a file this program did not write; it was left as it is"},
      {"a file of this program's name replaced by a link",
       [&](const fs::path& out) {
         office(out, "控制数");
         fs::remove(out / "109001 环境保护局" / summary);
         fs::create_symlink(elsewhere / "theirs.txt", out / "109001 环境保护局" / summary);
       },
       "控制数汇总范围划分建议表.xls is a symbolic link this program did not write"},
      {"the folder's record replaced by a link",
       [&](const fs::path& out) {
         office(out, "控制数");
         fs::rename(out / "109001 环境保护局" / kRecord, elsewhere / "record.json");
         fs::create_symlink(elsewhere / "record.json", out / "109001 环境保护局" / kRecord);
       },
       "cannot read this program's record of the folder (Too many levels of symbolic links)"},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = Dir.Path() / ("out" + std::to_string(++i));
    fs::create_directories(out);
    c.setUp(out);
    const std::map<std::string, std::string> before = Tree(out), theirs = Tree(elsewhere);
    const TRun run = Office("--config " + Quote(bureau) + " --out " + Quote(out.string()) +
                            " --departments 109001,101001 --budget-types 控制数 --jobs 1");
    EXPECT_EQ(run.code, kExitErrors) << run.err;
    EXPECT_NE(FailureOf(Manifest(out), "109001").find(c.says), std::string::npos) << FailureOf(Manifest(out), "109001");
    std::map<std::string, std::string> after = Tree(out);
    for (const auto& [path, content] : before)
      if (path.rfind("manifest", 0) != 0) {
        EXPECT_EQ(after[path], content) << path;
      }
    EXPECT_EQ(Tree(elsewhere), theirs);
    EXPECT_EQ(Statuses(Manifest(out), "101001"), (std::map<std::string, int>{{"ok", 5}}));
    EXPECT_FALSE(HasPartialFolder(out));
  }
}

// The manifest tells what is there, whatever happened since the files were
// written: a file changed by hand, a department renamed in pubdept, a run
// killed outright (SIGKILL) and the next run. Before: kept lines with the
// SHA-256 of files since changed, lines into a folder the run removed, the
// killed run's files missing from it.
TEST_F(OfficeTest, TheManifestIsTrueAfterChangesRenamesAndAKilledRun)
{
  const std::string db = DbWith(DemoDb(), Dir.File("office.db"), {});
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", db, "101001");
  const fs::path out = Dir.Path() / "out";
  const std::string args = "--config " + Quote(bureau) + " --out " + Quote(out.string()) + " --jobs 1 --departments ";
  ASSERT_EQ(Office(args + "101001,109001 --budget-types 控制数 --formats xls,xlsx").code, kExitDone);
  const fs::path changed =
      out / "109001 环境保护局" / "109001 环境保护局2013年国库集中支付改革控制数汇总范围划分建议表.xlsx";
  ASSERT_TRUE(fs::exists(changed));
  std::ofstream(changed, std::ios::app) << "changed";
  {
    TAdoConn conn(nullptr);
    conn.SetConnectionString(SqliteConnectionString(db));
    ExecAll(conn, {"update pubdept set ename = '环境局' where eid = '109001'"});
  }
  const TRun renamed = Office(args + "109001 --budget-types 预算数");
  ASSERT_EQ(renamed.code, kExitDone) << renamed.err;
  EXPECT_TRUE(fs::exists(changed));
  EXPECT_TRUE(fs::is_directory(out / "109001 环境局"));
  const json lines = Manifest(out);
  EXPECT_EQ(Statuses(lines, "109001"), (std::map<std::string, int>{{"ok", 5}, {"kept", 9}, {"changed", 1}}));
  ExpectManifestAgreesWithTheWorkbooks(out);

  // Killed once three departments are done; the next run rebuilds the manifest.
  const std::string big = Dir.File("big.db");
  ASSERT_EQ(Shell(Quote(Bin("talvenor-gen")) + " --lines 6000 --departments 30 --units 3 --sqlite " + Quote(big)).code,
            kExitDone);
  const std::string bigBureau = Settings(Dir.Path() / "big.ini", big, "101001");
  const fs::path killed = Dir.Path() / "killed";
  const std::string log = Dir.File("log");
  Shell("( " + Quote(Bin("talvenor-office")) + " --config " + Quote(bigBureau) + " --out " + Quote(killed.string()) +
        " --jobs 2 2>" + Quote(log) + " & pid=$!; for i in $(seq 3000); do grep -q '\\[3/30\\]' " + Quote(log) +
        " && break; sleep 0.01; done; kill -9 $pid; wait $pid )");
  ASSERT_NE(ReadFile(log).find("[3/30]"), std::string::npos) << ReadFile(log);
  // What the killed run's manifest lists is there.
  for (const json& l : Manifest(killed))
    if (!l.at("file").get<std::string>().empty()) {
      EXPECT_TRUE(fs::exists(killed / l.at("file").get<std::string>())) << l.dump();
    }
  const TRun next = Office("--config " + Quote(bigBureau) + " --out " + Quote(killed.string()) +
                           " --departments 101001 --budget-types 预算数 --jobs 1");
  ASSERT_EQ(next.code, kExitDone) << next.err;
  EXPECT_FALSE(HasPartialFolder(killed));
  ExpectManifestAgreesWithTheWorkbooks(killed);
}

// A crash while a department's files move into its existing folder: the
// folder's record still tells each file (the pending record for those that
// moved, the earlier one for the others).
TEST_F(OfficeTest, ACrashWhileFilesMoveLeavesARecordOfEachFile)
{
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", DemoDb(), "101001");
  const fs::path out = Dir.Path() / "out", folder = out / "109001 环境保护局";
  ASSERT_EQ(Office("--config " + Quote(bureau) + " --out " + Quote(out.string()) +
                   " --departments 109001 --budget-types 控制数")
                .code,
            kExitDone);
  std::optional<TFolderRecord> old;
  {
    TOfficeFolder office(out.string());
    std::vector<std::string> warnings;
    old = office.Records(warnings).at("109001 环境保护局");
  }
  ASSERT_EQ(old->files.size(), 5u);
  // As a commit leaves it when it has moved the first two files of five.
  TFolderRecord pending = *old;
  for (TRecordFile& f : pending.files) {
    f.run = "later";
    f.ctimeNs = 0;
    f.sha256 = std::string(64, '0');
  }
  for (size_t i = 0; i < 2; ++i) {
    const fs::path f = folder / pending.files[i].file;
    std::ofstream(f, std::ios::app) << "new";
    pending.files[i].sha256 = Shell("sha256sum " + Quote(f.string())).out.substr(0, 64);
  }
  WriteFolderRecord(folder.string(), kPendingRecordFile, pending);
  TOfficeFolder office(out.string());
  const std::optional<TFolderRecord> now = office.RecordOf("109001 环境保护局");
  ASSERT_TRUE(now);
  ASSERT_EQ(now->files.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(now->files[i].file);
    EXPECT_FALSE(now->files[i].changed);
    EXPECT_EQ(now->files[i].run, i < 2 ? "later" : old->files[i].run);
    EXPECT_EQ(now->files[i].sha256, i < 2 ? pending.files[i].sha256 : old->files[i].sha256);
  }
}

// Texts that a spreadsheet program would take for a formula are texts in
// manifest.csv (a leading apostrophe), raw in manifest.json. Before: raw.
TEST_F(OfficeTest, NamesThatReadAsFormulasAreTextsInTheCsv)
{
  const std::vector<std::string> names = {"=1+2", "+1", "-1", "@A1", "\t=1", "\r=1"};
  std::vector<std::string> rows;
  std::string codes;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string code = std::to_string(771 + i) + "001";
    std::string quoted = "'";
    for (char c : names[i])
      quoted += c == '\t' ? "' || char(9) || '" : c == '\r' ? "' || char(13) || '" : std::string(1, c);
    rows.push_back("insert into pubdept (eid, ename, class, leafflag, specialaccount) values ('" + code + "', " +
                   quoted + "', 2, '1', '否')");
    codes += (codes.empty() ? "" : ",") + code;
  }
  const std::string db = DbWith(DemoDb(), Dir.File("formulas.db"), rows);
  const fs::path out = Dir.Path() / "out";
  const TRun run = Office("--config " + Quote(Settings(Dir.Path() / "bureau.ini", db, "101001")) + " --out " +
                          Quote(out.string()) + " --departments " + codes + " --jobs 2");
  ASSERT_EQ(run.code, kExitDone) << run.err;
  const std::string csv = ReadFile(out / "manifest.csv");
  const json lines = Manifest(out);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string code = std::to_string(771 + i) + "001";
    SCOPED_TRACE(code);
    const std::string cell = names[i][0] == '\r' ? "\"'" + names[i] + "\"" : "'" + names[i];
    EXPECT_NE(csv.find("\r\n" + code + "," + cell + ","), std::string::npos) << csv;
    bool found = false;
    for (const json& l : lines) found = found || (l.at("department") == code && l.at("name") == names[i]);
    EXPECT_TRUE(found);
  }
}

// The manifest's names taken by a link (out of the output folder) or a
// folder: refused before anything is written, naming it; the link's file
// untouched. Before: a link's file replaced, a folder an uncaught exception.
TEST_F(OfficeTest, AManifestNameTakenByALinkOrAFolderIsRefused)
{
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", DemoDb(), "101001");
  const fs::path theirs = Dir.Path() / "theirs.csv";
  std::ofstream(theirs) << "theirs";
  const struct {
    const char* name;
    bool folder;
    const char* says;
  } cases[] = {
      {"manifest.csv", false, "manifest.csv is a symbolic link, not a file; it was left as it is"},
      {"manifest.json", false, "manifest.json is a symbolic link, not a file"},
      {"manifest.json", true, "manifest.json is a folder, not a file"},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const fs::path out = Dir.Path() / ("out" + std::to_string(++i));
    fs::create_directories(out);
    if (c.folder) fs::create_directories(out / c.name);
    else fs::create_symlink(theirs, out / c.name);
    const TRun run = Office("--config " + Quote(bureau) + " --out " + Quote(out.string()) + " --departments 109001");
    EXPECT_EQ(run.code, kExitStopped) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(Names(out), std::set<std::string>{c.name});
    EXPECT_EQ(ReadFile(theirs), "theirs");
  }
}

}  // namespace

namespace {

// Found by trying: desks whose folders would share a name, a unit-level
// run into a department-level output folder, a name too long for a file
// name. Before: the second desk's tables replaced the first's and both were
// "ok"; the units' folders replaced the departments'; "File name too long".
TEST_F(OfficeTest, DesksWhoseFoldersWouldCoincideOrOverflowAreToldApart)
{
  std::string chinese;
  for (int i = 0; i < 100; ++i) chinese += "长";
  const std::string db = DbWith(
      DemoDb(), Dir.File("hostile.db"),
      {"insert into pubdept (eid, ename, class, leafflag, specialaccount) values ('7/7001', '同名局', 2, '1', '否')",
       "insert into pubdept (eid, ename, class, leafflag, specialaccount) values ('7' || char(1) || '7001', "
       "'同名局', 2, '1', '否')",
       "update pubdept set ename = '" + chinese + "' where eid = '104001'"});
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", db, "101001");
  const fs::path out = Dir.Path() / "out";
  std::string codes = "7/7001,7";
  codes += '\x01';
  codes += "7001,104001";
  const TRun run = Office("--config " + Quote(bureau) + " --out " + Quote(out.string()) + " --departments " +
                          Quote(codes) + " --budget-types 控制数 --jobs 1");
  EXPECT_EQ(run.code, kExitErrors) << run.err;
  const json lines = Manifest(out);
  EXPECT_NE(FailureOf(lines, std::string("7\x01") + "7001").find("holds the tables of the department 7/7001"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Statuses(lines, "7/7001"), (std::map<std::string, int>{{"ok", 1}}));
  // Cut at a character's end, within the file system's 255 bytes.
  EXPECT_EQ(Statuses(lines, "104001"), (std::map<std::string, int>{{"ok", 5}})) << run.err;
  for (const json& l : lines) {
    if (l.at("department") != "104001") continue;
    const fs::path file = l.at("file").get<std::string>();
    EXPECT_LE(file.parent_path().string().size(), 255u);
    EXPECT_LE(file.filename().string().size(), 255u);
    EXPECT_EQ(file.filename().string().rfind("104001 长长", 0), 0u) << file;
    EXPECT_TRUE(ValidUtf8(file.string())) << file;
  }
  ExpectManifestAgreesWithTheWorkbooks(out);

  // The same folder name for a unit as for its department: refused, not replaced.
  const TRun units = Office("--config " + Quote(bureau) + " --out " + Quote(out.string()) +
                            " --units --departments 104001 --budget-types 控制数 --jobs 1");
  EXPECT_EQ(units.code, kExitErrors) << units.err;
  EXPECT_NE(FailureOf(Manifest(out), "104001").find("give a run of another level an output folder of its own"),
            std::string::npos)
      << units.err;
  EXPECT_EQ(Statuses(Manifest(out), "104001"), (std::map<std::string, int>{{"kept", 5}, {"failed", 1}}));
  ExpectManifestAgreesWithTheWorkbooks(out);
}

}  // namespace

namespace {

// A folder of an earlier version (no record): the files its manifest lists
// with their SHA-256 become this program's, the others stay the user's.
// Without this every department of an earlier output folder would fail.
TEST_F(OfficeTest, AnEarlierVersionsFolderIsTakenOverByItsManifest)
{
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", DemoDb(), "101001");
  const fs::path out = Dir.Path() / "out", desk = out / "109001 环境保护局";
  const std::string args = "--config " + Quote(bureau) + " --out " + Quote(out.string()) + " --departments 109001";
  ASSERT_EQ(Office(args + " --budget-types 控制数").code, kExitDone);
  // As an earlier version left it: no record, no format in the manifest.
  fs::remove(desk / kRecord);
  json earlier = json::parse(ReadFile(out / "manifest.json"));
  for (json& l : earlier.at("lines")) l.erase("format");
  std::ofstream(out / "manifest.json") << earlier.dump();
  const std::string changed = "109001 环境保护局/109001 环境保护局2013年国库集中支付改革控制数汇总范围划分建议表.xls";
  std::ofstream(out / changed, std::ios::app) << "mine now";
  const std::string mine = ReadFile(out / changed);
  const TRun run = Office(args + " --budget-types 预算数");
  ASSERT_EQ(run.code, kExitDone) << run.err;
  EXPECT_EQ(Statuses(Manifest(out), "109001"), (std::map<std::string, int>{{"ok", 5}, {"kept", 4}}));
  EXPECT_EQ(ReadFile(out / changed), mine);
  ExpectManifestAgreesWithTheWorkbooks(out, {changed});
}

}  // namespace

// The same data gives the same bytes: two runs, a second apart, write every
// file of every format with the same SHA-256 (no moment of writing in them).
TEST_F(OfficeTest, TheSameDataGivesTheSameFilesOnEveryRun)
{
  const std::string bureau = Settings(Dir.Path() / "bureau.ini", DemoDb(), "101001");
  std::map<std::string, std::string> first;
  for (const char* name : {"first", "second"}) {
    if (!first.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const fs::path out = Dir.Path() / name;
    const TRun run = Office("--config " + Quote(bureau) + " --out " + Quote(out.string()) +
                            " --departments 101001 --formats xls,xlsx,pdf --jobs 1");
    ASSERT_EQ(run.code, kExitDone) << run.err;
    std::map<std::string, std::string> sums;
    for (const json& l : Manifest(out)) sums[l.at("file")] = l.at("sha256");
    EXPECT_EQ(sums.size(), 30u);
    if (first.empty()) first = sums;
    else EXPECT_EQ(sums, first);
  }
}
