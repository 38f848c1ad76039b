// The two layouts on a generated demo database: the totals in the exported
// grid against sums of plain queries.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/grid/TestSupport.h"
#include "data/untDataBase.h"
#include "plugin/untSysParam.h"
#include "tests/report/LayoutTestSupport.h"

namespace {

using namespace layouttest;

// The grid rows whose column COL reads TEXT.
std::vector<int> RowsWith(const QJsonObject& sheet, int col, const std::string& text)
{
  // The reader counts columns and rows from 0, the control from 1. So COL 6 matches cells whose
  // "c" is 5, and an "r" of 7 is given back as row 8. No match gives an empty list, which the
  // tests use to check that a block is absent.
  std::vector<int> rows;
  for (const QJsonValue& v : sheet["cells"].toArray()) {
    QJsonObject o = v.toObject();
    if (o["c"].toInt() == col - 1 && o["value"].toString().toStdString() == text) rows.push_back(o["r"].toInt() + 1);
  }
  return rows;
}

// The type check is not fatal: a cell that is no number is reported with its place, and its value
// then reads as 0.
double Number(const QJsonObject& sheet, int col, int row)
{
  QJsonObject c = Cell(sheet, col, row);
  EXPECT_EQ(c["type"].toString(), "number") << col << "," << row;
  return c["value"].toDouble();
}

class LayoutDemo : public testing::TestWithParam<TSchemaEngine> {};

TEST_P(LayoutDemo, TotalsInTheGridAgreeWithPlainSums)
{
  TReportDb db(GetParam(), false);
  // The skip leaves the test here, before anything touches a database that could not be opened.
  if (db.Skipped())
    GTEST_SKIP() << "no " << SchemaEngineName(GetParam()) << " test server (TALVENOR_TEST_PG, TALVENOR_TEST_MARIADB)";
  ASSERT_TRUE(db.FillWithDemoData(5000, 5));
  auto ctx = db.SignIn("101001");
  ctx->SysParams()->Params()->Add("11=" + TemplateFolder());
  TReportState st{"0", "101", "", "汇总", "明细", "（按‘二上’预算数核定）"};
  // Conditions shared by both tables, written out again in plain SQL so that the expected sums do
  // not come from the statements under test.
  const std::string base =
      " from busibudgetadj where datayear=2013 and eid like '101%' and pid<>'' and BType='0'"
      " and deptclass=1";
  const std::string sumFilter = base + " and BKid='21' and IPid<>'22' and BTypeChild='0'";

  {
    TLayoutControl cll;
    TProgressLog log;
    LayoutSummary(cll.get(), true, st, log.Hooks());
    // The log holds a start, the steps and an end, so this stops the test early if the demo data
    // gave a nearly empty table.
    ASSERT_GT(log.calls.size(), 20u);
    const QJsonObject sheet = cll.Export();
    // Row 8, the first below the template's seven, holds the grand total. Amounts are in ten
    // thousands of yuan, so the tolerance of 1e-6 is 0.01 yuan.
    EXPECT_NEAR(Number(sheet, 6, 8), ScalarOnDef("select sum(BudgMoney)/10000.0" + sumFilter), 1e-6);
    EXPECT_NEAR(Number(sheet, 7, 8),
                ScalarOnDef("select sum(BudgMoney)/10000.0" + sumFilter + " and IPid in ('11','17') and pid='10'"),
                1e-6);
    const struct {
      const char *mid, *caption;
    } blocks[] = {{"11", "公共财政预算合计"},
                  {"12", "政府性基金合计"},
                  {"21", "财政专户管理资金合计"},
                  {"31", "国有资本经营预算合计"}};
    int checked = 0;
    for (const auto& b : blocks) {
      SCOPED_TRACE(b.caption);
      // A sum over no lines is null in SQL; coalesce makes it 0, so a fund nature without lines
      // takes the branch below.
      const double total =
          ScalarOnDef("select coalesce(sum(BudgMoney),0)/10000.0" + sumFilter + " and mid='" + b.mid + "'");
      const std::vector<int> rows = RowsWith(sheet, 1, b.caption);
      // A block whose total is zero or negative is left out of the table, caption included.
      if (total <= 0) {
        EXPECT_TRUE(rows.empty());
        continue;
      }
      // Fatal, because the lines below read rows[0]; it also catches a caption written twice.
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_NEAR(Number(sheet, 6, rows[0]), total, 1e-6);
      EXPECT_EQ(Cell(sheet, 6, rows[0])["bold"].toBool(), true);
      ++checked;
    }
    // Without this the loop could pass with every block skipped and no total compared.
    EXPECT_GE(checked, 3);
    EXPECT_EQ(RowsWith(sheet, 1, "1、填报时，按照项级科目汇总。").size(), 1u);
  }
  {
    TLayoutControl cll;
    TProgressLog log;
    LayoutDetail(cll.get(), "11", true, st, log.Hooks());
    ASSERT_GT(log.calls.size(), 20u);
    const QJsonObject sheet = cll.Export();
    // The detail table covers a single fund nature and lines of status '1', but has none of the
    // summary's conditions on BKid, IPid and BTypeChild.
    const std::string detFilter = base + " and status='1' and mid='11'";
    EXPECT_NEAR(Number(sheet, 10, 8), ScalarOnDef("select sum(BudgMoney)/10000.0" + detFilter), 1e-6);
    const std::string deptName = ValueText(ctx->Department()->GetField(3));
    // Levels follow from the length of the unit code, as each underscore matches exactly one
    // character: 101 and 101001 belong to the first, nine characters to the second, twelve to the
    // third.
    const struct {
      std::string caption, levelFilter;
    } levels[] = {{deptName + "本级合计", " and (eid='101' or eid like '101___')"},
                  {"二级单位合计", " and eid like '101______'"},
                  {"三级单位合计", " and eid like '101_________'"}};
    int checked = 0;
    for (const auto& l : levels) {
      SCOPED_TRACE(l.caption);
      const double total = ScalarOnDef("select coalesce(sum(BudgMoney),0)/10000.0" + detFilter + l.levelFilter);
      const std::vector<int> rows = RowsWith(sheet, 3, l.caption);
      if (total <= 0) {
        EXPECT_TRUE(rows.empty());
        continue;
      }
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_NEAR(Number(sheet, 10, rows[0]), total, 1e-6);
      ++checked;
    }
    EXPECT_GE(checked, 2);
    // Every unit numbered once, in order.
    int expected = 1;
    // Starts below the grand total. Rows with an empty first column are passed over, and the
    // expected number moves on only when a numbered row is met.
    for (int r = 9; r <= sheet["nrows"].toInt(); ++r) {
      QJsonObject c = Cell(sheet, 1, r);
      if (c["type"].toString() == "text" && !c["value"].toString().isEmpty()) {
        EXPECT_EQ(c["value"].toString().toStdString(), std::to_string(expected++)) << "row " << r;
      }
    }
    // The counter ends one above the last number, so at least three units were numbered.
    EXPECT_GT(expected, 3);
  }
}

TEST_P(LayoutDemo, AmountsThatAreNotFiniteAreAnErrorNeverATable)
{
  TReportDb db(GetParam());
  if (db.Skipped())
    GTEST_SKIP() << "no " << SchemaEngineName(GetParam()) << " test server (TALVENOR_TEST_PG, TALVENOR_TEST_MARIADB)";
  auto ctx = db.SignIn("101001");
  ctx->SysParams()->Params()->Add("11=" + TemplateFolder());
  if (GetParam() == TSchemaEngine::MariaDB) {
    // Its decimals hold no such amount: the line itself is refused.
    EXPECT_THROW(DefConnection()->ExecuteSQL("INSERT INTO busibudgetadj (adjid, datayear, eid, mid, bid, iid, pid, "
                                             "IPid, BKid, BType, BTypeChild, status, deptclass, BudgMoney) VALUES "
                                             "(950,2013,'101001','11','2080101','30101','10','11','21','0','0','1',1,"
                                             "1e308)"),
                 EDatabaseError);
    // With the line refused there is nothing to lay out, so this engine's test ends here.
    return;
  }
  // SQLite's sum of three 1e308 overflows; PostgreSQL's numeric stores NaN.
  const bool pg = GetParam() == TSchemaEngine::PostgreSQL;
  // A format for snprintf: %d takes the line's id and %s the amount as SQL text. Any other percent
  // sign added here would be read as a conversion.
  const std::string line =
      "INSERT INTO busibudgetadj (adjid, datayear, eid, mid, bid, iid, pid, IPid, BKid, BType, "
      "BTypeChild, status, deptclass, BudgMoney) VALUES (%d,2013,'101001','11','2080101','30101',"
      "'10','11','21','0','0','1',1,%s)";
  // One NaN is enough to make a sum NaN. The 1e308 lines are finite one by one, but two of them
  // already pass the largest double, about 1.8e308. Ids run from 950 so that the lines differ.
  for (int i = 0; i < (pg ? 1 : 3); ++i) {
    char sql[512];
    std::snprintf(sql, sizeof sql, line.c_str(), 950 + i, pg ? "'NaN'" : "1e308");
    DefConnection()->ExecuteSQL(sql);
  }
  TReportState st{"0", "101", "", "汇总表", "明细表", ""};
  // Both amount modes must refuse the sum, whether it would be written as text or as a number.
  for (bool numbers : {false, true}) {
    TLayoutControl cll;
    try {
      LayoutSummary(cll.get(), numbers, st, {});
      // Reached only if the layout returned normally.
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      const std::string m = e.what();
      // The message must name the table by the title given in the state, and below that the kind
      // of amount, which differs by engine.
      EXPECT_NE(m.find("表格“汇总表”"), std::string::npos) << m;
      EXPECT_NE(m.find(pg ? "（NaN）" : "（无穷大）"), std::string::npos) << m;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, LayoutDemo,
                         testing::Values(TSchemaEngine::SQLite, TSchemaEngine::PostgreSQL, TSchemaEngine::MariaDB),
                         EngineName);

}  // namespace
