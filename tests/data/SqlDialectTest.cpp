/*
 * Checks the helpers that word SQL to suit the database a connection names, from conditions and
 * null defaults to substring, length and concatenation. The plain tests build a connection from a
 * provider string and compare the returned texts character for character, so the odd double and
 * leading spaces in the expected strings are part of the contract. The DialectOnEngine fixture
 * then fills a small budget schema and runs statements assembled from the same helpers, so a text
 * that looks right but selects the wrong rows still fails. The last test covers connections whose
 * provider names no kind, where the ODBC driver or its name has to decide.
 */
#include <gtest/gtest.h>

#include <memory>

#include "data/untSqlDialect.h"
#include "platform/rtl/Utf.h"
#include "tests/support/db/DbTestSupport.h"

namespace {

// Only sets the connection string and opens nothing itself; the data source x is a placeholder.
// The provider is pasted in as it is, so one holding a semicolon would be cut into a further
// property.
std::unique_ptr<TAdoConn> ConnWithProvider(const std::string& provider)
{
  auto c = std::make_unique<TAdoConn>(nullptr);
  c->SetConnectionString("Provider=" + provider + ";Data Source=x");
  return c;
}

}  // namespace

// Each row lists the answers of all five kind tests for one provider, so a search word that also
// matches another kind's provider shows up as a second true. No row has more than one true, and
// MSDASQL has none because it names only the bridge.
TEST(SqlDialect, KindTestsSearchTheUpperCasedProvider)
{
  struct Case {
    const char* provider;
    bool access, sqlServer, oracle, sqlite, postgres;
  } cases[] = {
      {"Microsoft.Jet.OLEDB.4.0", true, false, false, false, false},
      {"microsoft.jet.oledb.4.0", true, false, false, false, false},
      {"MS Access Driver", true, false, false, false, false},
      {"SQLOLEDB.1", false, true, false, false, false},
      {"sqloledb", false, true, false, false, false},
      {"MSSQL", false, true, false, false, false},
      {"Sql Server Native Client", false, true, false, false, false},
      {"OraOLEDB.Oracle.1", false, false, true, false, false},
      {"msdaora", false, false, true, false, false},
      {"MSDASQL", false, false, false, false, false},
      {"SQLite", false, false, false, true, false},
      {"PostgreSQL", false, false, false, false, true},
  };
  for (const Case& c : cases) {
    auto conn = ConnWithProvider(c.provider);
    EXPECT_EQ(IsAccess(conn.get()), c.access) << c.provider;
    EXPECT_EQ(IsSqlServer(conn.get()), c.sqlServer) << c.provider;
    EXPECT_EQ(IsOracle(conn.get()), c.oracle) << c.provider;
    EXPECT_EQ(IsSQLite(conn.get()), c.sqlite) << c.provider;
    EXPECT_EQ(IsPostgreSQL(conn.get()), c.postgres) << c.provider;
    // Read after the kind tests have run on this connection: the field then holds the upper-cased
    // provider, so sqloledb is found as SQLOLEDB.
    EXPECT_EQ(WideToUtf8(conn->FProviderText), UpperCase(c.provider));
  }
  // Nothing is cached: a changed provider is seen at the next call.
  auto conn = ConnWithProvider("SQLOLEDB");
  EXPECT_EQ(SubstrFunc(conn.get()), "SUBSTRING");
  // The provider changes on the same connection object. A new connection could not show whether an
  // old answer had been kept.
  conn->SetProvider("OraOLEDB.Oracle");
  EXPECT_EQ(SubstrFunc(conn.get()), "SUBSTR");
}

// Pins the texts of four kinds down to their spaces: two CASE forms, the nested IIF of Access and
// the single IIF of the fallback. Changing a space in a helper breaks this test even when the SQL
// still means the same.
TEST(SqlDialect, OriginalKindsGiveTheirExactTexts)
{
  // The first entry is pasted straight after the equals sign, so it can carry the rest of a
  // condition: ipid= and this entry give ipid='11' and pid='31'. Its trailing space is why the
  // expected CASE text has two spaces before THEN and the IIF text one before the comma.
  const std::vector<std::string> three{"'11' and pid='31' ", "BudgMoney", "0"};
  // Two pairs and a default: a gives b, c gives d, anything else e. The CASE and Access forms use
  // all five entries, while the fallback form is expected to take the first pair and the last
  // entry, IIF(ipid=a,b,e).
  const std::vector<std::string> five{"a", "b", "c", "d", "e"};
  struct Case {
    const char* provider;
    const char* cond3;
    const char* cond5;
    const char* nullDef;
    const char* substr;
    const char* concat;
    const char* length;
  } cases[] = {
      {"SQLOLEDB.1", " CASE   WHEN ipid='11' and pid='31'  THEN BudgMoney  ELSE 0  END  ",
       " CASE   WHEN ipid=a THEN b  WHEN ipid=c THEN d  ELSE e  END  ", "ISNULL(sum(x),'0')", "SUBSTRING", "+", "len"},
      {"Microsoft.Jet.OLEDB.4.0", " IIF(ipid='11' and pid='31' ,BudgMoney,0)", " IIF(ipid=a,b,( IIF(ipid=c,d,e)))",
       "IIF(ISNULL(sum(x)),'0',sum(x))", "MID", "+", "len"},
      // Oracle's own forms: a DECODE would take the rest of a condition as a value.
      {"OraOLEDB.Oracle", " CASE   WHEN ipid='11' and pid='31'  THEN BudgMoney  ELSE 0  END  ",
       " CASE   WHEN ipid=a THEN b  WHEN ipid=c THEN d  ELSE e  END  ", "NVL(sum(x),'0')", "SUBSTR", "||", "LENGTH"},
      {"MSDASQL", "IIF(ipid='11' and pid='31' ,BudgMoney,0)", "IIF(ipid=a,b,e)", "COALESCE(sum(x),'0')", "SUBSTRING",
       "+", "len"},
  };
  for (const Case& c : cases) {
    auto conn = ConnWithProvider(c.provider);
    EXPECT_EQ(CondExpr(conn.get(), "ipid", three), c.cond3) << c.provider;
    EXPECT_EQ(CondExpr(conn.get(), "ipid", five), c.cond5) << c.provider;
    EXPECT_EQ(NullDefExpr(conn.get(), "sum(x)", "0"), c.nullDef) << c.provider;
    EXPECT_EQ(SubstrFunc(conn.get()), c.substr) << c.provider;
    EXPECT_EQ(ConcatOp(conn.get()), c.concat) << c.provider;
    EXPECT_EQ(LengthFunc(conn.get()), c.length) << c.provider;
  }
}

// The statements' own tests and keys: the kinds that store empty texts keep
// the texts they had; where the empty text is NULL, the same rows follow.
TEST(SqlDialect, TestsAndKeysFollowOraclesRulesOnlyThere)
{
  // The kinds are passed directly, so no connection is needed. In Oracle an empty text is NULL:
  // pid<>'' would hold for no row, and IPid <> '22' would lose the rows without a code, hence the
  // added IS NULL. Its ascending order puts NULL last, so the sort key places such rows first by 0
  // before 1. Its division keeps the fraction, so 7/3 needs FLOOR to give 2.
  struct Case {
    TSqlKind kind;
    const char *notEmpty, *differs, *key, *whole;
  } cases[] = {
      {TSqlKind::Access, "pid<>''", "IPid <> '22'", "bid", "n/3"},
      {TSqlKind::SqlServer, "pid<>''", "IPid <> '22'", "bid", "n/3"},
      {TSqlKind::SQLite, "pid<>''", "IPid <> '22'", "bid", "n/3"},
      {TSqlKind::PostgreSQL, "pid<>''", "IPid <> '22'", "bid", "n/3"},
      {TSqlKind::Fallback, "pid<>''", "IPid <> '22'", "bid", "n/3"},
      {TSqlKind::Oracle, "pid IS NOT NULL", "(IPid <> '22' or IPid IS NULL)",
       "CASE WHEN bid IS NULL THEN 0 ELSE 1 END,bid", "FLOOR(n/3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SqlEngine(c.kind).Name);
    EXPECT_EQ(NotEmptyTest(c.kind, "pid"), c.notEmpty);
    EXPECT_EQ(DiffersTest(c.kind, "IPid", "'22'"), c.differs);
    EXPECT_EQ(TextSortKey(c.kind, "bid"), c.key);
    EXPECT_EQ(WholeQuotient(c.kind, "n", "3"), c.whole);
  }
}

// Entries are read as value and result pairs, and an odd one at the end is the default. Without a
// default the last result is used for both branches, so {1, a} gives a whether or not x is 1.
// Every further pair sits in the else branch of the one before, in its own parentheses; seven
// entries make three levels that end in c,z.
TEST(SqlDialect, IifChainNestsPairByPair)
{
  EXPECT_EQ(IifChain("x", {"1", "a"}), " IIF(x=1,a,a)");
  EXPECT_EQ(IifChain("x", {"1", "a", "z"}), " IIF(x=1,a,z)");
  EXPECT_EQ(IifChain("x", {"1", "a", "2", "b"}), " IIF(x=1,a,( IIF(x=2,b,b)))");
  EXPECT_EQ(IifChain("x", {"1", "a", "2", "b", "3", "c", "z"}), " IIF(x=1,a,( IIF(x=2,b,( IIF(x=3,c,z)))))");
}

// A provider can contain the words of several kinds, so the order of asking decides. The three
// strings fix it step by step: Oracle before Access and SQL Server, Access before SQL Server and
// SQLite, and SQL Server before SQLite. Reordering the search changes which dialect such a
// connection gets.
TEST(SqlDialect, OracleIsAskedFirst)
{
  auto conn = ConnWithProvider("SQLOLEDB-ORACLE-JET.OLEDB");
  EXPECT_EQ(SubstrFunc(conn.get()), "SUBSTR");
  auto accessAndServer = ConnWithProvider("JET.OLEDB SQL SERVER SQLITE");
  EXPECT_EQ(SubstrFunc(accessAndServer.get()), "MID");
  EXPECT_EQ(NullDefExpr(accessAndServer.get(), "e", "0"), "IIF(ISNULL(e),'0',e)");
  auto serverAndLite = ConnWithProvider("SQL SERVER SQLITE");
  EXPECT_EQ(CondExpr(serverAndLite.get(), "e", {"1", "2", "3"}), " CASE   WHEN e=1 THEN 2  ELSE 3  END  ");
}

TEST(SqlDialect, PlatformKindsTextsAreTheCaseAndCoalesceForms)
{
  auto lite = ConnWithProvider("SQLite");
  // SQLite does not convert types when it compares an expression's number with a quoted text, so
  // the number 3 is not equal to '3'. Appending a text makes the left side the text 3, and the
  // comparison can hold.
  EXPECT_EQ(CondExpr(lite.get(), "len(eid)", {"'3'", "x", "eid"}),
            " CASE   WHEN len(eid)||''='3' THEN x  ELSE eid  END  ");
  // A column converts the quoted code itself; the original kinds keep their form.
  EXPECT_EQ(ColumnCondExpr(TSqlKind::SQLite, "ipid", {"'11'", "x", "0"}),
            " CASE   WHEN ipid='11' THEN x  ELSE 0  END  ");
  // Only SQLite is shown to need two forms. For these four kinds the column form must be the same
  // text as the general one.
  for (TSqlKind k : {TSqlKind::Oracle, TSqlKind::Access, TSqlKind::SqlServer, TSqlKind::PostgreSQL})
    EXPECT_EQ(ColumnCondExpr(k, "ipid", {"'11'", "x", "0"}), CondExpr(k, "ipid", {"'11'", "x", "0"}));
  EXPECT_EQ(NullDefExpr(lite.get(), "e", "0"), "COALESCE(e,'0')");
  EXPECT_EQ(ConcatOp(lite.get()), "||");
  EXPECT_EQ(LengthFunc(lite.get()), "length");
  auto pg = ConnWithProvider("PostgreSQL");
  EXPECT_EQ(CondExpr(pg.get(), "e", {"1", "2", "3"}), " CASE   WHEN e=1 THEN 2  ELSE 3  END  ");
  EXPECT_EQ(ConcatOp(pg.get()), "||");
  EXPECT_EQ(LengthFunc(pg.get()), "length");
}

// The SQLite and PostgreSQL forms, run on the engines.
class DialectOnEngine : public testing::TestWithParam<TSchemaEngine> {
protected:
  // Gives each test a fresh schema with three units and six budget lines. The Qt application has
  // to exist before a connection is opened, and the skip must come before the inserts, which would
  // otherwise run on a connection that never opened.
  void SetUp() override
  {
    EnsureQtApp();
    FConn = std::make_unique<TAdoConn>(nullptr);
    if (!OpenSchemaDatabase(GetParam(), FDir, "d.db", *FConn, FSchema))
      GTEST_SKIP() << "no " << SchemaEngineName(GetParam()) << " test server";
    // One unit per level, with codes of three, six and nine characters and class 0, 1 and 2. The
    // tests on code length depend on exactly one unit of each length.
    ExecAll(*FConn, {
                        "INSERT INTO pubdept (eid, ename, class) VALUES "
                        "('101','教育局',0),('101002','第一中学',1),('101002001','分部',2)",
                        "INSERT INTO pubmoneykind (mid, mname, leafflag) VALUES ('12','基金预算资金','0')",
                    });
    // The columns are IPid, pid, bid and amount. The sums the tests expect come from here: subject
    // 2050201 has 12345 + 10000 = 22345, and subject 2050202 has 999 + 5000 + 7 = 6006 once the
    // line with code 22 is left out.
    const char* rows[][4] = {{"11", "10", "2050201", "12345"}, {"17", "10", "2050201", "10000"},
                             {"11", "20", "2050202", "999"},   {"19", "10", "2050202", "5000"},
                             {"12", "10", "2050202", "7"},     {"22", "10", "2050202", "3"}};
    int id = 0;
    for (auto& r : rows)
      FConn->ExecuteSQL(
          "INSERT INTO busibudgetadj (adjid, datayear, eid, mid, bid, iid, pid, IPid, BKid, BType, "
          "BTypeChild, status, deptclass, BudgMoney) VALUES (" +
          std::to_string(++id) + ",2013,'101002','12','" + r[2] + "','30101','" + r[1] + "','" + r[0] +
          "','21','0','0','1',1," + r[3] + ")");
  }
  // Builds one amount column: the sum of BudgMoney over the lines where e equals v, 0 for the
  // others, and 0 again when no line is there to sum. V is everything that follows the equals
  // sign, so it may add further conditions; E may open a parenthesis that V closes.
  std::string Term(const std::string& e, const std::string& v)
  {
    return NullDefExpr(FConn.get(), "sum(" + CondExpr(FConn.get(), e, {v, "BudgMoney", "0"}) + ")", "0");
  }
  std::unique_ptr<TAdoConn> FConn;
  std::unique_ptr<TServerDatabase> FSchema;
  TTempDir FDir;
};

TEST_P(DialectOnEngine, AmountTermsSelectWhatTheyName)
{
  TAdoConn* c = FConn.get();
  // The first term joins to (ipid='11' or ipid='17') and pid='10'. Without the parenthesis the and
  // would bind to code 17 alone, and code 11 would count with any pid. The substring calls cut
  // 2050201 into 205, 02 and 01.
  std::string sql =
      "select " + Term("(ipid", "'11' or ipid='17') and pid='10' ") + "/10000 as jbzj," +
      Term("ipid", "'19' and pid='10' ") + "/10000 as gyqt," + Term("ipid", "'12' and pid='31' ") + "/10000 as xmsb," +
      "sum(BudgMoney)/10000 as summ," + SubstrFunc(c) + "(bid,1,3) as lei," + SubstrFunc(c) + "(bid,4,2) as kuan," +
      SubstrFunc(c) + "(bid,6,2) as xiang" +
      " from vwbudgetadj where datayear=2013 and IPid <> '22' and eid like '101%' group by bid order by bid";
  IARQueryPtr q;
  OpenQuery(c, sql, q);
  TARQuery* r = q->GetQuery();
  ASSERT_EQ(r->RecordCount(), 2);
  // The alias is written jbzj and asked for as JBZJ, so field names must be found whatever their
  // letter case. The value is 22345 / 10000.
  EXPECT_DOUBLE_EQ(r->FieldByName("JBZJ")->AsFloat(), 2.2345);
  EXPECT_DOUBLE_EQ(r->FieldByName("gyqt")->AsFloat(), 0);
  EXPECT_DOUBLE_EQ(r->FieldByName("summ")->AsFloat(), 2.2345);
  EXPECT_EQ(r->FieldByName("lei")->AsString(), "205");
  EXPECT_EQ(r->FieldByName("kuan")->AsString(), "02");
  EXPECT_EQ(r->FieldByName("xiang")->AsString(), "01");
  r->Next();
  // The only line with code 11 in this group has pid 20, so the condition on pid 10 leaves 0. Code
  // 19 gives 5000 / 10000 = 0.5, and the sum 6006 shows that the line of code 22 was filtered out.
  EXPECT_DOUBLE_EQ(r->FieldByName("jbzj")->AsFloat(), 0);
  EXPECT_DOUBLE_EQ(r->FieldByName("gyqt")->AsFloat(), 0.5);
  EXPECT_DOUBLE_EQ(r->FieldByName("summ")->AsFloat(), 0.6006);
  // No row at all: the null default gives 0.
  OpenQuery(c, "select " + Term("ipid", "'11' ") + "/10000 as v from vwbudgetadj where 1=0", q);
  EXPECT_DOUBLE_EQ(q->GetQuery()->Fields(0)->AsFloat(), 0);
  // A NULL could also be read as 0, so the value alone would not prove that the default was
  // applied.
  EXPECT_FALSE(q->GetQuery()->Fields(0)->IsNull());
}

TEST_P(DialectOnEngine, UnitCodesLengthsAndConcatenation)
{
  TAdoConn* c = FConn.get();
  // A three-character code gets 001 appended and longer codes stay as they are: 101 becomes
  // 101001, which still sorts before 101002. The length is compared with the quoted '3', so this
  // also runs the number-to-text form on SQLite.
  std::string unit = CondExpr(c, LengthFunc(c) + "(eid)", {"'3'", "eid" + ConcatOp(c) + "'001'", "eid"});
  IARQueryPtr q;
  OpenQuery(c, "select " + unit + " as eid, '政府性'" + ConcatOp(c) + "ename as label from pubdept order by eid", q);
  TARQuery* r = q->GetQuery();
  ASSERT_EQ(r->RecordCount(), 3);
  EXPECT_EQ(r->FieldByName("eid")->AsString(), "101001");
  EXPECT_EQ(r->FieldByName("label")->AsString(), "政府性教育局");
  r->Next();
  EXPECT_EQ(r->FieldByName("eid")->AsString(), "101002");
  r->Next();
  EXPECT_EQ(r->FieldByName("eid")->AsString(), "101002001");
  // The level conditions of the detail statement.
  OpenQuery(c, "select eid from pubdept where 1=1 and ((" + LengthFunc(c) + "(eid)/3-1)=1 or eid='101') order by eid",
            q);
  // Length / 3 - 1 is the level: 101002 gives 6 / 3 - 1 = 1, and 101 comes in through its own
  // condition. The nine-character code gives 2 and is left for the next query.
  EXPECT_EQ(q->GetQuery()->RecordCount(), 2);
  OpenQuery(c, "select eid from pubdept where 1=1 and (" + LengthFunc(c) + "(eid)/3-1)=2", q);
  EXPECT_EQ(q->GetQuery()->Fields(0)->AsString(), "101002001");
}

// A site's table may hold the codes as numbers: the column form still
// selects them.
TEST_P(DialectOnEngine, ColumnTermsMatchCodesStoredAsNumbers)
{
  TAdoConn* c = FConn.get();
  // The line with pid 20 must not be counted. The first sum is then 5.5, and the second adds code
  // 17 for 5.5 + 1000 = 1005.5.
  ExecAll(*c, {"CREATE TABLE numcodes (ipid INTEGER, pid NUMERIC, BudgMoney REAL)",
               "INSERT INTO numcodes VALUES (11, 10, 5.5), (11, 20, 7), (17, 10, 1000)"});
  const TSqlKind kind = SqlKind(c);
  IARQueryPtr q;
  OpenQuery(c,
            "select sum(" + ColumnCondExpr(kind, "ipid", {"'11' and pid='10' ", "BudgMoney", "0"}) + ") as a, sum(" +
                ColumnCondExpr(kind, "(ipid", {"'11' or ipid='17') and pid='10' ", "BudgMoney", "0"}) +
                ") as b from numcodes",
            q);
  EXPECT_DOUBLE_EQ(q->GetQuery()->FieldByName("a")->AsFloat(), 5.5);
  EXPECT_DOUBLE_EQ(q->GetQuery()->FieldByName("b")->AsFloat(), 1005.5);
}

INSTANTIATE_TEST_SUITE_P(Engines, DialectOnEngine,
                         testing::Values(TSchemaEngine::SQLite, TSchemaEngine::PostgreSQL, TSchemaEngine::MariaDB),
                         [](const auto& info) { return std::string(SchemaEngineName(info.param)); });

// Behind a provider that names no kind, the database system the ODBC driver
// reports decides, then the driver's name; the fallback kind is left for the rest.
TEST(SqlDialect, AnOdbcBridgeTakesTheKindOfTheSystemBehindIt)
{
  EnsureQtApp();
  TTempDir dir;
  const std::string file = dir.File("k.db");
  CreateSqliteDatabase(file);
  struct Case {
    std::string connection;
    TSqlKind kind;
  } cases[] = {
      {"Provider=MSDASQL;Driver={SQLite3};Database=" + file, TSqlKind::SQLite},
      // Not reachable: the driver's name tells.
      {"Provider=MSDASQL;Driver={No Such PostgreSQL Driver}", TSqlKind::PostgreSQL},
      {"Provider=MSDASQL;Driver={No Such Driver}", TSqlKind::Fallback},
      {"Provider=MSDASQL;Data Source=x", TSqlKind::Fallback},
      // A provider that names a kind is never second-guessed.
      {"Provider=SQLOLEDB;Driver={SQLite3};Database=" + file, TSqlKind::SqlServer},
  };
  // Every row gets a connection of its own, so the kind found for one string cannot carry over to
  // the next.
  for (const Case& c : cases) {
    TAdoConn conn(nullptr);
    conn.SetConnectionString(c.connection);
    EXPECT_EQ(SqlKind(&conn), c.kind) << c.connection;
    EXPECT_EQ(IsSQLite(&conn), c.kind == TSqlKind::SQLite) << c.connection;
    EXPECT_EQ(IsPostgreSQL(&conn), c.kind == TSqlKind::PostgreSQL) << c.connection;
    // The stored text stays the provider's own name even when the kind came from the driver, so it
    // cannot be used to tell what lies behind a bridge.
    EXPECT_EQ(WideToUtf8(conn.FProviderText), UpperCase(conn.Provider()));
  }
  TAdoConn lite(nullptr);
  lite.SetConnectionString("Provider=MSDASQL;Driver={SQLite3};Database=" + file);
  // The fragments follow the kind found behind the bridge. An MSDASQL connection with nothing to
  // tell its system gets len, + and SUBSTRING instead.
  EXPECT_EQ(LengthFunc(&lite), "length");
  EXPECT_EQ(ConcatOp(&lite), "||");
  EXPECT_EQ(SubstrFunc(&lite), "SUBSTR");
}
