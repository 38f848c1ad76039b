// The report's statements through the ODBC bridge give what the native
// route gives: the same texts (the kind comes from the database system the
// driver reports), the same rows and the same amounts.
#include <gtest/gtest.h>

#include "data/untDataBase.h"
#include "data/untSqlDialect.h"
#include "platform/ado/ConnectionString.h"
#include "report/untReportSql.h"
#include "tests/report/ReportFixture.h"

namespace {

// The same database as an ODBC string through Debian's drivers.
std::string OdbcString(const TReportDb& db) { return OdbcBridgeString(db.ConnectionString()); }

struct TStatement {
  std::string what, sql;
  std::vector<TReportRow> rows;
};

std::vector<TStatement> ReportStatements()
{
  TReportState st{"0", "101", "", "", "", ""};
  std::vector<TStatement> out;
  std::string sql;
  BuildSumSQL(st, sql);
  out.push_back({"summary", sql, ReadRows(sql, kSumTexts, kSumAmounts)});
  for (const char* name : {"公共财政预算资金", "基金预算资金", "财政专户管理资金", "国有资本经营预算资金"}) {
    BuildDetailSQL(st, name, sql);
    out.push_back({name, sql, ReadRows(sql, kDetailTexts, kDetailAmounts)});
  }
  return out;
}

class ReportOdbc : public testing::TestWithParam<TSchemaEngine> {};

TEST_P(ReportOdbc, TheBridgeGivesTheNativeStatementsRowsAndAmounts)
{
  TReportDb db(GetParam(), false);
  if (db.Skipped())
    GTEST_SKIP() << "no " << SchemaEngineName(GetParam()) << " test server (TALVENOR_TEST_PG, TALVENOR_TEST_MARIADB)";
  ASSERT_TRUE(db.FillWithDemoData(3000, 5));
  auto ctx = db.SignIn("101001");
  const std::vector<TStatement> native = ReportStatements();

  DefConnection()->SetConnectionString(OdbcString(db));
  ASSERT_EQ(DefConnection()->Engine(), TAdoEngine::ODBC);
  EXPECT_EQ(SqlEngine(SqlKind(DefConnection())).Schema, GetParam());
  const std::vector<TStatement> odbc = ReportStatements();

  ASSERT_EQ(odbc.size(), native.size());
  for (size_t i = 0; i < native.size(); ++i) {
    SCOPED_TRACE(native[i].what);
    EXPECT_EQ(odbc[i].sql, native[i].sql);
    ASSERT_GT(native[i].rows.size(), 2u);
    // The SQLite driver hands values over as 15-digit texts: equal to a
    // relative 1e-9, and to the digit in what the tables show.
    ExpectSameRows(odbc[i].rows, native[i].rows);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportOdbc,
                         testing::Values(TSchemaEngine::SQLite, TSchemaEngine::PostgreSQL, TSchemaEngine::MariaDB),
                         EngineName);

}  // namespace
