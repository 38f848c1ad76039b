// The rows of a statement read through the engine's own client and through
// Qt's value conversions are the same, value for value and type for type.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoQuery.h"
#include "tests/support/db/DbTestSupport.h"

namespace {

// One engine and the statements that prepare its table. Fill runs in order through ExecAll, so the
// CREATE TABLE has to come first, and a session setting has to stand before the insert that relies
// on it.
struct TEngineCase {
  TSchemaEngine Engine;
  // Also becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest demands.
  const char* Name;
  // 400 rows of every column type the report's statements give, with a Null
  // in every column on every seventh row.
  std::vector<std::string> Fill;
};

// The formulas put edge values at known rows. Row 7 is Null in every column but id. Row 5 has an
// empty name, so an empty string and a Null must stay apart. Row 3 has the code '003', whose zeros
// are lost if text is taken for a number. Amounts and wholes are negative below row 200, and at
// row 400 whole is 1801439850948000, far past 32 bits. MariaDB's big column lies just below the
// top of the unsigned 64-bit range, where a signed integer cannot hold it.
const TEngineCase kEngines[] = {
    {TSchemaEngine::SQLite,
     "SQLite",
     {"CREATE TABLE readercases (id INTEGER PRIMARY KEY, code TEXT, name TEXT, amount REAL, whole INTEGER, raw BLOB)",
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
      "INSERT INTO readercases SELECT i, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE printf('%03d', i % 50) END, "
      "CASE WHEN i % 7 = 0 THEN NULL WHEN i % 5 = 0 THEN '' ELSE '单位' || i || '（教育）' END, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE (i - 200) * 1234.5678 + 0.01 END, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE (i - 200) * 9007199254740 END, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE x'00ff41' END FROM n"}},
    {TSchemaEngine::PostgreSQL,
     "PostgreSQL",
     {"CREATE TABLE readercases (id int4 PRIMARY KEY, code varchar(10), name text, amount float8, whole int8, "
      "small int2, part numeric(18,4), flag bool, fixed char(4), day date)",
      "INSERT INTO readercases SELECT i, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE lpad((i % 50)::text, 3, '0') END, "
      "CASE WHEN i % 7 = 0 THEN NULL WHEN i % 5 = 0 THEN '' ELSE '单位' || i || '（教育）' END, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE (i - 200) * 1234.5678 + 0.01 END, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE (i - 200) * 9007199254740 END, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE i - 200 END, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE (i - 200) * 12.3456 END, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE i % 2 = 0 END, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE 'a' || (i % 10) END, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE date '2013-01-01' + i END "
      "FROM generate_series(1, 400) AS i"}},
    {TSchemaEngine::MariaDB,
     "MariaDB",
     {"CREATE TABLE readercases (id int PRIMARY KEY, code varchar(10), name text, amount double, whole bigint, "
      "small smallint, part decimal(18,4), flag tinyint(1), fixed char(4), day date, big bigint unsigned, "
      "raw varbinary(8))",
      "SET SESSION max_recursive_iterations = 1000",
      "INSERT INTO readercases WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
      "SELECT i, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE lpad(i % 50, 3, '0') END, "
      "CASE WHEN i % 7 = 0 THEN NULL WHEN i % 5 = 0 THEN '' ELSE '单位' || i || '（教育）' END, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE (i - 200) * 1234.5678 + 0.01 END, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE (i - 200) * 9007199254740 END, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE i - 200 END, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE (i - 200) * 12.3456 END, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE i % 2 = 0 END, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE 'a' || (i % 10) END, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE date '2013-01-01' + interval i day END, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE 18446744073709551000 + i % 10 END, "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE x'00ff41' END "
      "FROM n"}},
};

// Statements of the report's shapes: the rows as stored, sums divided by
// 10000, conditional and defaulted expression columns, text joined.
const char* const kStatements[] = {
    "select * from readercases order by id",
    "select code, sum(amount)/10000 as total, count(*) as n, max(name) as last from readercases "
    "group by code order by code",
    "select id, case when amount > 0 then amount else 0 end as plus, coalesce(name, '') || '-' || "
    "coalesce(code, '') as label, coalesce(whole, 0) as whole from readercases order by id desc",
    "select * from readercases where 1 = 0",
};

// Adds nothing of its own: it only carries the engine case, and each test opens its own database.
class AdoReader : public testing::TestWithParam<TEngineCase> {};

// Every cell of every row, read by QUERY, as the buffer holds it.
std::vector<Variant> ReadAll(TADOQuery& q)
{
  // Cells lie row after row in one flat list, so cell k belongs to row k / columns and column k %
  // columns, counted from zero. The caller uses this to name the cell that differs.
  std::vector<Variant> cells;
  // Starts from the first row wherever the cursor stood, and leaves the query at its end. An empty
  // result gives an empty list.
  for (q.First(); !q.Eof(); q.Next())
    for (int i = 0; i < q.FieldCount(); ++i) cells.push_back(q.Fields(i)->Value());
  return cells;
}

// Opens every statement twice on one connection, once for each way of reading, and compares the
// two flat lists cell by cell. A difference does not stop the loop, so one run shows all cells
// that differ.
TEST_P(AdoReader, ClientAndQtReadEveryRowAlike)
{
  EnsureQtApp();
  // The order of these three matters, because locals are destroyed in reverse: the schema goes
  // first while the connection object still exists, then the connection, and last the directory
  // given for the database file.
  TTempDir dir;
  TADOConnection conn(nullptr);
  std::unique_ptr<TServerDatabase> schema;
  // A false result means that there is no server to test against, which skips this engine and is
  // no failure.
  if (!OpenSchemaDatabase(GetParam().Engine, dir, "r.db", conn, schema))
    GTEST_SKIP() << "TALVENOR_TEST_PG is not set: no PostgreSQL server for this test";
  ExecAll(conn, GetParam().Fill);
  for (const char* sql : kStatements) {
    // Adds the statement to every failure message below, since row and column alone would not tell
    // which result is meant.
    SCOPED_TRACE(sql);
    TADOQuery client(nullptr), qt(nullptr);
    client.SetConnection(&conn);
    qt.SetConnection(&conn);
    client.SQL()->SetText(sql);
    qt.SQL()->SetText(sql);
    // Has to be set before Open, which is where the query gets its rows. The other query keeps the
    // default, which the check below expects to be the engine's own client.
    qt.SetClientReader(false);
    client.Open();
    qt.Open();
    // Proves that the two queries really took different ways. Without these checks a silent fall
    // back to one way would compare it with itself and pass.
    ASSERT_TRUE(client.ReadByClient());
    ASSERT_FALSE(qt.ReadByClient());
    // Both counts must stop the test when they differ: the loop below runs to the size of the
    // first list and indexes the second with the same k. For the statement without rows they are
    // all that is compared.
    ASSERT_EQ(client.FieldCount(), qt.FieldCount());
    ASSERT_EQ(client.RecordCount(), qt.RecordCount());
    std::vector<Variant> a = ReadAll(client), b = ReadAll(qt);
    const int cols = client.FieldCount();
    // With SQLite's six columns, k = 13 is reported as row 3, column code: 13 / 6 + 1 = 3 and 13 %
    // 6 = 1.
    for (size_t k = 0; k < a.size(); ++k) {
      // The message shows the type number beside the text, because two values of different types
      // can print alike.
      EXPECT_TRUE(a[k] == b[k]) << "row " << k / cols + 1 << ", column " << client.Fields(int(k % cols))->FieldName()
                                << ": client " << int(a[k].VarType()) << " '" << a[k].AsText() << "', Qt "
                                << int(b[k].VarType()) << " '" << b[k].AsText() << "'";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, AdoReader, testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
