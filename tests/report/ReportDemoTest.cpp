// The statements on a generated demo database, against sums of plain queries.
#include <gtest/gtest.h>

#include <cstdio>

#include "data/untDataBase.h"
#include "plugin/PubVariableState.h"
#include "report/untReportSql.h"
#include "tests/report/ReportFixture.h"

namespace {

// Checks the summary and detail statements themselves, without a layout, by running them on
// generated data and comparing their total rows with plain sums. BuildSumSQL and BuildDetailSQL
// write a statement, ReadRows fetches it, and Sum picks one amount from the first row with the
// given orderid and first text. Sum gives 0 when no such row exists, which is also what the tests
// expect of a block or level without a positive total.
double Sum(const std::vector<TReportRow>& rows, int order, const std::string& firstText, size_t amount)
{
  for (const TReportRow& r : rows)
    if (r.orderid == order && r.texts[0] == firstText) return r.amounts[amount];
  return 0;
}

class ReportDemo : public testing::TestWithParam<TSchemaEngine> {};

TEST_P(ReportDemo, TotalsAgreeWithPlainSums)
{
  TReportDb db(GetParam(), false);
  if (db.Skipped())
    GTEST_SKIP() << "no " << SchemaEngineName(GetParam()) << " test server (TALVENOR_TEST_PG, TALVENOR_TEST_MARIADB)";
  ASSERT_TRUE(db.FillWithDemoData(5000, 3));
  auto ctx = db.SignIn("101001");
  TReportState st{"0", "101", "", "", "", ""};
  const std::string base =
      " from busibudgetadj where datayear=2013 and eid like '101%' and pid<>'' and BType='0'"
      " and deptclass=1";
  const std::string sumFilter = base + " and BKid='21' and IPid<>'22' and BTypeChild='0'";

  std::string sql;
  BuildSumSQL(st, sql);
  auto sum = ReadRows(sql, kSumTexts, kSumAmounts);
  ASSERT_GT(sum.size(), 20u);
  // The row with orderid 0 and an empty first text is the grand total; amount 0 is its full sum
  // and amount 3 one part of it.
  EXPECT_NEAR(Sum(sum, 0, "", 0), ScalarOnDef("select sum(BudgMoney)/10000.0" + sumFilter), 1e-6);
  EXPECT_NEAR(Sum(sum, 0, "", 3),
              ScalarOnDef("select sum(BudgMoney)/10000.0" + sumFilter + " and IPid in ('11','17') and pid='10'"), 1e-6);
  const char* mids[] = {"11", "12", "21", "31"};
  // Blocks are numbered in the order of mids: orderid 1 is '11' and 4 is '31'.
  for (int b = 1; b <= 4; ++b) {
    const double total = ScalarOnDef("select sum(BudgMoney)/10000.0" + sumFilter + " and mid='" + mids[b - 1] + "'");
    EXPECT_NEAR(Sum(sum, b, "", 0), total > 0 ? total : 0, 1e-6) << mids[b - 1];
    // Subject rows add up to the total less the subjects that were dropped.
    const double kept = ScalarOnDef("select coalesce(sum(s),0) from (select sum(BudgMoney)/10000.0 as s" + sumFilter +
                                    " and mid='" + mids[b - 1] + "' group by bid) x where s>0");
    // The block's total row has an empty first text and must stay out, or the amount would count
    // twice.
    double rows = 0;
    for (const TReportRow& r : sum)
      if (r.orderid == b && !r.texts[0].empty()) rows += r.amounts[0];
    EXPECT_NEAR(rows, kept, 1e-6) << mids[b - 1];
  }
  EXPECT_NEAR(Sum(sum, 4, "", 7),
              ScalarOnDef("select sum(BudgMoney)/10000.0" + sumFilter + " and mid='31' and IPid='19' and pid='10'"),
              1e-6);

  // The fund nature goes in by name, while the plain sums below use its code, 11.
  BuildDetailSQL(st, "公共财政预算资金", sql);
  auto detail = ReadRows(sql, kDetailTexts, kDetailAmounts);
  ASSERT_GT(detail.size(), 20u);
  const std::string detFilter = base + " and status='1' and mid='11'";
  EXPECT_NEAR(Sum(detail, 0, "", 0), ScalarOnDef("select sum(BudgMoney)/10000.0" + detFilter), 1e-6);
  EXPECT_NEAR(Sum(detail, 0, "", 3),
              ScalarOnDef("select sum(BudgMoney)/10000.0" + detFilter + " and IPid='11' and pid='10'"), 1e-6);
  // Indexed by orderid; entry 0, the grand total, was compared above. The others select codes of
  // up to six, of nine and of twelve characters.
  const char* levels[] = {"", " and (eid='101' or eid like '101___')", " and eid like '101______'",
                          " and eid like '101_________'"};
  for (int i = 1; i <= 3; ++i) {
    const double total = ScalarOnDef("select coalesce(sum(BudgMoney),0)/10000.0" + detFilter + levels[i]);
    EXPECT_NEAR(Sum(detail, i, "", 0), total > 0 ? total : 0, 1e-6) << "level " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportDemo,
                         testing::Values(TSchemaEngine::SQLite, TSchemaEngine::PostgreSQL, TSchemaEngine::MariaDB),
                         EngineName);

}  // namespace
