// Every backend passes the same table of cases on every engine this machine
// has (SQLite, PostgreSQL, MariaDB, each through the ODBC bridge too, and the
// Oracle stand-in, MariaDB in its Oracle mode through ODBC): the rows come
// through the engine's own client, with the same values for the same types,
// NULLs, long texts and decimals; a failed statement and a lost database are
// errors, never rows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoQuery.h"
#include "platform/ado/ConnectionString.h"
#include "tests/support/db/DbTestSupport.h"
#include "tests/support/db/OracleStandIn.h"

namespace {

struct TBackendCase {
  const char* name;
  TSchemaEngine schema;
  bool throughOdbc;
  // The engine's way of writing a text of N copies of C.
  std::string (*repeat)(const char* c, int n);
  // The Oracle stand-in (tests/support/db/OracleStandIn.h), reached through
  // ODBC with an Oracle provider name.
  bool oracleStandIn = false;
};

std::string SqliteRepeat(const char* c, int n)
{
  return "replace(printf('%." + std::to_string(n) + "c', 'x'), 'x', '" + c + "')";
}
std::string PgRepeat(const char* c, int n) { return "repeat('" + std::string(c) + "', " + std::to_string(n) + ")"; }

void PrintTo(const TBackendCase& c, std::ostream* os) { *os << c.name; }

// One statement and what its rows must read as: each cell's AsString, or
// "<null>", columns joined with '|'.
struct TRowsCase {
  const char* what;
  std::function<std::string(const TBackendCase&)> sql;
  std::vector<std::string> rows;
  // Where Oracle's rules give other rows (the empty text is NULL, a date
  // holds a time of day): the stand-in's.
  std::vector<std::string> oracleRows = {};
};

std::string Copies(const char* c, int n)
{
  std::string s;
  for (int i = 0; i < n; ++i) s += c;
  return s;
}

const TRowsCase kRowsCases[] = {
    {"types in one row",
     [](const TBackendCase&) { return std::string("select 42 as i, 2.75 as d, '单位 unit' as t, '' as e"); },
     {"42|2.75|单位 unit|"},
     {"42|2.75|单位 unit|<null>"}},
    {"a typed column's NULLs",
     [](const TBackendCase&) { return std::string("select code, num, amount, name from cases order by id"); },
     {"11|11|1.25|abc", "<null>|<null>|<null>|<null>", "13|-7|-0.5|单位"}},
    {"an expression column typed by its first row keeps later fractions",
     [](const TBackendCase&) {
       return std::string("select x from (select 0 as x union all select 2.75 as x) s order by x");
     },
     {"0", "2.75"}},
    {"a long text in one piece",
     [](const TBackendCase& e) { return "select " + e.repeat("单", 3000) + " as t"; },
     {Copies("单", 3000)}},
    // Debian's MariaDB ODBC driver counted a wide text one unit short for
    // each character whose low byte is D8 to DB, and cut a long one there;
    // it also read a statement holding several of them past its end.
    {"characters a driver counted short in the statement's own literals",
     [](const TBackendCase&) { return std::string("select '高' as a, '付进站四Ø' as b, 'x高' as c, '高中教育' as d"); },
     {"高|付进站四Ø|x高|高中教育"}},
    {"characters a driver counted short, alone, in a text, at its end, and many",
     [](const TBackendCase&) { return std::string("select t from names order by id"); },
     {"高", "付进站四Ø", "x高", "高中教育", Copies("高", 3000)}},
    {"a long text of them",
     [](const TBackendCase& e) { return "select " + e.repeat("高", 3000) + " as t"; },
     {Copies("高", 3000)}},
    {"a date beside a text: the row read through the client",
     [](const TBackendCase&) {
       return std::string("select c.day, n.t from cases c, names n where c.id = 1 and n.id = 4");
     },
     {"2013-01-05|高中教育"},
     {"2013-01-05T00:00:00.000|高中教育"}},
    {"decimal sums and quotients",
     [](const TBackendCase&) { return std::string("select sum(amount)/10000 as s, count(*) as n from cases"); },
     {"7.5E-5|3"}},
    {"CJK texts in a union with an empty literal first",
     [](const TBackendCase&) {
       return std::string(
           "select t from (select 1 as k, '' as t union all select 2, '高中教育' union all "
           "select 3, name from cases where id = 3) s order by k");
     },
     {"", "高中教育", "单位"},
     {"<null>", "高中教育", "单位"}},
    {"no rows", [](const TBackendCase&) { return std::string("select code from cases where 1 = 0"); }, {}},
};

class AdoBackend : public testing::TestWithParam<TBackendCase> {
protected:
  void SetUp() override
  {
    EnsureQtApp();
    if (GetParam().oracleStandIn) {
      const auto server = MariaDbTestServer();
      if (!server) GTEST_SKIP() << "no MariaDB test server for the Oracle stand-in";
      FOracle = std::make_unique<TOracleStandIn>(*server);
      FConn.SetConnectionString(FOracle->ConnectionString());
    } else if (!OpenSchemaDatabase(GetParam().schema, FDir, "b.db", FConn, FSchema)) {
      GTEST_SKIP() << "no " << SchemaEngineName(GetParam().schema) << " test server";
    }
    ExecAll(FConn, {"CREATE TABLE cases (id integer, code varchar(10), num integer, amount numeric(18,2), "
                    "name varchar(20), day date)",
                    "INSERT INTO cases VALUES (1, '11', 11, 1.25, 'abc', '2013-01-05'), "
                    "(2, NULL, NULL, NULL, NULL, NULL), (3, '13', -7, -0.5, '单位', '2013-12-31')",
                    "CREATE TABLE names (id integer, t varchar(4000))"});
    // Through the engine's native route: the stand-in's is MariaDB's.
    TADOConnection native(nullptr);
    native.SetConnectionString(
        FOracle ? MariaDbAdoString(*MariaDbTestServer(),
                                   TConnectionString::Parse(FOracle->ConnectionString()).Value("Database"))
                : FConn.ConnectionString());
    ExecAll(native, {"INSERT INTO names VALUES (1, '高'), (2, '付进站四Ø'), (3, 'x高'), (4, '高中教育'), (5, '" +
                     Copies("高", 3000) + "')"});
    if (GetParam().throughOdbc && !GetParam().oracleStandIn)
      FConn.SetConnectionString(OdbcBridgeString(FConn.ConnectionString()));
    ASSERT_EQ(FConn.Engine() == TAdoEngine::ODBC, GetParam().throughOdbc);
  }
  std::vector<std::string> Rows(const std::string& sql)
  {
    TADOQuery q(nullptr);
    q.SetConnection(&FConn);
    q.SQL()->SetText(sql);
    q.Open();
    EXPECT_TRUE(q.ReadByClient() || q.FieldCount() == 0) << "read through Qt's conversions";
    std::vector<std::string> rows;
    for (q.First(); !q.Eof(); q.Next()) {
      std::string row;
      for (int i = 0; i < q.FieldCount(); ++i)
        row += (i ? "|" : "") + (q.Fields(i)->IsNull() ? std::string("<null>") : q.Fields(i)->AsString());
      rows.push_back(row);
    }
    return rows;
  }
  // The string of the server's database, not through the bridge.
  std::string ServerString() const { return FOracle ? FOracle->ConnectionString() : FSchema->ConnectionString(); }
  TTempDir FDir;
  std::unique_ptr<TServerDatabase> FSchema;
  std::unique_ptr<TOracleStandIn> FOracle;
  TADOConnection FConn{nullptr};
};

TEST_P(AdoBackend, EveryCaseReadsItsRowsThroughTheClient)
{
  for (const TRowsCase& c : kRowsCases) {
    const std::string sql = c.sql(GetParam());
    SCOPED_TRACE(std::string(c.what) + ": " + sql.substr(0, 200));
    EXPECT_EQ(Rows(sql), GetParam().oracleStandIn && !c.oracleRows.empty() ? c.oracleRows : c.rows);
  }
}

TEST_P(AdoBackend, AFailedStatementIsAnErrorWithTheEnginesTextAndTheConnectionGoesOn)
{
  // The engine repeats a missing table's name: one named after the password
  // shows none of it.
  const TConnectionString cs = TConnectionString::Parse(FConn.ConnectionString());
  const std::string password = cs.Has("Password") ? cs.Value("Password") : cs.Value("PWD");
  std::vector<std::string> statements = {"select * from no_such_table", "select code from cases where"};
  if (!password.empty()) statements.push_back("select * from t_" + password);
  for (const std::string& sql : statements) {
    SCOPED_TRACE(sql);
    try {
      Rows(sql);
      ADD_FAILURE() << "no error";
    } catch (const EADOError& e) {
      EXPECT_FALSE(e.DatabaseText().empty() && e.DriverText().empty());
      EXPECT_NE(std::string(e.what()).find("Query failed"), std::string::npos) << e.what();
      if (!password.empty()) {
        for (const std::string& said : {std::string(e.what()), e.DatabaseText(), e.DriverText()})
          EXPECT_EQ(said.find(password), std::string::npos) << said;
      }
    }
    EXPECT_EQ(Rows("select count(*) from cases"), std::vector<std::string>{"3"});
  }
}

TEST_P(AdoBackend, ALostDatabaseIsAnErrorNeverRows)
{
  if (GetParam().schema == TSchemaEngine::SQLite) {
    // The file goes while the connection is closed.
    FConn.Close();
    std::filesystem::remove(FDir.File("b.db"));
    EXPECT_THROW(Rows("select count(*) from cases"), EDatabaseError);
    return;
  }
  if (GetParam().schema == TSchemaEngine::MariaDB) {
    // Another session kills this one between two statements of a command:
    // the second fails, the next command reconnects.
    const std::string id = Rows("select connection_id()").at(0);
    TADOConnection killer(nullptr);
    killer.SetConnectionString(ServerString());
    killer.ExecuteSQL("KILL " + id);
    EXPECT_THROW(Rows("select count(*) from cases"), EDatabaseError);
    if (!GetParam().throughOdbc) {
      QCoreApplication::processEvents();
      EXPECT_EQ(Rows("select count(*) from cases"), std::vector<std::string>{"3"});
    }
    return;
  }
  // The server ends the session under the statement.
  EXPECT_EQ(Rows("select 1"), std::vector<std::string>{"1"});
  EXPECT_THROW(Rows("select pg_terminate_backend(pg_backend_pid())"), EDatabaseError);
  if (!GetParam().throughOdbc) {
    // The next command finds the session opened again.
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows("select count(*) from cases"), std::vector<std::string>{"3"});
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, AdoBackend,
                         testing::Values(TBackendCase{"SQLite", TSchemaEngine::SQLite, false, SqliteRepeat},
                                         TBackendCase{"PostgreSQL", TSchemaEngine::PostgreSQL, false, PgRepeat},
                                         TBackendCase{"OdbcSQLite", TSchemaEngine::SQLite, true, SqliteRepeat},
                                         TBackendCase{"OdbcPostgreSQL", TSchemaEngine::PostgreSQL, true, PgRepeat},
                                         TBackendCase{"MariaDB", TSchemaEngine::MariaDB, false, PgRepeat},
                                         TBackendCase{"OdbcMariaDB", TSchemaEngine::MariaDB, true, PgRepeat},
                                         TBackendCase{"OracleStandIn", TSchemaEngine::MariaDB, true, PgRepeat, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
