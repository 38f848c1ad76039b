// Many desks on one PostgreSQL server (db/desks-postgresql.sql): a desk's
// login reads only its own department, the bureau's every department, and
// the report's workbooks are those of the tables' owner.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "tests/host/HostRun.h"
#include "tests/support/grid/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string ConnValue(const std::string& conninfo, const std::string& key)
{
  const std::string all = " " + conninfo;
  size_t at = all.find(" " + key + "=");
  if (at == std::string::npos) return std::string();
  at += key.size() + 2;
  return all.substr(at, all.find(' ', at) - at);
}

// Every file of a folder, by name.
std::map<std::string, std::string> Files(const fs::path& dir)
{
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    out[e.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

// The same workbooks in both folders: byte for byte, or, where the plans
// differ, the same rows with tied rows in another order (the detail
// statement orders by keys that may tie; the order of ties follows the plan).
bool SameWorkbooks(const fs::path& a, const fs::path& b, std::string& why)
{
  const auto x = Files(a), y = Files(b);
  if (x.size() < 2 || x.size() != y.size()) {
    why = std::to_string(x.size()) + " against " + std::to_string(y.size()) + " workbooks";
    return false;
  }
  for (const auto& [name, bytes] : x) {
    auto it = y.find(name);
    if (it == y.end()) {
      why = name + " is missing";
      return false;
    }
    if (it->second == bytes) continue;
    const std::string cmd = std::string(std::getenv("TALVENOR_SOURCE_DIR")) + "/scripts/xls-same-rows '" +
                            (a / name).string() + "' '" + (b / name).string() + "'";
    if (std::system(cmd.c_str()) != 0) {
      why = name + " holds other rows";
      return false;
    }
  }
  return true;
}

class DesksTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    const char* pg = std::getenv("TALVENOR_TEST_PG");
    if (!pg || !*pg) GTEST_SKIP() << "TALVENOR_TEST_PG is not set: no PostgreSQL server for this test";
    FConnInfo = pg;
    const std::string id = std::to_string(::getpid()) + "_" + std::to_string(std::random_device()() % 100000);
    FSchema = "t18_" + id;
    FDesk = "t18_desk_" + id;
    FBureau = "t18_bureau_" + id;
    FDir = fs::temp_directory_path() / ("desks-test-" + id);
    fs::create_directories(FDir);
    Psql("CREATE SCHEMA " + FSchema, false);
    const std::string gen = BinDir() + "/talvenor-gen --lines 3000 --seed 3 --postgres \"" + FConnInfo +
                            " options='-c search_path=" + FSchema + "'\" >/dev/null 2>&1";
    ASSERT_EQ(std::system(gen.c_str()), 0);
    // Twice: the site script changes nothing the second time.
    const std::string script = std::string(std::getenv("TALVENOR_SOURCE_DIR")) + "/db/desks-postgresql.sql";
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Run(PsqlCommand("-f '" + script + "'")), 0) << FPsqlSaid;
    Psql("CREATE ROLE " + FDesk + " LOGIN PASSWORD 'desk-pw'; CALL desk_add('" + FDesk + "', '101'); CREATE ROLE " +
         FBureau + " LOGIN PASSWORD 'bureau-pw'; GRANT talvenor_bureau TO " + FBureau);
    // The logins' passwords in libpq's password file, none in the settings.
    const std::string host = ConnValue(FConnInfo, "host"), port = ConnValue(FConnInfo, "port");
    std::ofstream(FDir / "pgpass") << host << ":" << port << ":*:" << FDesk << ":desk-pw\n"
                                   << host << ":" << port << ":*:" << FBureau << ":bureau-pw\n"
                                   << host << ":" << port << ":*:" << ConnValue(FConnInfo, "user") << ":"
                                   << ConnValue(FConnInfo, "password") << "\n";
    fs::permissions(FDir / "pgpass", fs::perms::owner_read | fs::perms::owner_write);
  }
  void TearDown() override
  {
    if (FSchema.empty()) return;
    Psql("DROP SCHEMA " + FSchema + " CASCADE; DROP ROLE IF EXISTS " + FDesk + "; DROP ROLE IF EXISTS " + FBureau,
         false);
    fs::remove_all(FDir);
  }
  std::string PsqlCommand(const std::string& what, bool inSchema = true) const
  {
    return (inSchema ? "PGOPTIONS='-c search_path=" + FSchema + "' " : std::string()) +
           "psql -X -q -v ON_ERROR_STOP=1 \"" + FConnInfo + "\" " + what + " 2>&1";
  }
  // Runs COMMAND; what it printed is kept in FPsqlSaid for the failure's message.
  int Run(const std::string& command) { return gridtest::Run(command, &FPsqlSaid); }
  void Psql(const std::string& sql, bool inSchema = true)
  {
    ASSERT_EQ(Run(PsqlCommand("-c \"" + sql + "\"", inSchema)), 0) << sql << "\n" << FPsqlSaid;
  }
  // Settings signed in as LOGIN for DEPARTMENT, in the file NAME.ini;
  // PLANNING adds settings to the session's.
  fs::path Settings(const std::string& login, const std::string& department, const std::string& name,
                    const std::string& planning = "") const
  {
    const fs::path ini = FDir / (name + ".ini");
    std::ofstream(ini) << "[host]\nbudget_year = 2013\nlibrary = " << BinDir() << "/libbTalvenor.so\n"
                       << "[user]\nlevel_flag = 1\n[department]\ncode = " << department
                       << "\n[connections]\nDef = Provider=PostgreSQL;Host=" << ConnValue(FConnInfo, "host")
                       << ";Port=" << ConnValue(FConnInfo, "port") << ";Database=" << ConnValue(FConnInfo, "dbname")
                       << ";User ID=" << login << ";sslmode=disable;options=\"-c search_path=" << FSchema << planning
                       << "\"\n"
                       << "[sysparams]\n11 = " << std::getenv("TALVENOR_SOURCE_DIR") << "/templates/\n";
    return ini;
  }
  // The continuous export of both budget types for DEPARTMENT as LOGIN,
  // into the folder NAME; PLANNING as for Settings.
  TRun Export(const std::string& login, const std::string& department, const std::string& name,
              const std::string& planning = "")
  {
    const fs::path out = FDir / name;
    fs::create_directories(out / "a");
    fs::create_directories(out / "b");
    const fs::path ini = Settings(login, department, name, planning);
    return RunHost("--config " + ini.string() + " --batch show:TbfrmTalvenor continuous:on export:" +
                       (out / "a").string() + "/ pick:预算数 export:" + (out / "b").string() + "/ close:all",
                   "PGPASSFILE=" + (FDir / "pgpass").string());
  }
  std::string FConnInfo, FSchema, FDesk, FBureau, FPsqlSaid;
  fs::path FDir;
};

TEST_F(DesksTest, ADeskReadsItsDepartmentOnlyAndTheBureauReadsEvery)
{
  const std::string owner = ConnValue(FConnInfo, "user");
  for (const char* dept : {"101001", "102001"}) {
    TRun r = Export(owner, dept, std::string("owner-") + dept);
    ASSERT_EQ(r.code, kExitDone) << r.out << r.err;
  }
  // The desk's own department: the owner's workbooks.
  TRun desk = Export(FDesk, "101001", "desk-101001");
  ASSERT_EQ(desk.code, kExitDone) << desk.out << desk.err;
  std::string why;
  for (const char* type : {"a", "b"})
    EXPECT_TRUE(SameWorkbooks(FDir / "owner-101001" / type, FDir / "desk-101001" / type, why)) << type << why;
  // Another department: a clear error, and not one workbook.
  TRun other = Export(FDesk, "102001", "desk-102001");
  EXPECT_NE(other.code, kExitDone);
  EXPECT_EQ(other.out.rfind("error 部门“102001”不在单位表pubdept中，或登录“" + FDesk + "”无权读取它", 0), 0u)
      << other.out;
  EXPECT_EQ(other.out.find("数据导出成功"), std::string::npos) << other.out;
  EXPECT_TRUE(fs::is_empty(FDir / "desk-102001" / "a"));
  EXPECT_TRUE(fs::is_empty(FDir / "desk-102001" / "b"));
  // The bureau: any department, as its owner sees it.
  TRun bureau = Export(FBureau, "102001", "bureau-102001");
  ASSERT_EQ(bureau.code, kExitDone) << bureau.out << bureau.err;
  for (const char* type : {"a", "b"})
    EXPECT_TRUE(SameWorkbooks(FDir / "owner-102001" / type, FDir / "bureau-102001" / type, why)) << type << why;
}

// The detail statement's keys tie where a department's own row (code 101)
// beside its office's unit (101001) has the same subject and item. Sessions
// with parallel plans forced, and a desk's login (no parallel workers), give
// the same workbooks byte for byte, run after run.
TEST_F(DesksTest, TheSameDataGivesTheSameWorkbooksWhateverThePlan)
{
  // Enough lines for parallel plans to split the scans (400 times the department's).
  const std::string columns = "datayear, eid, mid, bid, iid, pid, ipid, bkid, btype, btypechild, status, deptclass";
  const std::string others = columns.substr(columns.find(", mid"));
  Psql("INSERT INTO busibudgetadj (adjid, " + columns + ", budgmoney) SELECT adjid + k * 100000, " + columns +
       ", budgmoney * k FROM busibudgetadj, generate_series(1, 400) AS k WHERE eid LIKE '101%'; INSERT INTO "
       "busibudgetadj (adjid, " +
       columns + ", budgmoney) SELECT adjid + 1000000000, datayear, '101'" + others +
       ", budgmoney * 3 + 7 FROM busibudgetadj WHERE eid = '101001'; ANALYZE busibudgetadj");
  const std::string parallel =
      " -c max_parallel_workers_per_gather=4 -c parallel_setup_cost=0 -c parallel_tuple_cost=0"
      " -c min_parallel_table_scan_size=0 -c min_parallel_index_scan_size=0";
  const std::string owner = ConnValue(FConnInfo, "user");
  std::vector<std::string> runs;
  for (int i = 0; i < 3; ++i) {
    runs.push_back("parallel-" + std::to_string(i));
    TRun r = Export(owner, "101001", runs.back(), parallel);
    ASSERT_EQ(r.code, kExitDone) << r.out << r.err;
  }
  runs.push_back("desk");
  TRun desk = Export(FDesk, "101001", "desk");
  ASSERT_EQ(desk.code, kExitDone) << desk.out << desk.err;
  for (const char* type : {"a", "b"}) {
    const auto first = Files(FDir / runs[0] / type);
    EXPECT_GE(first.size(), 2u);
    for (size_t i = 1; i < runs.size(); ++i) {
      const auto other = Files(FDir / runs[i] / type);
      EXPECT_EQ(other.size(), first.size()) << runs[i];
      for (const auto& [name, bytes] : first)
        EXPECT_TRUE(other.count(name) && other.at(name) == bytes) << runs[i] << "/" << type << "/" << name;
    }
  }
}

}  // namespace

namespace {

// An office run signed in with a desk's login lists the departments that
// login sees, and says so; the bureau's login lists every one without a
// note. Before: "1 of 1 desks done" and no hint that the list was limited.
TEST_F(DesksTest, AnOfficeRunWithADesksLoginSaysItsListIsTheDesks)
{
  for (const std::string& login : {FDesk, FBureau}) {
    SCOPED_TRACE(login);
    const fs::path ini = Settings(login, "101001", "office-" + login);
    std::string said;
    const int code = gridtest::Run("PGPASSFILE=" + (FDir / "pgpass").string() + " " + BinDir() +
                                       "/talvenor-office --config " + ini.string() + " --out " +
                                       (FDir / ("out-" + login)).string() + " --budget-types 控制数 --jobs 2 2>&1",
                                   &said);
    EXPECT_EQ(code, kExitDone) << said;
    const bool desk = login == FDesk;
    EXPECT_EQ(said.find("1 of 1 desks done (the desks a desk's login sees)") != std::string::npos, desk) << said;
    EXPECT_EQ(said.find("note: the settings sign in with a desk's login, which sees only the units under 101 ") !=
                  std::string::npos,
              desk)
        << said;
    if (!desk) {
      EXPECT_EQ(said.find(" of 1 desks done"), std::string::npos) << said;
    }
  }
}

}  // namespace

namespace {

// The server ends the office's sessions again and again while it runs (as a
// restart does): no crash, every department made or named as failed, and
// the manifest tells exactly what is there.
TEST_F(DesksTest, AnOfficeRunWhoseSessionsTheServerEndsKeepsATrueManifest)
{
  const fs::path ini = Settings(FBureau, "101001", "office-ended");
  const fs::path out = FDir / "out-ended", log = FDir / "ended.log";
  const std::string end = PsqlCommand(
      "-c \"select pg_terminate_backend(pid) from pg_stat_activity where usename = '" + FBureau + "'\"", false);
  std::string said;
  gridtest::Run("( PGPASSFILE=" + (FDir / "pgpass").string() + " " + BinDir() + "/talvenor-office --config " +
                    ini.string() + " --out " + out.string() + " --jobs 2 2>" + log.string() +
                    " & pid=$!; for i in $(seq 200); do sleep 0.03; kill -0 $pid 2>/dev/null || break; " + end +
                    " >/dev/null; done; wait $pid; echo $? )",
                &said);
  std::ifstream in(log);
  const std::string err{std::istreambuf_iterator<char>(in), {}};
  EXPECT_TRUE(said == "0\n" || said == "3\n") << said << err;
  EXPECT_NE(err.find(" desks done"), std::string::npos) << err;
  std::string check;
  EXPECT_EQ(gridtest::Run(std::string(std::getenv("TALVENOR_SOURCE_DIR")) + "/tests/tools/office/check-manifest.py " +
                              out.string(),
                          &check),
            0)
      << check << err;
}

}  // namespace
