// The summary table laid out from small host databases, exported and read
// back cell by cell; amounts computed here from the fixture lines.
#include <gtest/gtest.h>

#include <map>

#include "data/untDataBase.h"
#include "report/untSumLayout.h"
#include "tests/support/grid/TestSupport.h"
#include "tests/report/LayoutTestSupport.h"

namespace {

using namespace layouttest;

// Built once and returned by const reference, so the tests that use it see the same rows. The
// wanted amounts, the 11 result rows and the sheet row numbers in WritesEveryKindOfRow all follow
// from these lines, so a changed or added line shifts them. The fund natures sum to 220031, 3700,
// 2000 and 1660 yuan, 227391 in all.
const std::vector<TLine>& SumLines()
{
  // eid, mid, bid, iid, pid, ipid, yuan
  static const std::vector<TLine> l = {
      // Fund nature 11: a subject split into three rows, one into two (project
      // paid with a remainder), and a plain one at the thresholds.
      {"101001", "11", "2050201", "30101", "31", "11", 50000},
      {"101002", "11", "2050201", "30201", "31", "12", 30000},
      {"101001", "11", "2050201", "30101", "10", "11", 100000},
      {"101002", "11", "2050202", "30101", "31", "12", 15000},
      {"101001", "11", "2050202", "30201", "20", "11", 5000},
      {"101001", "11", "2080101", "30101", "10", "11", 20000},
      {"101001", "11", "2080101", "30101", "20", "11", 10},  // 0.001: not shown
      {"101001", "11", "2080101", "30101", "10", "12", 11},  // 0.0011: shown
      {"101001", "11", "2080101", "30101", "31", "11", 10},  // basic paid 0.001: no split
      // Fund nature 12: never split.
      {"101001", "12", "2129901", "30201", "31", "11", 700},
      {"101001", "12", "2129901", "30201", "10", "11", 3000},
      // Fund nature 21: basic and project paid.
      {"101001", "21", "2050201", "30101", "31", "11", 1200},
      {"101002", "21", "2050201", "30101", "31", "12", 800},
      // Fund nature 31: the other columns, and a negative amount.
      {"101001", "31", "2100201", "31002", "10", "17", 1000},
      {"101001", "31", "2100201", "30101", "10", "19", 400},
      {"101001", "31", "2100201", "30101", "20", "19", 360},
      {"101002", "31", "2100201", "30101", "20", "18", -100},
  };
  return l;
}

// Sum in ten thousands of the lines of MID (any when empty), BID (any when
// empty), payment PID (any when empty) and one of IPIDS (any when empty).
double S(const std::vector<TLine>& lines, const std::string& mid, const std::string& bid,
         const std::vector<std::string>& ipids = {}, const std::string& pid = "")
{
  double sum = 0;
  for (const TLine& l : lines) {
    if (!mid.empty() && l.mid != mid) continue;
    if (!bid.empty() && l.bid != bid) continue;
    if (!pid.empty() && l.pid != pid) continue;
    // An empty filter matches every line, so S(lines, "", "") is the grand total.
    if (!ipids.empty() && std::find(ipids.begin(), ipids.end(), l.ipid) == ipids.end()) continue;
    sum += l.money;
  }
  // The sum is kept in yuan and converted once at the end: the nine lines of fund nature 11 give
  // 220031, which becomes 22.0031.
  return W(sum);
}

// Wanted texts of the subject columns 2 to 5. Column 1 is left out because the fund nature's name
// is expected just on the first row of its block; callers add it, and the amounts, through With.
std::map<int, TWant> Subject(const char* lei, const char* kuan, const char* xiang, const char* name)
{
  return {{2, Txt(lei)}, {3, Txt(kuan)}, {4, Txt(xiang)}, {5, Txt(name)}};
}
// The parameter is the numbers flag: it goes to LayoutSummary and also to the cell checks, so both
// sides must get the same value.
class SumLayout : public testing::TestWithParam<bool> {};

TEST_P(SumLayout, WritesEveryKindOfRow)
{
  const bool numbers = GetParam();
  const auto& L = SumLines();
  // The flag goes to SignIn and the name to State. The name ends up inside the grand total's
  // caption: "部门" gives 教育局机关部门合计, and an empty name gives 教育局机关合计.
  struct Case {
    const char* levelFlag;
    const char* levelName;
    const char* caption;
  } cases[] = {{"1", "部门", "教育局机关部门合计"}, {"0", "", "教育局机关合计"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.caption);
    TLayoutDb db(L);
    db.SignIn("101001", k.levelFlag, TemplateFolder());
    TLayoutControl cll;
    TProgressLog log;
    LayoutSummary(cll.get(), numbers, db.State(k.levelName), log.Hooks());
    // Result rows are counted before splitting: one grand total, four block totals and six
    // subjects make 11. Splitting adds sheet rows but no progress steps.
    EXPECT_EQ(log.calls, log.Expected(11));  // 11 result rows

    const std::vector<std::string> basic = {"11", "17"}, project = {"12", "18"};
    const auto s205 = Subject("205", "02", "01", "普通小学教育");
    const auto s2052 = Subject("205", "02", "02", "初中教育");
    const auto s208 = Subject("208", "01", "01", "行政运行");
    const auto s212 = Subject("212", "99", "01", "其他城乡社区支出");
    const auto s210 = Subject("210", "02", "01", "综合医院");
    // The two paid parts (payment 31) of subject 2050201 are 5 and 3 ten thousands and get rows 10
    // and 11. Row 12 holds what is left of the 18 in total, 18 - 5 - 3 = 10, which is the basic
    // amount under payment 10.
    const double paidA = S(L, "11", "2050201", {"11"}, "31"), paidB = S(L, "11", "2050201", {"12"}, "31");
    // The list after the cells names the columns that hold the paid text instead of an amount: 7
    // for basic, 9 for project. Row 15 totals 2.0031, although its two amounts of 0.001 get
    // neither a column entry nor a split. Rows 16 and 17 total 0.37 with 0.3 in column 7, because
    // the 0.07 under payment 31 is not split off in fund nature 12. In row 22 the negative line
    // lowers the total to 0.166.
    const std::vector<TRowWant> want = {
        {8,
         {{1, Txt(k.caption)},
          {6, Amt(S(L, "", ""))},
          {7, Amt(S(L, "", "", basic, "10"))},
          {8, Amt(S(L, "", "", basic, "20"))},
          {9, Amt(S(L, "", "", project, "10"))},
          {11, Amt(S(L, "", "", {"19"}, "10"))},
          {12, Amt(S(L, "", "", {"19"}, "20"))}},
         {},
         2},
        // A block total keeps summ and is never split.
        {9,
         {{1, Txt("公共财政预算合计")},
          {6, Amt(S(L, "11", ""))},
          {7, Amt(S(L, "11", "", {"11"}, "10"))},
          {8, Amt(S(L, "11", "", {"11"}, "20"))},
          {9, Amt(S(L, "11", "", {"12"}, "10"))}},
         {},
         2},
        {10, With(s205, {{1, Txt("公共财政预算")}, {6, Amt(paidA)}}), {7}, 0},
        {11, With(s205, {{6, Amt(paidB)}}), {9}, 0},
        {12,
         With(s205, {{6, Amt(S(L, "11", "2050201") - paidA - paidB)}, {7, Amt(S(L, "11", "2050201", {"11"}, "10"))}}),
         {},
         0},
        {13, With(s2052, {{6, Amt(S(L, "11", "2050202", {"12"}, "31"))}}), {9}, 0},
        {14, With(s2052, {{6, Amt(W(5000))}, {8, Amt(W(5000))}}), {}, 0},
        {15, With(s208, {{6, Amt(S(L, "11", "2080101"))}, {7, Amt(W(20000))}, {9, Amt(W(11))}}), {}, 0},
        {16, {{1, Txt("政府性基金合计")}, {6, Amt(S(L, "12", ""))}, {7, Amt(W(3000))}}, {}, 2},
        {17, With(s212, {{1, Txt("政府性基金预算资金")}, {6, Amt(S(L, "12", ""))}, {7, Amt(W(3000))}}), {}, 0},
        // The special-account total takes the paid texts of every split row.
        {18, {{1, Txt("财政专户管理资金合计")}, {6, Amt(S(L, "21", ""))}}, {7, 9}, 2},
        {19, With(s205, {{1, Txt("财政专户管理资金")}, {6, Amt(W(1200))}}), {7}, 0},
        {20, With(s205, {{6, Amt(W(800))}}), {9}, 0},
        {21,
         {{1, Txt("国有资本经营预算合计")},
          {6, Amt(S(L, "31", ""))},
          {7, Amt(W(1000))},
          {11, Amt(W(400))},
          {12, Amt(W(360))}},
         {},
         2},
        {22,
         With(s210, {{1, Txt("国有资本经营预算资金")},
                     {6, Amt(S(L, "31", ""))},
                     {7, Amt(W(1000))},
                     {11, Amt(W(400))},
                     {12, Amt(W(360))}}),
         {},
         0},
    };
    const QJsonObject sheet = cll.Export();
    // Seven rows stand above the table body, the 11 result rows grow to 15 through four extra
    // split rows (two, one and one), and two note rows follow: 7 + 15 + 2 = 24.
    EXPECT_EQ(sheet["nrows"].toInt(), 24);
    // ExpectCell takes the column before the row, while Merged below takes the row first.
    ExpectCell(sheet, 1, 1, Txt("汇总标题"), numbers);
    ExpectCell(sheet, 6, 2, Txt("（按‘二上’预算数核定）"), numbers);
    ExpectCell(sheet, 1, 2, Txt("部门预算码：101"), numbers);
    ExpectCell(sheet, 2, 3, Txt("2013年预算构成"), numbers);
    ExpectRows(sheet, want, numbers, 12);

    // Two note rows across the table: the first leaves its top side alone.
    EXPECT_TRUE(Merged(sheet, 23, 1, 12));
    EXPECT_TRUE(Merged(sheet, 24, 1, 12));
    ExpectCell(sheet, 1, 23, Txt("1、填报时，按照项级科目汇总。"), numbers);
    ExpectCell(sheet, 1, 24,
               Txt("2、公共财政预算、政府性基金、财政专户管理资金分基本支出和项目支出填写；"
                   "国有资本经营预算分资本性支出、费用性支出和其他支出填写。"),
               numbers);
    // Borders, kept rows and alignments are read from the control's own workbook, not from the
    // export. The reference is used while cll is still alive.
    const grid::TSheet& model = cll->Report().Workbook().Sheet(0);
    auto border = [&](int c, int r, int side) {
      // FindCell's result is dereferenced unchecked, so a cell must exist in every column from 1
      // to 12 of the merged note rows, not just in the first.
      return model.Book().Format(model.FindCell(c, r)->Format).Border[side];
    };
    for (int c = 1; c <= 12; ++c) {
      // Side 1 is the top. It is skipped for row 23, so nothing is asserted about it there, while
      // row 24 needs all four sides.
      for (int side : {0, 2, 3}) EXPECT_EQ(border(c, 23, side), 1) << c << "/" << side;
      for (int side : {0, 1, 2, 3}) EXPECT_EQ(border(c, 24, side), 1) << c << "/" << side;
    }
    // The kept range is exactly the two note rows, so it moves with the number of laid-out rows.
    EXPECT_EQ(model.KeepFirst(), 23);
    EXPECT_EQ(model.KeepLast(), 24);
    EXPECT_TRUE(model.RepeatHeader());
    // Alignments the layout sets, and every laid-out row fitted to its text.
    EXPECT_EQ(model.EffectiveFormat(1, 8).Align, 36);
    // The block total's caption is aligned differently from the grand total's above it. The next
    // two lines take a paid text (column 7, row 10) and an amount (column 6, row 12).
    EXPECT_EQ(model.EffectiveFormat(1, 9).Align, 33);
    EXPECT_EQ(model.EffectiveFormat(7, 10).Align, 36);
    EXPECT_EQ(model.EffectiveFormat(6, 12).Align, 34);
    for (int r = 8; r <= 22; ++r) EXPECT_EQ(model.RowHeight(r), cll->GetRowFitHeight(r)) << "row " << r;
  }
}

// Fund nature 21 has no paid line here, yet its total must carry the paid text because a row of
// fund nature 11 was split. The mark therefore depends on splits across the whole table, not on
// those within the block.
TEST_P(SumLayout, ASplitOfAnyFundNatureMarksTheSpecialAccountTotal)
{
  const bool numbers = GetParam();
  const std::vector<TLine> lines = {
      {"101001", "11", "2050201", "30101", "31", "11", 50000},
      {"101001", "11", "2050201", "30101", "10", "11", 10000},
      {"101001", "21", "2080101", "30101", "10", "11", 600},
  };
  TLayoutDb db(lines);
  db.SignIn("101001", "0", TemplateFolder());
  TLayoutControl cll;
  TProgressLog log;
  LayoutSummary(cll.get(), numbers, db.State(""), log.Hooks());
  // One grand total, two block totals and two subjects; the single split makes six sheet rows of
  // them.
  EXPECT_EQ(log.calls, log.Expected(5));
  const auto s205 = Subject("205", "02", "01", "普通小学教育");
  // The 600 yuan of fund nature 21 count in column 7 of the grand total (10000 + 600 = 10600), but
  // in row 12 that column holds the paid text, and row 13 expects an amount in column 6 alone.
  const std::vector<TRowWant> want = {
      {8, {{1, Txt("教育局机关合计")}, {6, Amt(W(60600))}, {7, Amt(W(10600))}}, {}, 2},
      {9, {{1, Txt("公共财政预算合计")}, {6, Amt(W(60000))}, {7, Amt(W(10000))}}, {}, 2},
      {10, With(s205, {{1, Txt("公共财政预算")}, {6, Amt(W(50000))}}), {7}, 0},
      {11, With(s205, {{6, Amt(W(10000))}, {7, Amt(W(10000))}}), {}, 0},
      // Only basic amounts were paid through the former channel.
      {12, {{1, Txt("财政专户管理资金合计")}, {6, Amt(W(600))}}, {7}, 2},
      {13, With(Subject("208", "01", "01", "行政运行"), {{1, Txt("财政专户管理资金")}, {6, Amt(W(600))}}), {}, 0},
  };
  const QJsonObject sheet = cll.Export();
  // 7 rows above the body, 6 laid-out rows and 2 notes.
  EXPECT_EQ(sheet["nrows"].toInt(), 15);
  ExpectRows(sheet, want, numbers, 12);
}

// Runs each TEST_P of SumLayout twice, with the suffix Texts for false and Numbers for true.
INSTANTIATE_TEST_SUITE_P(Modes, SumLayout, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Numbers" : "Texts"; });

TEST(SumLayoutRun, FewerThanTwoRowsLeaveTheTitlesOnly)
{
  // Year 2014 holds one line of a fund nature outside the four blocks: the
  // grand total is the only result row.
  TLayoutDb db({{"101001", "51", "2050201", "30101", "10", "11", 1000, 1, 2014}});
  // The year must match the fixture line's 2014; it also appears in the title checked below.
  db.SignIn("101001", "1", TemplateFolder(), 2014);
  TLayoutControl cll;
  TProgressLog log;
  LayoutSummary(cll.get(), false, db.State("部门"), log.Hooks());
  // With a single result row the layout ends before Start is reported, yet End still comes, so a
  // caller's display is closed on this path too.
  EXPECT_EQ(log.calls, std::vector<std::string>{"End"});
  EXPECT_EQ(cll->GetRowCount(0), 8);
  const QJsonObject sheet = cll.Export();
  ExpectCell(sheet, 1, 1, Txt("汇总标题"), false);
  ExpectCell(sheet, 2, 3, Txt("2014年预算构成"), false);
}

// Each case stops the layout at a different point: before the template is loaded, at the query,
// and in the middle of the rows. End must be the last call in all three, whether or not an
// exception reaches the caller.
TEST(SumLayoutRun, TheProgressDisplayEndsHoweverTheLayoutEnds)
{
  // A folder without a template, declared outside the loop so that it outlives the cases.
  gridtest::TTempDir empty;
  struct Case {
    const char* name;
    bool missingTemplate, dropView, stepFails;
    std::vector<std::string> calls;
    bool raises;
  } cases[] = {
      {"template missing", true, false, false, {"End"}, true},
      {"statement fails", false, true, false, {"End"}, false},
      {"error inside the rows", false, false, true, {"Start 11", "Step", "Step", "Step", "End"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLayoutDb db(SumLines());
    db.SignIn("101001", "1", c.missingTemplate ? empty.Path() + "/" : TemplateFolder());
    // Dropped after signing in, so that the failure falls in the layout's own statement. That
    // failure is expected to end the layout without an exception.
    if (c.dropView) db.Exec("DROP VIEW vwbudgetadj");
    TLayoutControl cll;
    TProgressLog log;
    TLayoutProgress hooks = log.Hooks();
    if (c.stepFails)
      hooks.Step = [&log] {
        log.calls.push_back("Step");
        // The log already holds "Start 11" when the steps begin, so size 4 is reached on the third
        // step. The call is logged before the throw, which is why three steps are expected.
        if (log.calls.size() == 4) throw std::runtime_error("step failed");
      };
    bool raised = false;
    try {
      // The hooks copy is passed here, not log.Hooks(), since just the copy has the failing Step.
      LayoutSummary(cll.get(), false, db.State("部门"), hooks);
    } catch (const std::exception&) {
      raised = true;
    }
    EXPECT_EQ(raised, c.raises);
    EXPECT_EQ(log.calls, c.calls);
    if (c.dropView) {
      // After a failed statement the sheet keeps its 8 rows and still has cells, the same row
      // count as when there are too few result rows.
      EXPECT_EQ(cll->GetRowCount(0), 8);
      EXPECT_EQ(cll.Export()["cells"].toArray().isEmpty(), false);
    }
  }
}

}  // namespace

// A null reads as 0 and a text that is a plain number, such as '321.02', is converted. '3 万'
// starts with a digit but must be refused, not read as 3.
TEST(SumLayoutRun, AmountsAreNumbersOrNullAndATextIsAnErrorNamingItsColumn)
{
  TLayoutDb db({});
  db.SignIn("101001", "1", TemplateFolder());
  IARQueryPtr q;
  OpenQuery(DefConnection(), "select null as summ, 12.5 as jbsb, '321.02' as xmsb, '3 万' as jbzj", q);
  TARQuery* row = q->GetQuery();
  struct TCase {
    const char* column;
    double amount;
  } numbers[] = {{"summ", 0}, {"jbsb", 12.5}, {"xmsb", 321.02}};
  for (const TCase& c : numbers) EXPECT_DOUBLE_EQ(ReadAmount(row, c.column), c.amount) << c.column;
  try {
    ReadAmount(row, "jbzj");
    // FAIL records the failure and returns from the test without throwing, so the handler below
    // cannot swallow it.
    FAIL() << "a text was read as an amount";
  } catch (const EConvertError& e) {
    // The message must give both the column and the offending value, so that the bad amount can be
    // found in the data.
    EXPECT_EQ(e.Message(), "金额列jbzj的值“3 万”不是数字！");
  }
}
