#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>

#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoQuery.h"
#include "tests/platform/ado/support/DbTestSupport.h"

// The ODBC path, for real: Debian's SQLite ODBC driver through unixODBC.
class AdoOdbc : public testing::Test {
protected:
  void SetUp() override
  {
    EnsureQtApp();
    FPath = FDir.File("odbc.db");
    CreateSqliteDatabase(FPath);
    TADOConnection lite(nullptr);
    lite.SetConnectionString(SqliteConnectionString(FPath));
    ExecAll(lite, {"INSERT INTO pubmoneykind (mid, mname, leafflag) VALUES ('11','公共财政预算资金','0')",
                   "INSERT INTO pubmoneykind (mid, mname, leafflag) VALUES ('12','基金预算资金','0')"});
  }
  TTempDir FDir;
  std::string FPath;
};

TEST_F(AdoOdbc, OriginalProvidersReachTheDriverNamedInTheString)
{
  for (const char* provider : {"MSDASQL", "SQLOLEDB", "Microsoft.Jet.OLEDB.4.0"}) {
    TADOConnection conn(nullptr);
    conn.SetConnectionString(std::string("Provider=") + provider + ";Driver={SQLite3};Database=" + FPath);
    EXPECT_EQ(conn.Engine(), TAdoEngine::ODBC);
    TADOQuery q(nullptr);
    q.SetConnection(&conn);
    q.SQL()->SetText("select Mid, MName, null as nix from PubMoneyKind order by mid");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2) << provider;
    EXPECT_EQ(q.FieldByName("mname")->AsString(), "公共财政预算资金");
    EXPECT_TRUE(q.FieldByName("NIX")->IsNull());
    q.Next();
    EXPECT_EQ(q.FieldByName("MID")->AsInteger(), 12);
  }
}

TEST_F(AdoOdbc, ADataSourceNameAlone)
{
  // The SQLite ODBC driver leaks its data-source attributes; keeping it
  // loaded lets the leak checker name it (see lsan.supp).
  static void* keep = dlopen("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", RTLD_NOW);
  (void)keep;
  // A user data source in a private odbc.ini.
  std::string ini = FDir.File("odbc.ini");
  std::ofstream(ini) << "[talvenor_test]\nDriver=SQLite3\nDatabase=" << FPath << "\n";
  setenv("ODBCINI", ini.c_str(), 1);
  TADOConnection conn(nullptr);
  conn.SetConnectionString("Provider=MSDASQL;DSN=talvenor_test");
  TADOQuery q(nullptr);
  q.SetConnection(&conn);
  q.SQL()->SetText("select count(*) from pubmoneykind");
  q.Open();
  EXPECT_EQ(q.Fields(0)->AsInteger(), 2);
  unsetenv("ODBCINI");
}

TEST_F(AdoOdbc, ErrorsAndRefusedStrings)
{
  TADOConnection conn(nullptr);
  conn.SetConnectionString("Provider=MSDASQL;Driver={SQLite3};Database=" + FPath + ";PWD=topsecret");
  TADOQuery q(nullptr);
  q.SetConnection(&conn);
  q.SQL()->SetText("select nosuchcolumn from pubmoneykind");
  try {
    q.Open();
    FAIL();
  } catch (const EADOError& e) {
    EXPECT_NE(e.Message().find("nosuchcolumn"), std::string::npos) << e.Message();
    EXPECT_EQ(e.Message().find("topsecret"), std::string::npos);
  }
  TADOConnection nodriver(nullptr);
  nodriver.SetConnectionString("Provider=MSDASQL;Driver={No Such Driver};PWD=topsecret");
  try {
    nodriver.Open();
    FAIL();
  } catch (const EADOError& e) {
    EXPECT_EQ(std::string(e.what()).find("topsecret"), std::string::npos);
  }
  TADOConnection dsnfile(nullptr);
  dsnfile.SetConnectionString("Provider=MSDASQL;Driver={SQLite3};Database=/tmp/x.dsn");
  EXPECT_THROW(dsnfile.Open(), EDatabaseError);
}
