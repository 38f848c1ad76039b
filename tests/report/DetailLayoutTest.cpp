// The detail table laid out from small host databases, exported and read
// back cell by cell; amounts computed here from the fixture lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/grid/TestSupport.h"
#include "report/untDetailLayout.h"
#include "report/untSumLayout.h"
#include "tests/report/LayoutTestSupport.h"

namespace {

using namespace layouttest;

// Built once and returned by reference, because the fixture database and the sums S and SL must
// work from the same lines. Amounts are in yuan while the table shows ten thousands, so 20000
// appears as 2.00.
const std::vector<TLine>& DetailLines()
{
  // eid, mid, bid, iid, pid, ipid, yuan[, department class]
  static const std::vector<TLine> l = {
      // Fund nature 11 over levels 1 to 3: a unit row paid both ways with a
      // direct amount besides, one at the threshold, one paid as project only,
      // and a special-account unit of two rows.
      {"101001", "11", "2050201", "30101", "31", "11", 20000},
      {"101001", "11", "2050201", "30101", "31", "12", 10000},
      {"101001", "11", "2050201", "30101", "10", "11", 40000},
      {"101001", "11", "2050202", "30201", "10", "11", 5000},
      {"101001", "11", "2050202", "30201", "20", "11", 10},  // 0.001: not shown
      {"101002", "11", "2050201", "30101", "31", "12", 3000},
      {"101002001", "11", "2080101", "30101", "10", "11", 2000},
      {"101002001001", "11", "2080101", "30201", "10", "12", 1000},
      {"101002001001", "11", "2100201", "31002", "20", "12", 500},
      // Fund nature 21: one unit row paid as basic, one plain.
      {"101001", "21", "2050201", "30101", "31", "11", 1200},
      {"101001", "21", "2050202", "30101", "10", "11", 600},
      // Fund nature 31: its own columns; basic paid is ignored.
      {"101001", "31", "2100201", "31002", "10", "17", 1000},
      {"101001", "31", "2100201", "31002", "10", "18", 500},
      {"101001", "31", "2100201", "31002", "10", "19", 300},
      {"101001", "31", "2100201", "31002", "20", "19", 200},
      {"101001", "31", "2100201", "31002", "31", "11", 700},
      // Fund nature 12: a unit below the deepest level, so the grand total alone.
      {"101002001001001", "12", "2050201", "30101", "10", "11", 900},
      // A sole unit of class 2.
      {"102001001", "11", "2050201", "30101", "10", "11", 1500, 2},
      {"102001001", "11", "2080101", "30201", "20", "12", 700, 2},
  };
  return l;
}

// Columns 4 to 9 of a detail row: the three parts of the subject code, its name, then the code and
// name of the item. With lays these over the unit columns and the amounts.
std::map<int, TWant> Item(const char* lei, const char* kuan, const char* xiang, const char* name, const char* iid,
                          const char* iname)
{
  return {{4, Txt(lei)}, {5, Txt(kuan)}, {6, Txt(xiang)}, {7, Txt(name)}, {8, Txt(iid)}, {9, Txt(iname)}};
}
std::map<int, TWant> Unit(const char* seq, const char* eid, const char* name)
{
  return {{1, Txt(seq)}, {2, Txt(eid)}, {3, Txt(name)}};
}

// Sum in ten thousands of fund nature MID's lines of department class 1 whose
// unit code starts with EID, with payment PID and expenditure IPID (any when empty).
double S(const std::string& mid, const std::string& eid, const std::string& ipid = "", const std::string& pid = "")
{
  // EID is matched as a prefix, so "101" takes in the units below it as well. S("11", "101", "11",
  // "10") adds 40000, 5000 and 2000 and gives 4.7; the class 2 unit stays out.
  double sum = 0;
  for (const TLine& l : DetailLines())
    if (l.mid == mid && l.deptclass == 1 && l.eid.compare(0, eid.size(), eid) == 0 &&
        (ipid.empty() || l.ipid == ipid) && (pid.empty() || l.pid == pid))
      sum += l.money;
  return W(sum);
}
// The same for the units of one level (code length).
double SL(const std::string& mid, size_t length, const std::string& ipid = "", const std::string& pid = "")
{
  // Here the code length must match exactly, so a unit's children are not counted with it.
  // SL("11", 6) adds 75010 for 101001 and 3000 for 101002 and gives 7.801.
  double sum = 0;
  for (const TLine& l : DetailLines())
    if (l.mid == mid && l.deptclass == 1 && l.eid.size() == length && l.eid.compare(0, 3, "101") == 0 &&
        (ipid.empty() || l.ipid == ipid) && (pid.empty() || l.pid == pid))
      sum += l.money;
  return W(sum);
}

// One sign-in with the table it should give. resultRows is the count the progress display is told,
// lastRow the last row of the exported sheet. The body starts in row 8, so lastRow is 7 plus
// resultRows, plus one for a unit row that is split in two.
struct TDetailCase {
  const char* name;
  const char* code;
  const char* levelFlag;
  const char* mid;
  int resultRows;
  int columns;
  int lastRow;
  std::vector<TRowWant> rows;
};

// Each row lists just the columns that hold something; ExpectRows requires the others to be empty.
// The grand total therefore has no entry for column 12, where the 10 yuan line would give 0.001. A
// final 2 in a row marks a shaded bold total, 0 an ordinary row.
std::vector<TDetailCase> Cases()
{
  const auto a205 = Item("205", "02", "01", "普通小学教育", "30101", "基本工资");
  const auto b205 = Item("205", "02", "02", "初中教育", "30201", "办公费");
  const auto c208 = Item("208", "01", "01", "行政运行", "30101", "基本工资");
  const auto d208 = Item("208", "01", "01", "行政运行", "30201", "办公费");
  const auto e210 = Item("210", "02", "01", "综合医院", "31002", "设备购置");
  const TWant none;
  // Rows 8 to 9 and the level totals below them, the same for both users.
  const TRowWant grand = {8,
                          {{3, Txt("教育局机关合计")},
                           {10, Amt(S("11", "101"))},
                           {11, Amt(S("11", "101", "11", "10"))},
                           {13, Amt(S("11", "101", "12", "10"))},
                           {14, Amt(S("11", "101", "12", "20"))}},
                          {},
                          2};
  // The three level totals add up to the grand total: 7.801, 0.2 and 0.15 make 8.151.
  const TRowWant level1 = {
      9, {{3, Txt("教育局机关本级合计")}, {10, Amt(SL("11", 6))}, {11, Amt(SL("11", 6, "11", "10"))}}, {}, 2};
  // The level totals take their row as an argument because the split row of the department-level
  // user moves everything below it down by one.
  auto level2 = [&](int r) {
    return TRowWant{r, {{3, Txt("二级单位合计")}, {10, Amt(SL("11", 9))}, {11, Amt(SL("11", 9, "11", "10"))}}, {}, 2};
  };
  auto level3 = [&](int r) {
    return TRowWant{
        r, {{3, Txt("三级单位合计")}, {10, Amt(SL("11", 12))}, {13, Amt(W(1000))}, {14, Amt(W(500))}}, {}, 2};
  };
  auto deepUnit = [&](int r) {
    return std::vector<TRowWant>{
        {r,
         With(With(Unit("4", "101002001001", "*分校教学点"), d208), {{10, Amt(W(1000))}, {13, Amt(W(1000))}}),
         {},
         0},
        // The star only on the unit's first row.
        {r + 1, With(e210, {{10, Amt(W(500))}, {14, Amt(W(500))}}), {}, 0}};
  };
  std::vector<TDetailCase> cases;

  // Ten result rows fill rows 8 to 18, since the first unit row takes two rows here.
  TDetailCase dept{"department-level user", "101001", "1", "11", 10, 14, 18, {grand, level1}};
  // Basic paid 2 and project paid 1 on two rows; the direct 4 is not shown.
  dept.rows.push_back({10, With(With(Unit("1", "101001", "教育局机关"), a205), {{10, Amt(W(20000))}}), {11}, 0});
  // The second half of the split repeats the subject and item but not the unit's number, code and
  // name. Its paid text starts in column 13 and not in 11.
  dept.rows.push_back({11, With(a205, {{10, Amt(W(10000))}}), {13}, 0});
  dept.rows.push_back(
      {12, With(b205, {{10, Amt(S("11", "101001", "", "") - W(30000) - W(40000))}, {11, Amt(W(5000))}}), {}, 0});
  // With project paid alone there is nothing to split: one row, with the paid text in column 13.
  dept.rows.push_back({13, With(With(Unit("2", "101002", "第一中学"), a205), {{10, Amt(W(3000))}}), {13}, 0});
  dept.rows.push_back(level2(14));
  dept.rows.push_back(
      {15, With(With(Unit("3", "101002001", "一中分校"), c208), {{10, Amt(W(2000))}, {11, Amt(W(2000))}}), {}, 0});
  dept.rows.push_back(level3(16));
  for (const TRowWant& w : deepUnit(17)) dept.rows.push_back(w);
  cases.push_back(dept);

  // The same lines without paid texts. The first unit row stays whole and shows 2 + 1 + 4 = 7 in
  // column 10 and the direct 4 in column 11, so the table ends one row earlier.
  TDetailCase user{"user below department level", "101001", "0", "11", 10, 14, 17, {grand, level1}};
  user.rows.push_back(
      {10, With(With(Unit("1", "101001", "教育局机关"), a205), {{10, Amt(W(70000))}, {11, Amt(W(40000))}}), {}, 0});
  // Column 10 holds 0.501 because the 10 yuan still count in the sum, although they are too small
  // to appear in a column of their own.
  user.rows.push_back({11, With(b205, {{10, Amt(W(5010))}, {11, Amt(W(5000))}}), {}, 0});
  user.rows.push_back({12, With(With(Unit("2", "101002", "第一中学"), a205), {{10, Amt(W(3000))}}), {}, 0});
  user.rows.push_back(level2(13));
  user.rows.push_back(
      {14, With(With(Unit("3", "101002001", "一中分校"), c208), {{10, Amt(W(2000))}, {11, Amt(W(2000))}}), {}, 0});
  user.rows.push_back(level3(15));
  for (const TRowWant& w : deepUnit(16)) user.rows.push_back(w);
  cases.push_back(user);

  // A sole unit's table opens with its level total in row 8, without the grand total and the
  // first-level total. Its lines are of class 2, which S and SL leave out, so the amounts are
  // written out: 1500 + 700 = 2200.
  cases.push_back(
      {"sole unit",
       "102001001",
       "0",
       "11",
       3,
       14,
       10,
       {{8, {{3, Txt("二级单位合计")}, {10, Amt(W(2200))}, {11, Amt(W(1500))}, {14, Amt(W(700))}}, {}, 2},
        {9, With(With(Unit("1", "102001001", "卫生所"), a205), {{10, Amt(W(1500))}, {11, Amt(W(1500))}}), {}, 0},
        {10, With(d208, {{10, Amt(W(700))}, {14, Amt(W(700))}}), {}, 0}}});

  // Rows 8 and 9 take the basic paid text after the loop.
  cases.push_back(
      {"fund nature 21",
       "101001",
       "1",
       "21",
       4,
       14,
       11,
       {{8, {{3, Txt("教育局机关合计")}, {10, Amt(S("21", "101"))}}, {11}, 2},
        {9, {{3, Txt("教育局机关本级合计")}, {10, Amt(S("21", "101"))}}, {11}, 2},
        {10, With(With(Unit("1", "101001", "教育局机关"), a205), {{10, Amt(W(1200))}}), {11}, 0},
        {11,
         With(Item("205", "02", "02", "初中教育", "30101", "基本工资"), {{10, Amt(W(600))}, {11, Amt(W(600))}}),
         {},
         0}}});

  // One line of data gives the unit row and both totals above it the same amounts, so they share
  // this map. Column 10 holds 0.27, the sum of all five lines. Columns 11, 13 and 15 show 0.1,
  // 0.05 and 0.03; the remaining 200 and 700 count in column 10 alone.
  const std::map<int, TWant> state = {
      {10, Amt(S("31", "101"))}, {11, Amt(W(1000))}, {13, Amt(W(500))}, {15, Amt(W(300))}};
  cases.push_back({"state capital",
                   "101001",
                   "1",
                   "31",
                   3,
                   16,
                   10,
                   {{8, With(state, {{3, Txt("教育局机关合计")}}), {}, 2},
                    {9, With(state, {{3, Txt("教育局机关本级合计")}}), {}, 2},
                    {10, With(With(Unit("1", "101001", "教育局机关"), e210), state), {}, 0}}});
  (void)none;
  return cases;
}

class DetailLayout : public testing::TestWithParam<bool> {};

TEST_P(DetailLayout, WritesEveryKindOfRow)
{
  // The parameter chooses between amounts written as numbers and as formatted text. ExpectCell
  // needs the same flag to know which cell type to expect.
  const bool numbers = GetParam();
  for (const TDetailCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    TLayoutDb db(DetailLines());
    db.SignIn(c.code, c.levelFlag, TemplateFolder());
    TLayoutControl cll;
    TProgressLog log;
    LayoutDetail(cll.get(), c.mid, numbers, db.State(c.levelFlag[0] == '1' ? "部门" : ""), log.Hooks());
    // One step is reported for each result row and not for each grid row, so a split row does not
    // add a step.
    EXPECT_EQ(log.calls, log.Expected(c.resultRows));
    const QJsonObject sheet = cll.Export();
    EXPECT_EQ(sheet["ncols"].toInt(), c.columns);
    EXPECT_EQ(sheet["nrows"].toInt(), c.lastRow);
    ExpectCell(sheet, 1, 1, Txt("明细标题"), numbers);
    ExpectCell(sheet, 4, 2, Txt("（按‘二上’预算数核定）"), numbers);
    ExpectCell(sheet, 4, 3, Txt("2013年预算构成"), numbers);
    ExpectRows(sheet, c.rows, numbers, c.columns);
    // Alignment, row height and the repeated header are read from the control's own model, while
    // the cells above were checked in the exported file.
    const grid::TSheet& model = cll->Report().Workbook().Sheet(0);
    for (const TRowWant& w : c.rows) {
      // EffectiveFormat takes the column first and then the row. The caption in column 3 is
      // aligned differently in total rows.
      EXPECT_EQ(model.EffectiveFormat(3, w.row).Align, w.style == 2 ? 36 : 32) << "row " << w.row;
      // A row's height must equal the fit height for its final content, so a row filled after it
      // was measured would show up here.
      EXPECT_EQ(model.RowHeight(w.row), cll->GetRowFitHeight(w.row)) << "row " << w.row;
    }
    EXPECT_TRUE(model.RepeatHeader());
  }
}

// Both rows of a split unit row are styled across all fourteen columns, even
// where a template's new rows start in another style.
TEST_P(DetailLayout, SplitRowsAreStyledAcrossTheTable)
{
  // The templates are copied so that one can be changed without touching the files the other tests
  // use.
  gridtest::TTempDir folder;
  for (const char* name : {kDetailTemplateFile, kStateDetailTemplateFile, kSumTemplateFile})
    std::filesystem::copy_file(TemplateFolder() + name, folder.File(name));
  {
    // The extra statements go before the template's closing 'end'.
    std::filesystem::resize_file(
        folder.File(kDetailTemplateFile),
        std::filesystem::file_size(folder.File(kDetailTemplateFile)) - std::string("end\n").size());
    std::ofstream f(folder.File(kDetailTemplateFile), std::ios::app);
    // New rows now start shaded in columns 13 and 14. If the layout left the style of those cells
    // alone, the shading would stay in ordinary rows and the loop below would find style 2 where
    // it expects 0.
    f << "\nformat shaded from=amount style=2\nnew-row 13 14 shaded\nend\n";
  }
  TLayoutDb db(DetailLines());
  db.SignIn("101001", "1", folder.Path() + "/");
  TLayoutControl cll;
  LayoutDetail(cll.get(), "11", GetParam(), db.State("部门"), {});
  const grid::TSheet& model = cll->Report().Workbook().Sheet(0);
  // The model counts one row more than the last table row, which is 18 as in the department-level
  // case.
  ASSERT_EQ(model.RowCount(), 19);
  for (int r = 8; r <= 18; ++r)
    for (int c = 1; c <= 14; ++c) {
      // These are the grand total and the totals of levels one, two and three in the
      // department-level table; the split pair is in rows 10 and 11.
      const bool total = r == 8 || r == 9 || r == 14 || r == 16;
      EXPECT_EQ(model.EffectiveFormat(c, r).Style, total ? 2 : 0) << "cell " << c << "," << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DetailLayout, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Numbers" : "Texts"; });

// Fund nature 12 has a single line, whose unit lies below the deepest level, so the result is one
// grand total row. The layout then stops before Start is called but still reports End and fills in
// the titles.
TEST(DetailLayoutRun, FewerThanTwoRowsLeaveTheTitlesOnly)
{
  TLayoutDb db(DetailLines());
  db.SignIn("101001", "1", TemplateFolder());
  TLayoutControl cll;
  TProgressLog log;
  LayoutDetail(cll.get(), "12", false, db.State("部门"), log.Hooks());
  EXPECT_EQ(log.calls, std::vector<std::string>{"End"});
  // The count is again one more than the rows in use: seven title rows and no body.
  EXPECT_EQ(cll->GetRowCount(0), 8);
  const QJsonObject sheet = cll.Export();
  EXPECT_EQ(sheet["ncols"].toInt(), 14);
  ExpectCell(sheet, 1, 1, Txt("明细标题"), false);
  ExpectCell(sheet, 4, 3, Txt("2013年预算构成"), false);
}

TEST(DetailLayoutRun, TheProgressDisplayEndsHoweverTheLayoutEnds)
{
  gridtest::TTempDir empty;
  // A missing template and an error in the rows reach the caller, while a failing statement does
  // not. End is expected once in all three cases, so the display is closed on the error paths too.
  struct Case {
    const char* name;
    bool missingTemplate, dropView, stepFails;
    std::vector<std::string> calls;
    bool raises;
  } cases[] = {
      {"template missing", true, false, false, {"End"}, true},
      {"statement fails", false, true, false, {"End"}, false},
      {"error inside the rows", false, false, true, {"Start 10", "Step", "Step", "End"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLayoutDb db(DetailLines());
    db.SignIn("101001", "1", c.missingTemplate ? empty.Path() + "/" : TemplateFolder());
    // The view is dropped after signing in, so the sign-in succeeds and the layout's own statement
    // is what fails.
    if (c.dropView) db.Exec("DROP VIEW vwbudgetadj");
    TLayoutControl cll;
    TProgressLog log;
    TLayoutProgress hooks = log.Hooks();
    if (c.stepFails)
      hooks.Step = [&log] {
        log.calls.push_back("Step");
        // Start makes the first entry and the first step the second, so the second step finds
        // three entries and throws. The list then reads Start 10, Step, Step, End.
        if (log.calls.size() == 3) throw std::runtime_error("step failed");
      };
    bool raised = false;
    try {
      LayoutDetail(cll.get(), "11", false, db.State("部门"), hooks);
    } catch (const std::exception&) {
      raised = true;
    }
    EXPECT_EQ(raised, c.raises);
    EXPECT_EQ(log.calls, c.calls);
    if (c.dropView) {
      // The failed statement leaves the title rows alone, as a result of fewer than two rows does.
      EXPECT_EQ(cll->GetRowCount(0), 8);
    }
  }
}

}  // namespace
