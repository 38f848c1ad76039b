/*
 * Runs ADO connections and queries through unixODBC to the real SQLite, PostgreSQL and MariaDB
 * drivers. The SQLite tests share a fixture whose file is filled through the native provider, so
 * the ODBC route under test only has to read what another route wrote. The server tests stand
 * outside it, skip without their server, and in MariaDB's case also create their tables natively.
 * Data sources come from a private odbc.ini named by ODBCINI; that variable belongs to the whole
 * process, so it is set before a connection needs it and cleared at the end of the test.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoQuery.h"
#include "tests/support/db/DbTestSupport.h"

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
    // The tests count on exactly these two rows: a count of 2, and 11 before 12 when ordered by
    // mid.
    ExecAll(lite, {"INSERT INTO pubmoneykind (mid, mname, leafflag) VALUES ('11','公共财政预算资金','0')",
                   "INSERT INTO pubmoneykind (mid, mname, leafflag) VALUES ('12','基金预算资金','0')"});
  }
  TTempDir FDir;
  // Empty until SetUp fills it; the tests build their connection strings from it.
  std::string FPath;
};

TEST_F(AdoOdbc, OriginalProvidersReachTheDriverNamedInTheString)
{
  for (const char* provider : {"MSDASQL", "SQLOLEDB", "Microsoft.Jet.OLEDB.4.0"}) {
    TADOConnection conn(nullptr);
    // The three provider names must lead to one place: the Driver key decides what is reached, so
    // the same file answers each of them.
    conn.SetConnectionString(std::string("Provider=") + provider + ";Driver={SQLite3};Database=" + FPath);
    EXPECT_EQ(conn.Engine(), TAdoEngine::ODBC);
    TADOQuery q(nullptr);
    q.SetConnection(&conn);
    // The letter case here differs from that of the lookups below (MName against "mname", nix
    // against "NIX"), so fields must be found in any case. The bare null gives a column with no
    // value to take a type from.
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
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before the driver manager reads it.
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
  // SQLite needs no password; PWD is here as a marker that can be searched for in the error text.
  conn.SetConnectionString("Provider=MSDASQL;Driver={SQLite3};Database=" + FPath + ";PWD=topsecret");
  TADOQuery q(nullptr);
  q.SetConnection(&conn);
  q.SQL()->SetText("select nosuchcolumn from pubmoneykind");
  try {
    q.Open();
    FAIL();
  } catch (const EADOError& e) {
    // The message has to keep the driver's own detail, here the column's name, while leaving out
    // the connection string's password.
    EXPECT_NE(e.Message().find("nosuchcolumn"), std::string::npos) << e.Message();
    EXPECT_EQ(e.Message().find("topsecret"), std::string::npos);
  }
  TADOConnection nodriver(nullptr);
  // This one fails while connecting, before any statement, so the password must stay out of the
  // connect error as well.
  nodriver.SetConnectionString("Provider=MSDASQL;Driver={No Such Driver};PWD=topsecret");
  try {
    nodriver.Open();
    FAIL();
  } catch (const EADOError& e) {
    EXPECT_EQ(std::string(e.what()).find("topsecret"), std::string::npos);
  }
  TADOConnection dsnfile(nullptr);
  // Setting the string is expected to pass; the refusal of a database named *.dsn comes from Open.
  dsnfile.SetConnectionString("Provider=MSDASQL;Driver={SQLite3};Database=/tmp/x.dsn");
  EXPECT_THROW(dsnfile.Open(), EDatabaseError);
}

TEST_F(AdoOdbc, TheDriverNamesItsDatabaseSystem)
{
  TADOConnection conn(nullptr);
  conn.SetConnectionString("Provider=MSDASQL;Driver={SQLite3};Database=" + FPath);
  EXPECT_EQ(conn.OdbcDriverName(), "SQLite3");
  EXPECT_EQ(conn.DbmsName(), "SQLite");
  // Nothing called Open: asking for the names above has connected by itself.
  EXPECT_TRUE(conn.Connected());
  // A data source names its driver in odbc.ini.
  std::string ini = FDir.File("odbc.ini");
  std::ofstream(ini) << "[talvenor_kind]\nDriver=SQLite3\nDatabase=" << FPath << "\n";
  setenv("ODBCINI", ini.c_str(), 1);
  // The string is replaced while the connection is still open, and the next answer must follow the
  // new string.
  conn.SetConnectionString("Provider=MSDASQL;DSN=talvenor_kind");
  EXPECT_EQ(conn.OdbcDriverName(), "SQLite3");
  unsetenv("ODBCINI");
  // A string naming no driver cannot be asked.
  conn.SetConnectionString("Provider=MSDASQL;Data Source=x");
  // The two questions differ when no driver is named: the driver's name is just empty, but the
  // database system can only be learned by connecting, so that one throws.
  EXPECT_EQ(conn.OdbcDriverName(), "");
  EXPECT_THROW(conn.DbmsName(), EDatabaseError);
}

// The SQLite driver types an expression column by its first row's value.
TEST_F(AdoOdbc, NumbersKeepTheirFractionsWhateverTypeTheDriverReports)
{
  TADOConnection conn(nullptr);
  conn.SetConnectionString("Provider=MSDASQL;Driver={SQLite3};Database=" + FPath);
  TADOQuery q(nullptr);
  q.SetConnection(&conn);
  const std::string longText(5000, 'x');
  // The first row's amount is the whole number 0, so the driver reports an integer column; fetched
  // by that type, 321.02 would become 321. The 5000-character text likewise follows one of three
  // characters, so the first row's length must not limit later ones.
  q.SQL()->SetText(
      "select 0 as amount, 1 as n, '政府性' as t, 2.5 as d union all "
      "select 321.02, 7, '" +
      longText + "', null union all select 'abc', null, null, 3");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 3);
  EXPECT_EQ(q.FieldByName("amount")->AsFloat(), 0.0);
  EXPECT_EQ(q.FieldByName("t")->AsString(), "政府性");
  EXPECT_EQ(q.FieldByName("d")->AsFloat(), 2.5);
  q.Next();
  EXPECT_EQ(q.FieldByName("amount")->AsFloat(), 321.02);
  // Keeping fractions must not turn everything into doubles: a whole number in n still arrives as
  // an integer.
  EXPECT_EQ(q.FieldByName("n")->Value().VarType(), Variant::Type::Integer);
  EXPECT_EQ(q.FieldByName("n")->AsInteger(), 7);
  EXPECT_EQ(q.FieldByName("t")->AsString(), longText);
  EXPECT_TRUE(q.FieldByName("d")->IsNull());
  q.Next();
  // A text in a numeric column stays a text: reading it as a number is an error.
  EXPECT_EQ(q.FieldByName("amount")->AsString(), "abc");
  EXPECT_THROW(q.FieldByName("amount")->AsFloat(), EConvertError);
  EXPECT_TRUE(q.FieldByName("n")->IsNull());
  EXPECT_EQ(q.FieldByName("d")->AsFloat(), 3.0);
}

TEST_F(AdoOdbc, AMissingSqliteFileIsNeverCreated)
{
  const std::string missing = FDir.File("missing.db");
  std::string ini = FDir.File("odbc.ini");
  std::ofstream(ini) << "[talvenor_missing]\nDriver=SQLite3\nDatabase=" << missing << "\n";
  setenv("ODBCINI", ini.c_str(), 1);
  // The same missing file is reached by a plain string, by one whose NoCreat=0 tells the driver it
  // may create files, and by a data source where the path stands only in odbc.ini.
  for (const std::string& cs : {"Provider=MSDASQL;Driver={SQLite3};Database=" + missing,
                                "Provider=MSDASQL;Driver={SQLite3};Database=" + missing + ";NoCreat=0",
                                std::string("Provider=MSDASQL;DSN=talvenor_missing")}) {
    TADOConnection conn(nullptr);
    conn.SetConnectionString(cs);
    try {
      conn.Open();
      // ADD_FAILURE does not leave the test as FAIL would, so the remaining strings are still
      // tried and ODBCINI is still cleared.
      ADD_FAILURE() << cs << " opened";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(e.Message().find("'" + missing + "' does not exist"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(std::filesystem::exists(missing)) << cs;
  }
  unsetenv("ODBCINI");
  // A file removed after the first open is not created by the next one.
  TADOConnection conn(nullptr);
  const std::string gone = FDir.File("gone.db");
  // A copy is used, so the fixture's own file stays in place when this one is removed.
  std::filesystem::copy_file(FPath, gone);
  conn.SetConnectionString("Provider=MSDASQL;Driver={SQLite3};Database=" + gone);
  conn.Open();
  conn.Close();
  std::filesystem::remove(gone);
  // The check for the file has to run at each open; a result remembered from the first one would
  // let the driver create an empty database here.
  EXPECT_THROW(conn.Open(), EDatabaseError);
  EXPECT_FALSE(std::filesystem::exists(gone));
}

// The PostgreSQL driver against the real server.
TEST(AdoOdbcPostgres, NumbersAndTheDatabaseSystem)
{
  SKIP_WITHOUT_PG(conninfo);
  EnsureQtApp();
  const TConnectionString ado = TConnectionString::Parse(PgAdoString(conninfo));
  TADOConnection conn(nullptr);
  // The ADO keys are renamed to the driver's: Host to Server, User ID to UID, Password to PWD. The
  // braces let the password hold a semicolon without ending the value.
  conn.SetConnectionString("Provider=MSDASQL;Driver={PostgreSQL Unicode};Server=" + ado.Value("Host") +
                           ";Port=" + ado.Value("Port") + ";Database=" + ado.Value("Database") +
                           ";UID=" + ado.Value("User ID") + ";PWD={" + ado.Value("Password") + "}");
  EXPECT_EQ(conn.DbmsName(), "PostgreSQL");
  TADOQuery q(nullptr);
  q.SetConnection(&conn);
  // The sum is 3210201.0, and a ten-thousandth of it is 321.0201: the numeric quotient must keep
  // its four decimals.
  q.SQL()->SetText(
      "select sum(x)/10000 as s, count(*) as n, '政府性'||'基金' as t "
      "from (values (3210200.0::numeric), (1.0)) v(x)");
  q.Open();
  EXPECT_DOUBLE_EQ(q.FieldByName("s")->AsFloat(), 321.0201);
  EXPECT_EQ(q.FieldByName("n")->AsInteger(), 2);
  EXPECT_EQ(q.FieldByName("t")->AsString(), "政府性基金");
}

// MariaDB's driver: its texts are read as UTF-8, the set its connections
// get; a string or data source asking for another one is refused before any
// row is read.
TEST(AdoOdbcMariaDb, TextsAreReadInTheUtf8TheConnectionIsGiven)
{
  SKIP_WITHOUT_MARIADB(conninfo);
  EnsureQtApp();
  TMariaDbDatabase db(conninfo);
  {
    TADOConnection native(nullptr);
    native.SetConnectionString(db.ConnectionString());
    ExecAll(native, {"CREATE TABLE names (t varchar(20), u varchar(20))",
                     "INSERT INTO names VALUES ('高中教育', '付进站四Ø')"});
  }
  const TConnectionString odbc = TConnectionString::Parse(OdbcBridgeString(db.ConnectionString()));
  TTempDir dir;
  const std::string ini = dir.File("odbc.ini");
  // These sources hold only the driver and perhaps a CHARSET; server, database and login still
  // come from the connection string.
  std::ofstream(ini) << "[talvenor_gbk]\nDriver=MariaDB Unicode\nCHARSET=gbk\n"
                     << "[talvenor_plain]\nDriver=MariaDB Unicode\n";
  setenv("ODBCINI", ini.c_str(), 1);
  struct Case {
    const char* what;
    std::string string;
    bool refused;
  } cases[] = {
      {"no CHARSET", odbc.ToString(), false},
      {"CHARSET=utf8", odbc.ToString() + ";CHARSET=utf8", false},
      {"CHARSET=gbk", odbc.ToString() + ";CHARSET=gbk", true},
      {"CHARSET=latin1", odbc.ToString() + ";CHARSET=latin1", true},
      {"a data source of none", odbc.ToString() + ";DSN=talvenor_plain", false},
      {"a data source of gbk", odbc.ToString() + ";DSN=talvenor_gbk", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TConnectionString cs = TConnectionString::Parse(c.string);
    // ODBC goes by whichever of Driver and DSN comes first in the string, so Driver is removed to
    // make the data source count.
    if (cs.Has("DSN")) cs.Remove("Driver");
    TADOConnection conn(nullptr);
    conn.SetConnectionString(cs.ToString());
    TADOQuery q(nullptr);
    q.SetConnection(&conn);
    q.SQL()->SetText("select t, u from names");
    try {
      q.Open();
      EXPECT_FALSE(c.refused) << "opened";
      EXPECT_EQ(q.FieldByName("t")->AsString(), "高中教育");
      EXPECT_EQ(q.FieldByName("u")->AsString(), "付进站四Ø");
    } catch (const EDatabaseError& e) {
      // An accepted case that throws fails here, and a refused one must fail for its CHARSET and
      // not for some other error.
      EXPECT_TRUE(c.refused) << e.Message();
      EXPECT_NE(e.Message().find("CHARSET must be utf8mb4"), std::string::npos) << e.Message();
    }
  }
  unsetenv("ODBCINI");
}

// MariaDB's driver read a statement holding such characters past its end and
// failed at random on what lay there (one session in twenty ran this query
// as its first statement): a hundred sessions, each running the query and a
// statement without rows.
TEST(AdoOdbcMariaDb, StatementsHoldingCharactersTheDriverMiscountsRunWhole)
{
  SKIP_WITHOUT_MARIADB(conninfo);
  EnsureQtApp();
  TMariaDbDatabase db(conninfo);
  {
    TADOConnection native(nullptr);
    native.SetConnectionString(db.ConnectionString());
    native.ExecuteSQL("CREATE TABLE names (t varchar(100))");
  }
  const std::string odbc = OdbcBridgeString(db.ConnectionString());
  int failed = 0;
  // Each pass opens a new connection, so the query is a session's first statement every time.
  // Three failures end the loop, which keeps a broken driver from reporting a hundred.
  for (int k = 0; k < 100 && failed < 3; ++k) {
    SCOPED_TRACE(k);
    TADOConnection conn(nullptr);
    conn.SetConnectionString(odbc);
    TADOQuery q(nullptr);
    q.SetConnection(&conn);
    q.SQL()->SetText("select '高中教育' as t, '付进站四Ø' as u");
    try {
      q.Open();
      EXPECT_EQ(q.FieldByName("t")->AsString(), "高中教育");
      EXPECT_EQ(q.FieldByName("u")->AsString(), "付进站四Ø");
      // The result is the number of rows inserted. A query that throws skips this insert, so a
      // failed pass leaves its row out of the final count.
      EXPECT_EQ(conn.ExecuteSQL("INSERT INTO names VALUES ('付进站四Ø" + std::to_string(k) + "')"), 1);
    } catch (const EDatabaseError& e) {
      ++failed;
      ADD_FAILURE() << e.Message();
    }
  }
  TADOConnection conn(nullptr);
  conn.SetConnectionString(odbc);
  TADOQuery q(nullptr);
  q.SetConnection(&conn);
  // With k from 0 to 99 there are 100 rows, and the pattern matches only those whose leading
  // characters were stored whole.
  q.SQL()->SetText("select count(*) as n from names where t like '付进站四Ø%'");
  q.Open();
  EXPECT_EQ(q.FieldByName("n")->AsInteger(), 100);
}
