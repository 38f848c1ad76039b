/*
 * Builds host contexts from settings structs and checks what they hand over: the shared variables,
 * the department row and the connection registry. The tests that use a database put a SQLite file
 * in a temporary directory and set settingsDir to it, so that the relative Data Source resolves
 * there, and then construct the context. A department that cannot be loaded is a null pointer plus
 * an error text, so tests that expect a row print DepartmentError() when there is none. The path
 * rule is also checked by itself, without files.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "host/context/HostContext.h"
#include "plugin/PubVariableState.h"
#include "tests/support/db/DbTestSupport.h"

TEST(HostContext, BuildsTheContextFromTheSettings)
{
  EnsureQtApp();
  TTempDir dir;
  // SQLite creates a missing file but not a missing directory, so demo must exist first.
  std::filesystem::create_directory(dir.Path() / "demo");
  CreateSqliteDatabase(dir.File("demo/budget.db"));
  {
    // The block ends the seeding connection before the context opens the same file.
    TADOConnection conn(nullptr);
    conn.SetConnectionString(SqliteConnectionString(dir.File("demo/budget.db")));
    conn.ExecuteSQL(
        "INSERT INTO pubdept (eid, pareid, leafflag, ename, class, specialaccount) "
        "VALUES ('101001','101','1','教育局',1,'否')");
  }
  THostContextSettings s;
  s.budgetYear = 2013;
  s.departmentCode = "101001";
  s.levelFlag = "1";
  s.sysParams = {{"11", "/t/"}};
  // Archive needs no server behind it, because building the context must not connect to it.
  s.connections = {{"Def", "Provider=SQLite;Data Source=demo/budget.db"},
                   {"Archive", "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Password=pw"}};
  s.settingsDir = dir.Path().string();
  s.loginPrompt = true;
  THostContext ctx(s);
  TPubVariable* pv = ctx.PubVariable();
  EXPECT_EQ(pv->BudgetYear, 2013);
  EXPECT_EQ(pv->DbManager, ctx.DbManager());
  EXPECT_EQ(pv->User->LevelFlag(), "1");
  EXPECT_EQ(pv->SysParams->Params()->Values("11"), "/t/");
  ASSERT_NE(pv->Department, nullptr) << ctx.DepartmentError();
  EXPECT_EQ(pv->Department->GetField(0)->Value().AsText(), "101001");
  EXPECT_EQ(pv->Department->GetField(3)->Value().AsText(), "教育局");
  EXPECT_EQ(pv->Department->GetField(4)->Value().AsInteger(), 1);
  // The row has fields 0 to 5: code, parent, leaf flag, name, class and special account. Index 6
  // is one past the end and gives null, not an exception.
  EXPECT_EQ(pv->Department->GetField(6), nullptr);
  // Both connections are registered, unopened except for Def.
  TDbManager* m = ctx.DbManager();
  EXPECT_EQ(m->Connections->Count(), 2);
  // The names were registered as Def and Archive, so these lookups also show that case is ignored.
  TAdoConn* def = m->GetConnection("def");
  EXPECT_TRUE(def->Connected());
  EXPECT_TRUE(def->LoginPrompt());
  EXPECT_EQ(def->ConnectionString(), "Provider=SQLite;Data Source=" + dir.File("demo/budget.db"));
  EXPECT_FALSE(m->GetConnection("ARCHIVE")->Connected());
  // Still 2: looking a name up in another case has added no entry.
  EXPECT_EQ(m->Connections->Count(), 2);
}

TEST(HostContext, ADepartmentThatCannotBeReadIsNullWithAReason)
{
  EnsureQtApp();
  TTempDir dir;
  CreateSqliteDatabase(dir.File("b.db"));
  THostContextSettings s;
  s.departmentCode = "999001";
  s.connections = {{"Def", "Provider=SQLite;Data Source=b.db"}};
  s.settingsDir = dir.Path().string();
  {
    THostContext ctx(s);
    EXPECT_EQ(ctx.PubVariable()->Department, nullptr);
    EXPECT_NE(ctx.DepartmentError().find("999001"), std::string::npos);
  }
  s.connections = {{"Def", "Provider=SQLite;Data Source=missing.db"}};
  THostContext missing(s);
  EXPECT_EQ(missing.PubVariable()->Department, nullptr);
  EXPECT_NE(missing.DepartmentError().find("missing.db"), std::string::npos) << missing.DepartmentError();
  // SQLite by default creates the file it is asked to open, so the failed attempt must also leave
  // nothing on disk.
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing.db")));
}

TEST(HostContext, OnlyRelativeSqlitePathsAreResolved)
{
  // With base /etc/site, demo/b.db gains the base and ../b.db is normalised to /etc/b.db. An
  // absolute path stays, and so does the relative file of an ODBC string, even with a SQLite
  // driver.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Provider=SQLite;Data Source=demo/b.db", "Provider=SQLite;Data Source=/etc/site/demo/b.db"},
      {"Provider=SQLite;Data Source=../b.db", "Provider=SQLite;Data Source=/etc/b.db"},
      {"Provider=SQLite;Data Source=/abs/b.db", "Provider=SQLite;Data Source=/abs/b.db"},
      {"Provider=PostgreSQL;Host=h;Database=demo", "Provider=PostgreSQL;Host=h;Database=demo"},
      {"Provider=MSDASQL;Driver={SQLite3};Database=rel.db", "Provider=MSDASQL;Driver={SQLite3};Database=rel.db"},
  };
  for (const Case& c : cases) EXPECT_EQ(THostContext::ResolveConnectionString(c.in, "/etc/site"), c.out) << c.in;
}

TEST(HostContext, TheDepartmentRowNeedsOnlyTheColumnsTheReportReads)
{
  EnsureQtApp();
  // The script below stands in shell single quotes, so it writes its own SQL quotes as \x27.
  // Python reads exactly two hex digits there, so \x27101001 is a quote followed by 101001.
  TTempDir dir;
  // A site table with the report's columns only: no pareid, no ename.
  ASSERT_EQ(
      std::system(("/usr/bin/python3 -c 'import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\n"
                   "c.execute(\"CREATE TABLE pubdept (eid TEXT, class INTEGER, leafflag TEXT, specialaccount TEXT)\")\n"
                   "c.execute(\"INSERT INTO pubdept VALUES (\\x27101001\\x27, 1, \\x271\\x27, \\x27是\\x27)\")\n"
                   "c.commit()' " +
                   dir.File("site.db"))
                      .c_str()),
      0);
  THostContextSettings s;
  s.departmentCode = "101001";
  s.connections = {{"Def", "Provider=SQLite;Data Source=site.db"}};
  s.settingsDir = dir.Path().string();
  THostContext ctx(s);
  TDepartment* d = ctx.PubVariable()->Department;
  ASSERT_NE(d, nullptr) << ctx.DepartmentError();
  EXPECT_EQ(d->GetField(0)->Value().AsText(), "101001");
  EXPECT_EQ(d->GetField(1)->Value().AsText(), "101");  // the parent, from the code
  EXPECT_EQ(d->GetField(2)->Value().AsText(), "1");
  // A missing ename column gives a Null name and does not cost the whole row.
  EXPECT_TRUE(d->GetField(3)->Value().IsNull());
  EXPECT_EQ(d->GetField(4)->Value().AsInteger(), 1);
  EXPECT_EQ(d->GetField(5)->Value().AsText(), "是");
}
