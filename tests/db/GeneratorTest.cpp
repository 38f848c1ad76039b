/*
 * Runs the generator program as a separate process and judges it by its exit code, its output and
 * the database it leaves behind. Gen starts it through a shell with quoted arguments; CheckFacts
 * then asks the new database the questions in kFacts, and Fingerprint reduces its budget lines to
 * a text that can be compared between SQLite and PostgreSQL. The other tests cover bad arguments,
 * existing targets and a replacement that is interrupted half-way.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "data/untDataBase.h"
#include "platform/rtl/ExitStatus.h"
#include "tests/support/db/DbTestSupport.h"

namespace {

// The exit code is -1 when the process did not end by itself, and the output holds both standard
// streams in one text.
struct TRun {
  int code;
  std::string output;
};

// Wraps an argument in single quotes, inside which the shell changes nothing. A quote in the text
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty
// argument becomes a pair of quotes and so still counts as one.
std::string ShellQuote(const std::string& s)
{
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

TRun Gen(const std::vector<std::string>& args)
{
  std::string cmd = ShellQuote(TALVENOR_GEN);
  for (const std::string& a : args) cmd += " " + ShellQuote(a);
  // Joins the error stream to the pipe, so the tests can search the messages wherever they were
  // written.
  cmd += " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  // Waits for the end of the process, so it must come after the loop has read everything: a child
  // that still writes to a full pipe would never finish.
  int status = pclose(p);
  // The exit code may be taken out of the status only when the process exited normally; after a
  // signal those bits mean nothing.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Reads the bytes unchanged, as the tests compare whole database files. A file that cannot be
// opened gives an empty text, not an error.
std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Facts the report's statements rely on, each a query whose first value must
// be true (non-zero).
const struct {
  const char* what;
  // Runs on SQLite and on PostgreSQL alike, so a new fact must use only functions and syntax that
  // both accept, such as length and substr.
  const char* sql;
} kFacts[] = {
    {"every expenditure code",
     "select count(distinct IPid)=6 from busibudgetadj where IPid in ('11','12','17','18','19','22')"},
    {"every payment code and the empty one",
     "select count(distinct pid)=4 from busibudgetadj where pid in ('10','20','31','')"},
    {"BKid 21 and another", "select count(distinct case when BKid='21' then 1 else 2 end)=2 from busibudgetadj"},
    {"both budget types", "select count(distinct BType)=2 and count(distinct BTypeChild)=2 from busibudgetadj"},
    {"both states", "select count(distinct status)=2 from busibudgetadj"},
    {"several years", "select count(distinct datayear)>=3 from busibudgetadj"},
    {"negative adjustments", "select count(*)>0 from busibudgetadj where BudgMoney<0"},
    {"fractional ten-thousands", "select sum(BudgMoney)/10000 <> round(sum(BudgMoney)/10000) from busibudgetadj"},
    {"the four fund natures at the top",
     "select count(*)=4 from pubmoneykind where leafflag='0' and mid in ('11','12','21','31')"},
    {"lines of the four fund natures only",
     "select count(*)=0 from busibudgetadj where mid not in ('11','12','21','31')"},
    {"every unit's parent present",
     "select count(*)=0 from pubdept d where pareid<>'' and not exists (select 1 from pubdept p where p.eid=d.pareid)"},
    {"codes three characters per level",
     "select count(*)=0 from pubdept where class<>length(eid)/3-1 or (pareid<>'' and "
     "substr(eid,1,length(eid)-3)<>pareid)"},
    {"units three levels deep", "select max(class)=3 from pubdept"},
    {"leaf flags right",
     "select count(*)=0 from pubdept d where leafflag <> case when exists (select 1 from pubdept c where "
     "c.pareid=d.eid) "
     "then '0' else '1' end"},
    {"some special accounts", "select count(*)>0 from pubdept where specialaccount='是'"},
    {"a department with a single unit", "select count(*)=2 from pubdept where eid like '109%'"},
    {"seven-character subjects with names",
     "select count(*)=0 from busibudgetadj a where length(a.bid)<>7 or not exists (select 1 from pubsubject s where "
     "s.bid=a.bid)"},
    {"known units and items",
     "select count(*)=0 from vwbudgetadj where ename is null or iname is null or mname is null or bname is null"},
};

// OFFICE: a bureau of generated departments, where the demo's own
// departments (109 with its one unit) are not.
void CheckFacts(TAdoConn* conn, bool office = false)
{
  IARQueryPtr q;
  for (const auto& f : kFacts) {
    // The fact is recognised by the text of its query. If the pattern '109%' changes in the table,
    // it has to change here too, or a generated bureau is measured against the demo's department.
    if (office && std::string(f.sql).find("'109%'") != std::string::npos) continue;
    OpenQuery(conn, f.sql, q);
    EXPECT_TRUE(q->GetQuery()->Fields(0)->AsInteger() != 0) << f.what;
  }
}

// Aggregates that must agree between engines for the same seed.
std::string Fingerprint(TAdoConn* conn)
{
  // One line per combination of fund, expenditure code, payment code and year, with the number of
  // lines and their total. The order by is needed because the two texts are compared as a whole.
  IARQueryPtr q;
  OpenQuery(conn,
            "select mid, IPid, pid, datayear, count(*) as n, sum(BudgMoney) as total from busibudgetadj "
            "group by mid, IPid, pid, datayear order by mid, IPid, pid, datayear",
            q);
  std::string s;
  for (TARQuery* r = q->GetQuery(); !r->Eof(); r->Next()) {
    char total[64];
    // Two decimals hide the tiny differences between a floating-point sum and an exact decimal
    // one, which would otherwise make equal data look different.
    snprintf(total, sizeof total, "%.2f", r->FieldByName("total")->AsFloat());
    s += r->Fields(0)->AsString() + "|" + r->Fields(1)->AsString() + "|" + r->Fields(2)->AsString() + "|" +
         r->Fields(3)->AsString() + "|" + r->Fields(4)->AsString() + "|" + total + "\n";
  }
  return s;
}

}  // namespace

TEST(Generator, SqliteDatabaseIsDeterministicAndComplete)
{
  EnsureQtApp();
  TTempDir dir;
  std::string a = dir.File("a.db"), b = dir.File("b.db"), c = dir.File("c.db");
  ASSERT_EQ(Gen({"--lines", "20000", "--seed", "5", "--sqlite", a}).code, kExitDone);
  // The same options in another order: the result may depend on their values only.
  ASSERT_EQ(Gen({"--seed", "5", "--sqlite", b, "--lines", "20000"}).code, kExitDone);
  ASSERT_EQ(Gen({"--lines", "20000", "--seed", "6", "--sqlite", c}).code, kExitDone);
  // Byte for byte the same, which holds only if nothing like the time or the target's path gets
  // into the file. The third database differs by its seed alone.
  EXPECT_EQ(ReadFile(a), ReadFile(b));
  EXPECT_NE(ReadFile(a), ReadFile(c));
  TAdoConn conn(nullptr);
  conn.SetConnectionString(SqliteConnectionString(a));
  CheckFacts(&conn);
  IARQueryPtr q;
  OpenQuery(&conn, "select count(*) from vwbudgetadj", q);
  // Counted through the view, so its joins may neither drop a line without a partner nor repeat
  // one with two.
  EXPECT_EQ(q->GetQuery()->Fields(0)->AsInteger(), 20000);
  // Statistics of both covering indexes, for the planner.
  OpenQuery(&conn, "select count(*) from sqlite_stat1 where tbl='busibudgetadj' and idx like 'ix_%_cover'", q);
  EXPECT_EQ(q->GetQuery()->Fields(0)->AsInteger(), 2);
}

// --departments: a bureau's database, every department with its units.
TEST(Generator, OfficeSizedBureau)
{
  EnsureQtApp();
  TTempDir dir;
  // Six units and one unit per department; the text goes on the command line and the number is
  // compared with the query's result.
  const struct {
    const char* units;
    int perDepartment;
  } cases[] = {{"6", 6}, {"1", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units);
    const std::string db = dir.File(std::string("office-") + c.units + ".db");
    ASSERT_EQ(Gen({"--lines", "4000", "--departments", "12", "--units", c.units, "--sqlite", db}).code, kExitDone);
    TAdoConn conn(nullptr);
    conn.SetConnectionString(SqliteConnectionString(db));
    if (c.perDepartment > 1) CheckFacts(&conn, true);
    IARQueryPtr q;
    // Groups the units by the first three characters of their code and subtracts one for the
    // department itself. The exists part keeps only departments whose first unit, such as 101001
    // under 101, bears the same name, so a department without it would lower the count below 12.
    OpenQuery(&conn,
              "select count(*), min(d.eid), max(d.eid), min(n), max(n) from pubdept d join (select "
              "substr(eid,1,3) as dept, count(*)-1 as n from pubdept group by substr(eid,1,3)) u on u.dept=d.eid "
              "where length(d.eid)=3 and exists (select 1 from pubdept o where o.eid=d.eid||'001' and o.ename=d.ename)",
              q);
    TARQuery* r = q->GetQuery();
    EXPECT_EQ(r->Fields(0)->AsInteger(), 12);
    EXPECT_EQ(r->Fields(1)->AsString(), "101");
    EXPECT_EQ(r->Fields(2)->AsString(), "112");
    // The smallest and the largest number of units both equal the requested one, so no department
    // differs.
    EXPECT_EQ(r->Fields(3)->AsInteger(), c.perDepartment);
    EXPECT_EQ(r->Fields(4)->AsInteger(), c.perDepartment);
    OpenQuery(&conn,
              "select count(*) from busibudgetadj a where not exists (select 1 from pubdept d where d.eid=a.eid)", q);
    // No budget line may belong to a unit that does not exist.
    EXPECT_EQ(q->GetQuery()->Fields(0)->AsInteger(), 0);
  }
  // --units alone and counts out of range are refused.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--lines", "10", "--units", "5", "--sqlite", dir.File("u.db")},
           {"--lines", "10", "--departments", "0", "--sqlite", dir.File("u.db")},
           {"--lines", "10", "--departments", "900", "--sqlite", dir.File("u.db")},
           {"--lines", "10", "--departments", "3", "--units", "0", "--sqlite", dir.File("u.db")}}) {
    TRun r = Gen(args);
    EXPECT_EQ(r.code, kExitUsage) << r.output;
  }
}

// Tells two kinds of refusal apart: wrong arguments end with the usage code and the usage text,
// while a target that cannot be used ends with the stopped code.
TEST(Generator, RefusesBadArgumentsAndExistingTargets)
{
  TTempDir dir;
  std::string db = dir.File("x.db");
  const std::vector<std::vector<std::string>> bad = {{},
                                                     {"--lines", "10"},
                                                     {"--sqlite", db},
                                                     {"--lines", "-1", "--sqlite", db},
                                                     {"--lines", "1x", "--sqlite", db},
                                                     {"--lines", "10", "--seed", "s", "--sqlite", db},
                                                     {"--lines", "10", "--sqlite", db, "--postgres", "host=x"},
                                                     {"--lines", "10", "--sqlite"},
                                                     {"--lines", "10", "--sqlite", db, "--bogus"}};
  for (const auto& args : bad) {
    TRun r = Gen(args);
    EXPECT_EQ(r.code, kExitUsage) << r.output;
    EXPECT_NE(r.output.find("usage: talvenor-gen"), std::string::npos) << r.output;
  }
  // None of the refused calls may have created the target, including those that named it correctly
  // and failed on another option.
  EXPECT_FALSE(std::filesystem::exists(db));
  ASSERT_EQ(Gen({"--lines", "10", "--sqlite", db}).code, kExitDone);
  std::string first = ReadFile(db);
  TRun again = Gen({"--lines", "20", "--sqlite", db});
  // An existing database is replaced only on request. The refusal names the option to use, and the
  // old file keeps its exact bytes.
  EXPECT_EQ(again.code, kExitStopped);
  EXPECT_NE(again.output.find("--force"), std::string::npos) << again.output;
  EXPECT_EQ(ReadFile(db), first);
  EXPECT_EQ(Gen({"--lines", "20", "--sqlite", db, "--force"}).code, kExitDone);
  EXPECT_NE(ReadFile(db), first);
  // A plain file stands where the path needs a folder. This fails for every user, whereas missing
  // write permission would not stop root.
  std::ofstream(dir.File("plain")) << "a file, not a folder";
  TRun unwritable = Gen({"--lines", "10", "--sqlite", dir.File("plain/x.db")});
  EXPECT_EQ(unwritable.code, kExitStopped) << unwritable.output;
  // A missing folder is made, as on a fresh clone (demo/budget.db).
  EXPECT_EQ(Gen({"--lines", "10", "--sqlite", dir.File("demo/sub/budget.db")}).code, kExitDone);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("demo/sub/budget.db")));
}

// Sorted because a directory is listed in no particular order; without that the comparison of
// names could fail by chance.
std::vector<std::string> Entries(const std::string& dir)
{
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// --force builds beside the old database: a kill or a full disk half-way
// leaves the old one as it was, and nothing half-built under its name.
TEST(Generator, AnInterruptedReplacementKeepsTheOldDatabase)
{
  // Both cases limit the size of a written file to 256 blocks, which 20000 lines exceed. By
  // default the system then ends the process with SIGXFSZ. With that signal ignored the write
  // returns an error instead, so the generator lives on and can tidy up.
  const struct {
    const char* what;
    const char* shell;  // run before the generator
    bool leavesTemporary;
  } cases[] = {
      // A file-size limit stops the writer: by its signal (as kill -9 would),
      // or, with the signal ignored, as a full disk does.
      {"killed", "ulimit -f 256", true},
      {"full disk", "ulimit -f 256; trap '' XFSZ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir dir;
    const std::string db = dir.File("budget.db");
    ASSERT_EQ(Gen({"--lines", "10", "--sqlite", db}).code, kExitDone);
    const std::string good = ReadFile(db);
    // The limit and the ignored signal are set in an inner shell and pass to the generator through
    // exec, which also makes it the very process the signal hits. The path is quoted twice, once
    // for each shell that reads it.
    std::string cmd =
        std::string("sh -c ") + ShellQuote(std::string(c.shell) + "; exec " + ShellQuote(TALVENOR_GEN) +
                                           " --lines 20000 --force --sqlite " + ShellQuote(db) + " 2>/dev/null");
    int status = std::system(cmd.c_str());
    EXPECT_NE(status, 0);
    EXPECT_EQ(ReadFile(db), good);
    // A killed process cannot remove its temporary file, so it lies beside the old database; after
    // a failed write the generator has removed it itself.
    EXPECT_EQ(Entries(dir.Path()).size(), c.leavesTemporary ? 2u : 1u);
    // The next run replaces the database and clears what the killed one left.
    ASSERT_EQ(Gen({"--lines", "20", "--force", "--sqlite", db}).code, kExitDone);
    EXPECT_NE(ReadFile(db), good);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"budget.db"});
  }
}

TEST(Generator, PostgresGetsTheSameData)
{
  EnsureQtApp();
  SKIP_WITHOUT_PG(conninfo);
  // Gives the test a schema of its own, so its tables do not meet those of other tests on the same
  // server.
  TPgSchema schema(conninfo);
  ASSERT_EQ(Gen({"--lines", "5000", "--seed", "9", "--postgres", schema.ConnInfo()}).code, kExitDone);
  TRun again = Gen({"--lines", "5000", "--seed", "9", "--postgres", schema.ConnInfo()});
  // Same rule as for a file: the second run must stop at the existing tables, and only --force
  // replaces them. The checks below therefore read the data of the forced run.
  EXPECT_EQ(again.code, kExitStopped) << again.output;
  ASSERT_EQ(Gen({"--lines", "5000", "--seed", "9", "--postgres", schema.ConnInfo(), "--force"}).code, kExitDone);
  TAdoConn pg(nullptr);
  pg.SetConnectionString(schema.ConnectionString());
  CheckFacts(&pg);
  // Analysed, and vacuumed: the visibility map lets index-only scans skip the table.
  IARQueryPtr q;
  // The view pg_stats has a row per analysed column, so any row proves that ANALYZE ran. The
  // counter vacuum_count covers vacuums started by a command and not those of the autovacuum
  // daemon, so background work cannot satisfy the check.
  OpenQuery(&pg,
            "select (select count(*) from pg_stats where schemaname=current_schema() and tablename='busibudgetadj') as "
            "stats, "
            "vacuum_count from pg_stat_user_tables where relid='busibudgetadj'::regclass",
            q);
  EXPECT_GT(q->GetQuery()->FieldByName("stats")->AsInteger(), 0);
  EXPECT_GT(q->GetQuery()->FieldByName("vacuum_count")->AsInteger(), 0);

  TTempDir dir;
  ASSERT_EQ(Gen({"--lines", "5000", "--seed", "9", "--sqlite", dir.File("same.db")}).code, kExitDone);
  TAdoConn lite(nullptr);
  lite.SetConnectionString(SqliteConnectionString(dir.File("same.db")));
  // Equal line counts and seeds must give equal data whichever engine stores it; the earlier
  // checks on each database alone could not show that.
  EXPECT_EQ(Fingerprint(&pg), Fingerprint(&lite));
}
