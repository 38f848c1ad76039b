// The statements, filters and titles run on SQLite and PostgreSQL, checked
// against rows computed from the fixture lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "data/untDataBase.h"
#include "platform/forms/StdCtrls.h"
#include "plugin/PubVariableState.h"
#include "report/untLookup.h"
#include "report/untReportSql.h"
#include "tests/report/ReportFixture.h"

namespace {

// Each test runs once per engine, on its own database filled with the fixture. A test may call
// SignIn repeatedly: each call swaps the host context and repoints the global PubVariable, which
// the statement builders read, so a state must be used with the sign-in that made it.
class ReportEngine : public testing::TestWithParam<TSchemaEngine> {
protected:
  void SetUp() override
  {
    FDb = std::make_unique<TReportDb>(GetParam());
    // Without a server the database has no connection string. Skipping in SetUp keeps the test
    // body from running, while TearDown still runs.
    if (FDb->Skipped())
      GTEST_SKIP() << "no " << SchemaEngineName(GetParam()) << " test server (TALVENOR_TEST_PG, TALVENOR_TEST_MARIADB)";
  }
  void TearDown() override
  {
    // The context holds a connection string to the database, so it goes first. The database's
    // destructor then clears PubVariable.
    FCtx.reset();
    FDb.reset();
  }
  // Signs in as CODE and sets the window's fields as showing the window does.
  TReportState SignIn(const std::string& code, const std::string& bType, const std::string& levelFlag = "0")
  {
    // The new context is complete before the assignment destroys the previous one.
    FCtx = FDb->SignIn(code, levelFlag);
    TReportState st;
    st.FBType = bType;
    st.FDeptCode = DeptCodePrefix(code);
    return st;
  }
  // The first and third texts are fund nature and subject in a summary row. Both are empty in a
  // total row, so Find(rows, 4, "", "") looks up block 4's total. The pointer points into ROWS and
  // dies with it.
  const TReportRow* Find(const std::vector<TReportRow>& rows, int order, const std::string& first,
                         const std::string& third)
  {
    for (const TReportRow& r : rows)
      if (r.orderid == order && r.texts[0] == first && r.texts[2] == third) return &r;
    return nullptr;
  }
  std::unique_ptr<TReportDb> FDb;
  std::unique_ptr<THostContext> FCtx;
};

TEST_P(ReportEngine, SummaryRowsMatchTheLines)
{
  struct Case {
    const char *code, *bType;
    // The summary reference reads just year, prefix, budget type and class; the other inputs are
    // filler here. The two quoted cases check that a quote in a code or type stays inside its SQL
    // literal: 1'9 finds its one line, and type 0' matches none.
    TRefInputs ref;
  } cases[] = {
      {"101001", "0", {2013, "101", "0", 1, "", "", false, 0}},
      {"101001", "1", {2013, "101", "1", 1, "", "", false, 0}},  // fund natures 12 and 21 have no lines
      {"104", "0", {2013, "", "0", 1, "", "", false, 0}},        // the empty prefix takes every unit
      {"1'9001", "0", {2013, "1'9", "0", 1, "", "", false, 0}},
      {"101001", "0'", {2013, "101", "0'", 1, "", "", false, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " type " + c.bType);
    TReportState st = SignIn(c.code, c.bType);
    std::string sql;
    BuildSumSQL(st, sql);
    ExpectSameRows(ReadRows(sql, kSumTexts, kSumAmounts), ExpectedSummary(FixLines(), c.ref));
  }
}

TEST_P(ReportEngine, SummaryEdgeCases)
{
  TReportState st = SignIn("101001", "0");
  std::string sql;
  BuildSumSQL(st, sql);
  auto rows = ReadRows(sql, kSumTexts, kSumAmounts);
  // Subjects netting to zero or less are gone; so is block 4's negative total,
  // while its positive subject stays.
  EXPECT_EQ(Find(rows, 1, "11", "2129901"), nullptr);
  // 2129901 nets 500 - 500 = 0 and 2100201 stands at -300; both fail the test for a sum above
  // zero.
  EXPECT_EQ(Find(rows, 1, "11", "2100201"), nullptr);
  // Block 4 adds 2100 for subject 2100201 and -9000 for 2080101, so its total is -6900.
  EXPECT_EQ(Find(rows, 4, "", ""), nullptr);
  ASSERT_NE(Find(rows, 4, "31", "2100201"), nullptr);
  // 1000 + 250 + 400 + 350 + 100 = 2100, shown in units of 10000.
  EXPECT_NEAR(Find(rows, 4, "31", "2100201")->amounts[0], 0.21, 1e-12);
  // Block 3's total has no sb amounts; its subjects have.
  ASSERT_NE(Find(rows, 3, "", ""), nullptr);
  EXPECT_EQ(Find(rows, 3, "", "")->amounts[1], 0);
  // Of the lines paid by 31, the 1200 with IPid 11 lands here; the 800 with IPid 12 belongs to the
  // next column.
  EXPECT_NEAR(Find(rows, 3, "21", "2050201")->amounts[1], 0.12, 1e-12);
  // The concatenated caption is text, not a number.
  ASSERT_NE(Find(rows, 2, "12", "2129901"), nullptr);
  EXPECT_EQ(Find(rows, 2, "12", "2129901")->texts[1], "政府性基金预算资金");
  // Block 0 counts 17 with 11, fund nature 51, every payment code and status;
  // the lines of 22, of another BKid and with an empty pid count nowhere.
  ASSERT_EQ(rows[0].orderid, 0);
  // Written out by hand, so that a mistake shared by the statement and ExpectedSummary still
  // shows. A change to the fixture lines of units under 101 has to be carried over here.
  const double summ = 123456.78 + 2345.5 + 50000 + 7000 + 8000.25 + 900 + 4000 + 500 - 500 - 300 + 3000 + 1500.5 + 700 +
                      1200 + 800 + 600 + 1000 + 250 - 9000 + 400 + 350 + 100 + 10000 + 6666;
  EXPECT_NEAR(rows[0].amounts[0], summ / 10000, 1e-9);
  // Payment 10 with IPid 11 or 17, across all fund natures. The 6666 and the 10000 have status 0
  // and still count.
  EXPECT_NEAR(rows[0].amounts[3], (123456.78 + 4000 + 500 - 300 + 6666 + 3000 + 600 + 1000 + 10000) / 10000, 1e-9);
  EXPECT_NEAR(rows[0].amounts[6], (900 + 1500.5 + 100) / 10000, 1e-9);
  EXPECT_EQ(rows[1].orderid, 1);
  EXPECT_EQ(rows[1].texts[1], "公共财政预算合计");
  // The 500 and -500 of subject 2129901 cancel and are left out of the sum.
  EXPECT_NEAR(rows[1].amounts[0], (123456.78 + 2345.5 + 50000 + 7000 + 8000.25 + 900 + 4000 - 300 + 6666) / 10000,
              1e-9);
}

TEST_P(ReportEngine, DetailRowsMatchTheLines)
{
  struct Case {
    // The fund is given as the caption the user picks, while ref.mid holds the code it has to
    // resolve to. Both "<全部>" and an empty caption mean no restriction.
    const char *code, *bType, *fund;
    TRefInputs ref;
    // For 103001 the class is 9, so levels start there: the line of 103001 itself, at level 1 by
    // its code length, counts in the grand total alone. Level 10 has no numeral, hence the bare
    // caption.
    std::vector<std::string> totals;  // captions of the total rows, in order
  } cases[] = {
      {"101001",
       "0",
       "公共财政预算资金",
       {2013, "101", "0", 1, "教育局机关", "11", false, 3},
       {"教育局机关合计", "教育局机关本级合计", "二级单位合计", "三级单位合计"}},
      {"101001",
       "0",
       "<全部>",
       {2013, "101", "0", 1, "教育局机关", "", false, 3},
       {"教育局机关合计", "教育局机关本级合计", "二级单位合计", "三级单位合计"}},
      // Its grand and level-1 totals are negative and dropped.
      {"101001", "0", "国有资本经营预算资金", {2013, "101", "0", 1, "教育局机关", "31", false, 3}, {"二级单位合计"}},
      {"102001", "0", "<全部>", {2013, "102", "0", 2, "卫生局机关", "", true, 2}, {"二级单位合计"}},
      {"103001",
       "0",
       "",
       {2013, "103", "0", 9, "农业局机关", "", false, 10},
       {"农业局机关合计", "九级单位合计", "级单位合计"}},
      {"104",
       "0",
       "<全部>",
       {2013, "", "0", 1, "财政局", "", false, 10},
       {"财政局合计", "财政局本级合计", "二级单位合计", "三级单位合计"}},
      {"1'9001", "0", "<全部>", {2013, "1'9", "0", 1, "引号单位", "", true, 1}, {"引号单位本级合计"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.fund);
    TReportState st = SignIn(c.code, c.bType);
    // The old content must be replaced; if the builder appended to it, the statement would not
    // run.
    std::string sql = "stale";
    BuildDetailSQL(st, c.fund, sql);
    auto rows = ReadRows(sql, kDetailTexts, kDetailAmounts);
    ExpectSameRows(rows, ExpectedDetail(FixLines(), c.ref));
    std::vector<std::string> totals;
    for (const TReportRow& r : rows) {
      // Unit rows carry a unit code, so an empty first text marks a total.
      if (!r.texts[0].empty()) continue;
      totals.push_back(r.texts[1]);
      if (r.orderid != 0) {
        EXPECT_EQ(r.amounts[1] + r.amounts[2], 0) << r.texts[1];  // no sb in level totals
      }
    }
    // These literal captions check the wording and order apart from ExpectedDetail, which composes
    // its own.
    EXPECT_EQ(totals, c.totals);
  }
}

TEST_P(ReportEngine, DetailEdgeCases)
{
  TReportState st = SignIn("101001", "0");
  std::string sql;
  BuildDetailSQL(st, "<全部>", sql);
  auto rows = ReadRows(sql, kDetailTexts, kDetailAmounts);
  // The department's own three-character code shows with 001, at level 1.
  bool own = false;
  // The office 101001 has a row with the same shown code, so the name is what identifies the
  // department's own line.
  for (const TReportRow& r : rows) own |= r.orderid == 1 && r.texts[0] == "101001" && r.texts[1] == "教育局";
  EXPECT_TRUE(own);
  // gy columns count payment code 10 only; status 0 and empty pid nowhere.
  ASSERT_EQ(rows[0].orderid, 0);
  EXPECT_NEAR(rows[0].amounts[7], 1000.0 / 10000, 1e-12);   // gyzb: not the 250 paid by 20
  EXPECT_NEAR(rows[0].amounts[8], -9000.0 / 10000, 1e-12);  // gyfy: not the 100 paid by 20
  EXPECT_NEAR(rows[0].amounts[9], 400.0 / 10000, 1e-12);
  // A department-level user is never a sole unit: the grand total is there.
  st = SignIn("101001", "0", "1");
  BuildDetailSQL(st, "<全部>", sql);
  rows = ReadRows(sql, kDetailTexts, kDetailAmounts);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].orderid, 0);
}

TEST_P(ReportEngine, FundNatureListFollowsTheFilter)
{
  // The combo has no owner and is freed at the end. It is reused across the cases, and the last
  // one expects an empty list, so a fill must also clear what the previous one left.
  TComboBox* combo = new TComboBox(nullptr);
  struct Case {
    const char *code, *bType;
    TListFilterKind kind;
  } cases[] = {
      {"101001", "0", TListFilterKind::FormShow},    {"101001", "0", TListFilterKind::BTypeChange},
      {"101001", "1", TListFilterKind::BTypeChange}, {"104", "0", TListFilterKind::FormShow},
      {"102001", "1", TListFilterKind::FormShow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.bType);
    TReportState st = SignIn(c.code, c.bType);
    const int cls = c.code == std::string("102001") ? 2 : 1;
    std::set<std::string> mids;
    // This repeats the list's filter in C++. Status matters for BTypeChange alone: for 101001 and
    // type 0, FormShow finds five fund natures and BTypeChange four.
    for (const TFixLine& l : FixLines())
      if (l.year == 2013 && l.eid.compare(0, st.FDeptCode.size(), st.FDeptCode) == 0 && !l.pid.empty() &&
          (c.kind == TListFilterKind::FormShow || l.status == "1") && l.btype == c.bType && l.bkid == "21" &&
          l.ipid != "22" && l.btypechild == c.bType && l.deptclass == cls)
        mids.insert(l.mid);
    std::vector<std::string> expected;
    for (const TFixKind& k : FixKinds())
      if (mids.count(k.mid) && k.leafflag == "0") expected.push_back(k.mname);
    std::sort(expected.begin(), expected.end());
    // The count leaves out the "<全部>" entry, so five fund natures give six items.
    const int n = FillFundNatureList(combo, st, c.kind);
    EXPECT_EQ(n, static_cast<int>(expected.size()));
    std::vector<std::string> items;
    for (int i = 0; i < combo->Items()->Count(); ++i) items.push_back(combo->Items()->Strings(i));
    if (expected.empty()) {
      // With nothing to choose from, "<全部>" is not offered either.
      EXPECT_TRUE(items.empty());
      continue;
    }
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0], "<全部>");
    EXPECT_EQ(combo->Text(), "<全部>");
    // The names may come in any order, but "<全部>" must stay first and is kept out of the sort.
    std::sort(items.begin() + 1, items.end());
    EXPECT_EQ(std::vector<std::string>(items.begin() + 1, items.end()), expected);
  }
  // The status condition is what tells the two apart here: 51 has status 0 only.
  TReportState st = SignIn("101001", "0");
  EXPECT_NE(BuildListFilter(st, TListFilterKind::FormShow), BuildListFilter(st, TListFilterKind::BTypeChange));
  FillFundNatureList(combo, st, TListFilterKind::FormShow);
  EXPECT_NE(combo->Items()->IndexOf("其他'资金"), -1);
  FillFundNatureList(combo, st, TListFilterKind::BTypeChange);
  EXPECT_EQ(combo->Items()->IndexOf("其他'资金"), -1);
  TObject::Free(combo);
}

TEST_P(ReportEngine, TitlesAndSpecialAccounts)
{
  TReportState st = SignIn("101001", "0");
  struct Case {
    // The padded caption must be trimmed before it is matched, and it gets a wording of its own. A
    // fund nature outside the four blocks gets the same title as "<全部>".
    const char *fund, *bType, *detail, *sub;
  } cases[] = {
      {"<全部>", "控制数", "教育局机关2013年国库集中支付改革范围划分明细建议表", "（按‘二上’预算数核定）"},
      {"国有资本经营预算资金", "预算数", "教育局机关2013年国库集中支付改革国有资本经营预算资金范围划分明细建议表",
       "（按部门预算数核定）"},
      {" 基金预算资金 ", "控制数", "教育局机关2013年国库集中支付改革政府性基金范围划分明细建议表",
       "（按‘二上’预算数核定）"},
      {"公共财政预算资金", "预算数", "教育局机关2013年国库集中支付改革公共财政预算资金范围划分明细建议表",
       "（按部门预算数核定）"},
      {"财政专户管理资金", "预算数", "教育局机关2013年国库集中支付改革财政专户管理资金范围划分明细建议表",
       "（按部门预算数核定）"},
      {"其他'资金", "预算数", "教育局机关2013年国库集中支付改革范围划分明细建议表", "（按部门预算数核定）"},
  };
  for (const Case& c : cases) {
    BuildTitles(st, c.fund, c.bType);
    // The summary title depends on neither the fund nor the budget type, so it stays the same
    // through the loop.
    EXPECT_EQ(st.FSumTitle, "教育局机关2013年国库集中支付改革范围划分汇总建议表");
    EXPECT_EQ(st.FDetailTitle, c.detail) << c.fund;
    EXPECT_EQ(st.FSubTitle, c.sub) << c.bType;
  }
  struct Unit {
    const char* eid;
    // True for the units whose specialaccount is 是; an unknown or an empty code gives false.
    bool special;
  } units[] = {{"101002001001", true}, {"101001", false}, {"1'9001", true}, {"999", false}, {"", false}};
  for (const Unit& u : units) EXPECT_EQ(IsSpecialAccountUnit(u.eid), u.special) << u.eid;
  // Without a database manager the answer is false, not an exception. This comes last because it
  // spoils the signed-in context.
  PubVariable->DbManager = nullptr;
  EXPECT_FALSE(IsSpecialAccountUnit("101002001001"));
}

TEST_P(ReportEngine, MaxLeafClassAndNoDepartment)
{
  SignIn("101001", "0");
  struct Case {
    const char* prefix;
    // The highest class among leaf units under the prefix, or 0 when no unit matches. The empty
    // prefix covers all units and so finds the 10 of the deepest one.
    int cls;
  } cases[] = {{"101", 3}, {"102", 2}, {"103", 10}, {"", 10}, {"1'9", 1}, {"999", 0}};
  for (const Case& c : cases) EXPECT_EQ(MaxLeafClass(c.prefix), c.cls) << c.prefix;
  // Without a department the class cannot be read: an error, not a crash.
  TReportState st;
  // The department is cleared while PubVariable still points to a context; after PubVariable
  // itself is cleared there is nothing left to reach it through.
  PubVariable->Department = nullptr;
  std::string sql;
  EXPECT_THROW(BuildSumSQL(st, sql), EVariantTypeCastError);
  EXPECT_THROW(BuildDetailSQL(st, "", sql), EVariantTypeCastError);
  PubVariable = nullptr;
  EXPECT_THROW(BuildSumSQL(st, sql), Exception);
}

// The suite is instantiated for three engines; those without a configured server report their
// tests as skipped.
INSTANTIATE_TEST_SUITE_P(Engines, ReportEngine,
                         testing::Values(TSchemaEngine::SQLite, TSchemaEngine::PostgreSQL, TSchemaEngine::MariaDB),
                         EngineName);

}  // namespace
