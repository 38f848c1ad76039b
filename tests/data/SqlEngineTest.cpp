// Every engine descriptor passes the same table: its keys name it and route
// it as it says, and on every engine this machine has (SQLite, PostgreSQL,
// and both through the ODBC bridge) each fragment and each capability's
// statement form gives the rows it should.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/SqlEngines.h"
#include "data/untDataBase.h"
#include "data/untSqlDialect.h"
#include "db/Schema.h"
#include "tests/support/db/DbTestSupport.h"

namespace {

TEST(SqlEngines, EachDescriptorIsNamedAndRoutedByItsOwnKeys)
{
  EnsureQtApp();
  std::vector<TSqlKind> seen;
  for (const TSqlEngine& e : SqlEngines()) {
    SCOPED_TRACE(e.Name);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), e.Kind), 0) << "two descriptors of one kind";
    seen.push_back(e.Kind);
    // Compares addresses: the lookup must return the entry of the table itself, not an equal copy.
    EXPECT_EQ(&SqlEngine(e.Kind), &e);
    // The cases further down call these entries without testing them first, so a descriptor with a
    // gap has to stop here.
    ASSERT_TRUE(e.CondExpr && e.ColumnCondExpr && e.NullDefExpr && e.SubstrFunc && e.ConcatOp && e.LengthFunc);
    if (e.Kind == TSqlKind::Fallback) {
      EXPECT_TRUE(KindKeys(e).empty());
      EXPECT_EQ(&e, &SqlEngines().back()) << "the fallback must be asked last";
      continue;
    }
    // With no keys the loop below would run zero times and the descriptor would pass unchecked.
    ASSERT_FALSE(KindKeys(e).empty());
    // A kind with a route of its own is named by that route's words alone.
    if (!Route(e.Route).Bridge) {
      // Words listed in both places could drift apart, so own keys are left to the kinds that
      // share a bridge route.
      EXPECT_TRUE(e.Keys.empty());
    }
    for (const char* key : KindKeys(e)) {
      SCOPED_TRACE(key);
      // Providers are upper-cased before they are searched, so a key with a small letter could
      // never match.
      EXPECT_EQ(UpperCase(key), key);
      // A versioned provider in its own letter case, as a site writes it; no
      // earlier descriptor may take it.
      const std::string provider = LowerCase(key) + ".1";
      // A key ABC is tried as abc.1. The driver named here does not exist and its name holds no
      // kind's word, so a bridge cannot learn the kind from it and the key alone must decide.
      TAdoConn conn(nullptr);
      conn.SetConnectionString("Provider=" + provider + ";Driver={No Such Driver}");
      EXPECT_EQ(SqlKind(&conn), e.Kind);
      EXPECT_EQ(conn.Engine(), e.Route);
      EXPECT_TRUE(IsKnownProvider(provider));
    }
    // A descriptor may have no schema; one that names a schema must have statements to create it.
    if (e.Schema) {
      EXPECT_FALSE(SchemaStatements(*e.Schema).empty());
    }
  }
  EXPECT_FALSE(IsKnownProvider("Unknown.Provider"));
  // The bridge's provider counts as known although it does not tell the kind of database behind
  // it.
  EXPECT_TRUE(IsKnownProvider("MSDASQL.1"));
}

// One row of the conformance table: a statement built from the descriptor
// over the table conf, and its rows (columns joined with '|') in code order.
struct TCase {
  const char* what;
  // Takes the descriptor so that one case yields each engine's own wording, while the expected
  // rows stay the same for all.
  std::function<std::string(const TSqlEngine&)> sql;
  std::vector<std::string> rows;
};

// The order by fixes the rows as codes 11, 12, 13, which is the order every expected list relies
// on.
std::string From(const std::string& columns) { return "select " + columns + " as v from conf order by code"; }

const TCase kCases[] = {
    {"CondExpr over codes, with a default",
     [](const TSqlEngine& e) {
       // Two pairs and a default: 11 gives a, 12 gives b, and 13 falls through to c.
       return From(e.CondExpr("code", {"'11'", "'a'", "'12'", "'b'", "'c'"}));
     },
     {"a", "b", "c"}},
    {"CondExpr on a number expression compared with a quoted code",
     [](const TSqlEngine& e) {
       // Adding 0 turns the column into an expression. SQLite then no longer converts the quoted
       // code to a number, so the general form has to make the two sides comparable.
       return From(e.CondExpr("(num+0)", {"'11'", "'a'", "'z'"}));
     },
     {"a", "z", "z"}},
    {"ColumnCondExpr on a number column",
     [](const TSqlEngine& e) {
       return From(e.ColumnCondExpr("num", {"'12'", "'b'", "'z'"}));
     },
     {"z", "b", "z"}},
    {"ColumnCondExpr on a condition that begins with a column",
     [](const TSqlEngine& e) {
       // The parenthesis opened before code is closed inside the first entry, giving (code='11' or
       // code='13').
       return From(e.ColumnCondExpr("(code", {"'11' or code='13') ", "'y'", "'n'"}));
     },
     {"y", "n", "y"}},
    {"NullDefExpr", [](const TSqlEngine& e) { return From(e.NullDefExpr("name", "-")); }, {"abc", "-", "xy"}},
    {"SubstrFunc", [](const TSqlEngine& e) { return From(std::string(e.SubstrFunc) + "(name,2,2)"); }, {"bc", "", "y"}},
    {"ConcatOp",
     [](const TSqlEngine& e) { return From("code" + std::string(e.ConcatOp) + "'-'" + e.ConcatOp + "code"); },
     {"11-11", "12-12", "13-13"}},
    {"LengthFunc",
     [](const TSqlEngine& e) { return From(std::string(e.LengthFunc) + "(" + e.NullDefExpr("name", "") + ")"); },
     {"3", "0", "2"}},
    {"a summed term, as the report writes it",
     [](const TSqlEngine& e) {
       return "select " + e.NullDefExpr("sum(" + e.ColumnCondExpr("code", {"'12'", "amount", "0"}) + ")", "0") +
              " as v from conf";
     },
     {"2.5"}},
    {"grouping as the kind may (names by code)",
     [](const TSqlEngine& e) {
       // The table conf has no primary key, so PostgreSQL refuses a name that is not grouped, and
       // the flag must be false there. The NULL name of code 12 reads as an empty text, hence
       // 12||2.5.
       return std::string("select code, name, sum(amount) as v from conf group by ") +
              (e.GroupsNamesByCode ? "code" : "code,name") + " order by code";
     },
     {"11|abc|1.25", "12||2.5", "13|xy|3.75"}},
    {"summing as the kind may (once first)",
     [](const TSqlEngine& e) {
       // Both forms must give 1.25 + 2.5 + 3.75 = 7.5; summing per code first may not change the
       // total.
       return e.SumsOnceFirst ? "with g as (select code, sum(amount) as m from conf group by code) "
                                "select sum(m) as v from g"
                              : "select sum(amount) as v from conf";
     },
     {"7.5"}},
};

struct TEngineCase {
  const char* name;
  TSchemaEngine schema;
  bool throughOdbc;
};

// Found by GoogleTest when it prints a parameter; without it a failure would show the struct as
// raw bytes.
void PrintTo(const TEngineCase& c, std::ostream* os) { *os << c.name; }

class DescriptorOnEngine : public testing::TestWithParam<TEngineCase> {};

TEST_P(DescriptorOnEngine, EveryCaseGivesItsRows)
{
  EnsureQtApp();
  TTempDir dir;
  std::unique_ptr<TServerDatabase> schema;
  TAdoConn conn(nullptr);
  if (!OpenSchemaDatabase(GetParam().schema, dir, "e.db", conn, schema))
    GTEST_SKIP() << "no " << SchemaEngineName(GetParam().schema) << " test server";
  // The table is made over the direct connection, before any switch to the bridge, so the bridged
  // runs read data that did not pass through ODBC on its way in.
  ExecAll(conn, {"CREATE TABLE conf (code varchar(10), num integer, name varchar(20), amount numeric(18,2))",
                 "INSERT INTO conf VALUES ('11', 11, 'abc', 1.25), ('12', 12, NULL, 2.5), ('13', 13, 'xy', 3.75)"});
  if (GetParam().throughOdbc) {
    conn.SetConnectionString(OdbcBridgeString(conn.ConnectionString()));
    ASSERT_EQ(conn.Engine(), TAdoEngine::ODBC);
  }
  // The kind is asked only now, after the possible switch, so the bridged runs also test that the
  // system behind the driver is recognised.
  const TSqlEngine& engine = SqlEngine(SqlKind(&conn));
  // The descriptor found for the engine is the one made for its schema.
  ASSERT_EQ(engine.Schema, GetParam().schema) << engine.Name;
  for (const TCase& c : kCases) {
    const std::string sql = c.sql(engine);
    SCOPED_TRACE(std::string(c.what) + ": " + sql);
    IARQueryPtr q;
    OpenQuery(&conn, sql, q);
    TARQuery* r = q->GetQuery();
    std::vector<std::string> rows;
    for (r->First(); !r->Eof(); r->Next()) {
      std::string row;
      // Joins the columns with a bar; a one-column row has none. The values are compared as text,
      // so 2.50 in place of 2.5 would fail.
      for (int i = 0; i < r->FieldCount(); ++i) row += (i ? "|" : "") + r->Fields(i)->AsString();
      rows.push_back(row);
    }
    EXPECT_EQ(rows, c.rows);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, DescriptorOnEngine,
                         testing::Values(TEngineCase{"SQLite", TSchemaEngine::SQLite, false},
                                         TEngineCase{"PostgreSQL", TSchemaEngine::PostgreSQL, false},
                                         TEngineCase{"OdbcSQLite", TSchemaEngine::SQLite, true},
                                         TEngineCase{"OdbcPostgreSQL", TSchemaEngine::PostgreSQL, true},
                                         TEngineCase{"MariaDB", TSchemaEngine::MariaDB, false},
                                         TEngineCase{"OdbcMariaDB", TSchemaEngine::MariaDB, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
