/*
 * Builds a small budget database on one of three engines and computes in C++ the rows that the
 * report statements should return from it. One set of fixture lines feeds both sides:
 * FixtureInserts writes it to the database, while ExpectedSummary and ExpectedDetail filter, group
 * and total it in memory. A test creates a TReportDb, signs in so that the global PubVariable and
 * the connection "Def" point to it, runs a statement through ReadRows and hands both row sets to
 * ExpectSameRows. The reference must stay independent of the statement builders, or a shared
 * mistake would go unnoticed.
 */
#include "tests/report/ReportFixture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <sys/wait.h>

#include "data/untDataBase.h"
#include "platform/rtl/SysUtils.h"
#include "plugin/PubVariableState.h"

// Positions in these lists are the indexes used for texts and amounts throughout: texts[2] is bid,
// amounts[3] is jbzj. A column moved here must also move in the reference rows and in the tests
// that index them.
const std::vector<std::string> kSumTexts = {"mid", "mname", "bid", "bname", "lei", "kuan", "xiang"};
const std::vector<std::string> kSumAmounts = {"summ", "jbsb", "xmsb",   "jbzj",  "jbsq",
                                              "xmzj", "xmsq", "gyqtzj", "gyqtsq"};
// Nine texts against the summary's seven; ExpectSameRows tells the two kinds of row apart by that
// count.
const std::vector<std::string> kDetailTexts = {"eid", "ename", "bid", "bname", "iid", "iname", "lei", "kuan", "xiang"};
const std::vector<std::string> kDetailAmounts = {"summ", "jbsb", "xmsb", "jbzj", "jbsq",
                                                 "xmzj", "xmsq", "gyzb", "gyfy", "gyqt"};

namespace {

// Ten groups of three digits. A unit's level is its code length / 3 - 1, so this code is at level
// 9 and the longer one at level 10, the first level without a numeral in its caption.
const std::string kEid30 = "103001001001001001001001001001";
const std::string kEid33 = kEid30 + "001";

}  // namespace

// Class and code length are independent: 103001 has class 9 although its code puts it at level 1.
// The leaf flag decides which units count for the highest leaf class, and the last field marks
// special accounts.
const std::vector<TFixUnit>& FixUnits()
{
  static const std::vector<TFixUnit> u = {
      {"101", "教育局", 0, "0", "否"},
      {"101001", "教育局机关", 1, "1", "否"},
      {"101002", "第一中学", 1, "0", "否"},
      {"101002001", "一中分校", 2, "0", "否"},
      {"101002001001", "分校教学点", 3, "1", "是"},
      {"102001", "卫生局机关", 2, "0", "否"},
      {"102001001", "卫生所", 2, "1", "否"},
      {"103001", "农业局机关", 9, "0", "否"},
      {kEid30, "九级站", 9, "0", "否"},
      {kEid33, "十级点", 10, "1", "否"},
      {"104", "财政局", 1, "0", "否"},
      {"1'9001", "引号单位", 1, "1", "是"},
  };
  return u;
}

// 1101 is the one kind with leaf flag 1, which the fund nature list leaves out. The name of 51
// contains a quote, to check that it comes through the INSERT and the list unchanged.
const std::vector<TFixKind>& FixKinds()
{
  static const std::vector<TFixKind> k = {
      {"11", "公共财政预算资金", "0"},     {"12", "基金预算资金", "0"}, {"21", "财政专户管理资金", "0"},
      {"31", "国有资本经营预算资金", "0"}, {"51", "其他'资金", "0"},    {"1101", "一般预算子项", "1"},
  };
  return k;
}

// An unknown code throws std::out_of_range, so a fixture line with a new subject or item needs its
// name added here.
std::string FixName(const std::string& code)
{
  static const std::map<std::string, std::string> names = {
      {"2050201", "普通小学教育"},     {"2050202", "初中教育"}, {"2080101", "行政运行"}, {"2100201", "综合医院"},
      {"2129901", "其他城乡社区支出"}, {"30101", "基本工资"},   {"30201", "办公费"},     {"31002", "设备购置"},
  };
  return names.at(code);
}

// The lines from 99999 down to 2222 each differ from the first line's keys in one condition, and
// their amounts are distinct, so a wrong sum points to the condition that failed. The summary
// ignores status and so counts the 6666; the detail ignores IPid, BKid and BTypeChild and so
// counts the 99999, the 88888 and the 4444. Several tests hold sums worked out by hand from these
// amounts.
const std::vector<TFixLine>& FixLines()
{
  // year, eid, mid, bid, iid, pid, ipid, bkid, btype, btypechild, status, deptclass, money
  static const std::vector<TFixLine> l = {
      {2013, "101001", "11", "2050201", "30101", "10", "11", "21", "0", "0", "1", 1, 123456.78},
      {2013, "101001", "11", "2050201", "30201", "20", "11", "21", "0", "0", "1", 1, 2345.5},
      {2013, "101002", "11", "2050201", "30101", "31", "11", "21", "0", "0", "1", 1, 50000},
      {2013, "101002", "11", "2050202", "31002", "31", "12", "21", "0", "0", "1", 1, 7000},
      {2013, "101002001", "11", "2050202", "30101", "10", "12", "21", "0", "0", "1", 1, 8000.25},
      {2013, "101002001001", "11", "2050202", "30201", "20", "12", "21", "0", "0", "1", 1, 900},
      {2013, "101", "11", "2080101", "30101", "10", "11", "21", "0", "0", "1", 1, 4000},
      // A subject netting to zero and one below zero.
      {2013, "101001", "11", "2129901", "30101", "10", "11", "21", "0", "0", "1", 1, 500},
      {2013, "101002", "11", "2129901", "30101", "20", "11", "21", "0", "0", "1", 1, -500},
      {2013, "101001", "11", "2100201", "30101", "10", "11", "21", "0", "0", "1", 1, -300},
      // Lines that the filters leave out (some only in one statement).
      {2013, "101001", "11", "2050201", "30101", "10", "22", "21", "0", "0", "1", 1, 99999},
      {2013, "101001", "11", "2050201", "30101", "10", "11", "22", "0", "0", "1", 1, 88888},
      {2013, "101001", "11", "2050201", "30101", "", "11", "21", "0", "0", "1", 1, 77777},
      {2013, "101001", "11", "2050201", "30101", "10", "11", "21", "0", "0", "0", 1, 6666},
      {2012, "101001", "11", "2050201", "30101", "10", "11", "21", "0", "0", "1", 1, 5555},
      {2013, "101001", "11", "2050201", "30101", "10", "11", "21", "0", "1", "1", 1, 4444},
      {2013, "101001", "11", "2050201", "30101", "10", "11", "21", "0", "0", "1", 2, 3333},
      {2013, "102001", "11", "2050201", "30101", "10", "11", "21", "0", "0", "1", 1, 2222},
      // Fund nature 12.
      {2013, "101001", "12", "2129901", "30201", "10", "11", "21", "0", "0", "1", 1, 3000},
      {2013, "101002", "12", "2129901", "30201", "20", "12", "21", "0", "0", "1", 1, 1500.5},
      {2013, "101001", "12", "2129901", "30101", "31", "11", "21", "0", "0", "1", 1, 700},
      // Fund nature 21.
      {2013, "101001", "21", "2050201", "30101", "31", "11", "21", "0", "0", "1", 1, 1200},
      {2013, "101002", "21", "2050201", "30101", "31", "12", "21", "0", "0", "1", 1, 800},
      {2013, "101002001", "21", "2080101", "30201", "10", "11", "21", "0", "0", "1", 1, 600},
      // Fund nature 31: its total is negative, one subject stays.
      {2013, "101001", "31", "2100201", "31002", "10", "17", "21", "0", "0", "1", 1, 1000},
      {2013, "101002", "31", "2100201", "31002", "20", "17", "21", "0", "0", "1", 1, 250},
      {2013, "101002", "31", "2080101", "30201", "10", "18", "21", "0", "0", "1", 1, -9000},
      {2013, "101001", "31", "2100201", "30101", "10", "19", "21", "0", "0", "1", 1, 400},
      {2013, "101001", "31", "2100201", "30101", "20", "19", "21", "0", "0", "1", 1, 350},
      {2013, "101002001", "31", "2100201", "30101", "20", "18", "21", "0", "0", "1", 1, 100},
      // A fund nature outside the four blocks, of status 0 only.
      {2013, "101001", "51", "2050201", "30101", "10", "11", "21", "0", "0", "0", 1, 10000},
      // Levels 9 and 10.
      {2013, kEid33, "11", "2050201", "30101", "10", "11", "21", "0", "0", "1", 9, 1000},
      {2013, kEid30, "11", "2050202", "30101", "10", "19", "21", "0", "0", "1", 9, 2000},
      {2013, "103001", "31", "2050202", "30101", "10", "18", "21", "0", "0", "1", 9, 300},
      // A sole unit of class 2.
      {2013, "102001001", "11", "2050201", "30101", "10", "11", "21", "0", "0", "1", 2, 1500},
      {2013, "102001", "11", "2050201", "30101", "10", "11", "21", "0", "0", "1", 2, 700},
      // A code with a quote.
      {2013, "1'9001", "11", "2050201", "30101", "10", "11", "21", "0", "0", "1", 1, 1234},
      // Budget type 1: only fund natures 11 and 31.
      {2013, "101001", "11", "2050201", "30101", "10", "11", "21", "1", "1", "1", 1, 5000},
      {2013, "101001", "31", "2100201", "31002", "10", "17", "21", "1", "1", "1", 1, 300},
  };
  return l;
}

namespace {

// An empty prefix matches every string, which is how a sign-in without a prefix takes in all
// units. A string shorter than the prefix compares unequal.
bool StartsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }
bool In(const std::string& v, const std::vector<std::string>& set)
{
  for (const std::string& s : set)
    if (v == s) return true;
  return false;
}
// Gives an empty name for an unknown code, where FixName throws.
std::string MName(const std::string& mid)
{
  for (const TFixKind& k : FixKinds())
    if (k.mid == mid) return k.mname;
  return "";
}
std::string EName(const std::string& eid)
{
  for (const TFixUnit& u : FixUnits())
    if (u.eid == eid) return u.ename;
  return "";
}

// A column counted for lines of one of IPIDS with payment PID.
struct TCol {
  // Position in the amounts; 0 is left to the overall sum, which Add fills for every line.
  int index;
  std::vector<std::string> ipids;
  const char* pid;
};

// The sum takes each line whether or not a column does, so it can exceed the columns together. The
// 700 of fund nature 12 paid by 31 has no column in its block and shows in the sum alone.
void Add(std::vector<double>& a, const TFixLine& l, const std::vector<TCol>& cols)
{
  a[0] += l.money;
  for (const TCol& c : cols)
    if (In(l.ipid, c.ipids) && l.pid == c.pid) a[c.index] += l.money;
}

// Turns money into units of 10000 and drops rows whose sum is zero or less. Each row is judged by
// itself, so a total can go while rows beneath it stay, and a row goes even if some of its columns
// are positive.
std::vector<TReportRow> Finish(std::vector<TReportRow> rows)
{
  std::vector<TReportRow> out;
  for (TReportRow& r : rows) {
    for (double& a : r.amounts) a /= 10000;
    if (r.amounts[0] > 0) out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

// Filters the lines once, then builds the grand total as order 0 and four fund nature blocks as
// orders 1 to 4, each with a total followed by its subjects. Status is not part of the filter
// here, unlike in ExpectedDetail.
std::vector<TReportRow> ExpectedSummary(const std::vector<TFixLine>& lines, const TRefInputs& in)
{
  // Pointers into LINES, which the caller keeps alive during the call.
  std::vector<const TFixLine*> f;
  for (const TFixLine& l : lines)
    if (l.year == in.year && StartsWith(l.eid, in.prefix) && !l.pid.empty() && l.btype == in.bType && l.bkid == "21" &&
        l.ipid != "22" && l.btypechild == in.bType && l.deptclass == in.deptClass)
      f.push_back(&l);
  std::vector<TReportRow> rows;
  {
    TReportRow r{0, {"", "", "", "", "", "", ""}, std::vector<double>(9)};
    bool any = false;
    for (const TFixLine* l : f) {
      any = true;
      // The grand total merges IPid 17 with 11 and 18 with 12, which the blocks below keep apart.
      // No entry has index 1 or 2, so both sb columns stay 0 in this row.
      Add(r.amounts, *l,
          {{3, {"11", "17"}, "10"},
           {4, {"11", "17"}, "20"},
           {5, {"12", "18"}, "10"},
           {6, {"12", "18"}, "20"},
           {7, {"19"}, "10"},
           {8, {"19"}, "20"}});
    }
    if (any) rows.push_back(r);
  }
  struct TBlock {
    int order;
    const char* mid;
    const char* total;
    // The subject rows and the block's total have separate column lists, because block 3 fills its
    // sb columns in the subjects but not in the total.
    std::vector<TCol> cols, totalCols;
  };
  const std::vector<TCol> c1 = {{1, {"11"}, "31"}, {2, {"12"}, "31"}, {3, {"11"}, "10"},
                                {4, {"11"}, "20"}, {5, {"12"}, "10"}, {6, {"12"}, "20"}};
  // Fund nature 12 has no columns for payment 31; such lines reach just the sum.
  const std::vector<TCol> c2 = {{3, {"11"}, "10"}, {4, {"11"}, "20"}, {5, {"12"}, "10"}, {6, {"12"}, "20"}};
  const std::vector<TCol> c3 = {{1, {"11"}, "31"}, {2, {"12"}, "31"}};
  const std::vector<TCol> c4 = {{3, {"17"}, "10"}, {4, {"17"}, "20"}, {5, {"18"}, "10"},
                                {6, {"18"}, "20"}, {7, {"19"}, "10"}, {8, {"19"}, "20"}};
  const TBlock blocks[] = {{1, "11", "公共财政预算合计", c1, c1},
                           {2, "12", "政府性基金合计", c2, c2},
                           {3, "21", "财政专户管理资金合计", c3, {}},
                           {4, "31", "国有资本经营预算合计", c4, c4}};
  for (const TBlock& b : blocks) {
    TReportRow total{b.order, {"", b.total, "", "", "", "", ""}, std::vector<double>(9)};
    // Keyed by subject, so the rows come out in code order, one for each subject.
    std::map<std::string, TReportRow> groups;
    bool any = false;
    for (const TFixLine* l : f) {
      if (l->mid != b.mid) continue;
      any = true;
      Add(total.amounts, *l, b.totalCols);
      // Block 1 has a fixed caption, without the 资金 of the kind's name. Block 2 puts 政府性 in front
      // of the name, and the other two use the name as it is.
      std::string mname = b.order == 1 ? "公共财政预算" : b.order == 2 ? "政府性" + MName(l->mid) : MName(l->mid);
      // The first line of a subject creates its row and later ones add to it. The code is cut into
      // 3, 2 and 2 characters: 2050201 gives 205, 02 and 01.
      auto it = groups
                    .try_emplace(l->bid, TReportRow{b.order,
                                                    {l->mid, mname, l->bid, FixName(l->bid), l->bid.substr(0, 3),
                                                     l->bid.substr(3, 2), l->bid.substr(5, 2)},
                                                    std::vector<double>(9)})
                    .first;
      Add(it->second.amounts, *l, b.cols);
    }
    // The total is added even when negative; Finish decides on it at the end.
    if (any) rows.push_back(total);
    for (auto& [bid, r] : groups) rows.push_back(r);
  }
  return Finish(std::move(rows));
}

// Builds the grand total as order 0 and then one group per unit level, each with a total and a row
// per unit, subject and item. Unlike the summary, it requires status 1 and does not look at BKid,
// BTypeChild or IPid 22.
std::vector<TReportRow> ExpectedDetail(const std::vector<TFixLine>& lines, const TRefInputs& in)
{
  std::vector<const TFixLine*> f;
  for (const TFixLine& l : lines)
    if (l.year == in.year && StartsWith(l.eid, in.prefix) && !l.pid.empty() && l.status == "1" && l.btype == in.bType &&
        l.deptclass == in.deptClass && (in.mid.empty() || l.mid == in.mid))
      f.push_back(&l);
  const std::vector<TCol> nine = {{1, {"11"}, "31"}, {2, {"12"}, "31"}, {3, {"11"}, "10"},
                                  {4, {"11"}, "20"}, {5, {"12"}, "10"}, {6, {"12"}, "20"},
                                  {7, {"17"}, "10"}, {8, {"18"}, "10"}, {9, {"19"}, "10"}};
  // Drops the first two entries, the sb columns, for the level totals. Each entry carries its own
  // index, so the remaining ones still land in columns 3 to 9.
  const std::vector<TCol> seven(nine.begin() + 2, nine.end());
  std::vector<TReportRow> rows;
  const std::vector<std::string> empty(9);
  // A sole unit gets no grand total, as its level total would repeat it.
  if (!in.sole && !f.empty()) {
    TReportRow r{0, empty, std::vector<double>(10)};
    r.texts[1] = in.deptName + "合计";
    for (const TFixLine* l : f) Add(r.amounts, *l, nine);
    rows.push_back(r);
  }
  static const char* const numerals[] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  // Starts at the department's class, so levels above it have no group, and runs at least once
  // even if the last level is lower.
  for (int i = in.deptClass; i <= std::max(in.deptClass, in.lastLevel); ++i) {
    TReportRow total{i, empty, std::vector<double>(10)};
    // Level 1 uses the department's name. Levels 2 to 9 use a numeral, and from 10 on the caption
    // starts directly with 级.
    total.texts[1] =
        i == 1 ? in.deptName + "本级合计" : std::string(i >= 2 && i <= 9 ? numerals[i] : "") + "级单位合计";
    // Keyed by the stored unit code, not the shown one. Otherwise the lines of 101 and 101001,
    // both shown as 101001, would merge into one row.
    std::map<std::tuple<std::string, std::string, std::string>, TReportRow> units;
    bool any = false;
    for (const TFixLine* l : f) {
      // Twelve characters give level 3 and three give 0, which no group has. The department's own
      // code is therefore taken into level 1 when it equals the prefix. With an empty prefix that
      // match fails, and the 4000 of unit 101 counts in the grand total alone.
      const int level = static_cast<int>(l->eid.size()) / 3 - 1;
      if (!(level == i || (i == 1 && l->eid == in.prefix))) continue;
      any = true;
      Add(total.amounts, *l, seven);
      const std::string shown = l->eid.size() == 3 ? l->eid + "001" : l->eid;
      auto it = units
                    .try_emplace({l->eid, l->bid, l->iid},
                                 TReportRow{i,
                                            {shown, EName(l->eid), l->bid, FixName(l->bid), l->iid, FixName(l->iid),
                                             l->bid.substr(0, 3), l->bid.substr(3, 2), l->bid.substr(5, 2)},
                                            std::vector<double>(10)})
                    .first;
      Add(it->second.amounts, *l, nine);
    }
    // A level without lines leaves no total row.
    if (any) rows.push_back(total);
    for (auto& [k, r] : units) rows.push_back(r);
  }
  return Finish(std::move(rows));
}

// A statement that fails to open is recorded as a test failure with the engine's message and gives
// no rows, so the test goes on to its next case.
std::vector<TReportRow> ReadRows(const std::string& sql, const std::vector<std::string>& texts,
                                 const std::vector<std::string>& amounts)
{
  std::vector<TReportRow> rows;
  IARQueryPtr query;
  try {
    OpenQuery(DefConnection(), sql, query);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
    return rows;
  }
  TARQuery* q = query->GetQuery();
  for (q->First(); !q->Eof(); q->Next()) {
    TReportRow r{q->FieldByName("orderid")->AsInteger(), {}, {}};
    for (const std::string& t : texts) r.texts.push_back(q->FieldByName(t)->AsString());
    for (const std::string& a : amounts) r.amounts.push_back(q->FieldByName(a)->AsFloat());
    rows.push_back(std::move(r));
  }
  return rows;
}

void ExpectSameRows(const std::vector<TReportRow>& actualIn, const std::vector<TReportRow>& expectedIn)
{
  // The statement orders by order number and codes; rows equal in those
  // (a department's own code beside its office's) may come either way.
  auto key = [](const TReportRow& r) { return std::tie(r.orderid, r.texts); };
  // The order is checked on the rows as they arrived, before the sort below hides it. Detail rows
  // also compare the item code at index 4; at that index a summary row has the first part of its
  // subject code, which is not compared.
  for (size_t i = 1; i < actualIn.size(); ++i) {
    const auto& a = actualIn[i - 1].texts;
    const auto& b = actualIn[i].texts;
    EXPECT_LE(std::make_tuple(actualIn[i - 1].orderid, a[0], a[2], a.size() > 7 ? a[4] : std::string()),
              std::make_tuple(actualIn[i].orderid, b[0], b[2], b.size() > 7 ? b[4] : std::string()))
        << "row " << i << " out of order";
  }
  // Both sides are sorted by all texts, so rows that tie in the statement's order still pair up.
  auto actual = actualIn, expected = expectedIn;
  auto less = [&](const TReportRow& x, const TReportRow& y) { return key(x) < key(y); };
  std::stable_sort(actual.begin(), actual.end(), less);
  std::stable_sort(expected.begin(), expected.end(), less);
  // Ends just this function; the caller goes on, so code after it cannot rely on the rows being
  // equal.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    const TReportRow &a = actual[i], &e = expected[i];
    std::string where = "row " + std::to_string(e.orderid) + "/" + e.texts[0] + "/" + e.texts[1] + "/" + e.texts[2];
    EXPECT_EQ(a.orderid, e.orderid) << where;
    EXPECT_EQ(a.texts, e.texts) << where;
    ASSERT_EQ(a.amounts.size(), e.amounts.size());
    // The tolerance is 1e-9 up to an amount of 1 and grows in proportion above it: 20 allows 2e-8.
    for (size_t k = 0; k < a.amounts.size(); ++k)
      EXPECT_NEAR(a.amounts[k], e.amounts[k], 1e-9 * std::max(1.0, std::fabs(e.amounts[k])))
          << where << " amount " << k;
  }
}

// Every text goes through QuotedSqlText, which lets codes and names with a quote, such as 1'9001,
// be written as literals.
std::vector<std::string> FixtureInserts(const std::vector<TFixLine>& lines)
{
  auto q = [](const std::string& s) { return "'" + QuotedSqlText(s) + "'"; };
  std::vector<std::string> sql;
  for (const TFixUnit& u : FixUnits())
    sql.push_back("INSERT INTO pubdept (eid, ename, class, leafflag, specialaccount) VALUES (" + q(u.eid) + "," +
                  q(u.ename) + "," + std::to_string(u.cls) + "," + q(u.leafflag) + "," + q(u.specialaccount) + ")");
  for (const TFixKind& k : FixKinds())
    sql.push_back("INSERT INTO pubmoneykind (mid, mname, leafflag) VALUES (" + q(k.mid) + "," + q(k.mname) + "," +
                  q(k.leafflag) + ")");
  // The subject codes here and the item codes below repeat the keys of FixName; a new code has to
  // be added in both places.
  for (const char* c : {"2050201", "2050202", "2080101", "2100201", "2129901"})
    sql.push_back("INSERT INTO pubsubject (bid, bname) VALUES (" + q(c) + "," + q(FixName(c)) + ")");
  for (const char* c : {"30101", "30201", "31002"})
    sql.push_back("INSERT INTO pubitem (iid, iname) VALUES (" + q(c) + "," + q(FixName(c)) + ")");
  int id = 0;
  for (const TFixLine& l : lines) {
    char money[64];
    // The money is written with two decimals. A fixture amount with more would be rounded in the
    // database but not in the reference.
    snprintf(money, sizeof money, "%.2f", l.money);
    sql.push_back(
        "INSERT INTO busibudgetadj (adjid, datayear, eid, mid, bid, iid, pid, IPid, BKid, BType, BTypeChild, "
        "status, deptclass, BudgMoney) VALUES (" +
        std::to_string(++id) + "," + std::to_string(l.year) + "," + q(l.eid) + "," + q(l.mid) + "," + q(l.bid) + "," +
        q(l.iid) + "," + q(l.pid) + "," + q(l.ipid) + "," + q(l.bkid) + "," + q(l.btype) + "," + q(l.btypechild) + "," +
        q(l.status) + "," + std::to_string(l.deptclass) + "," + money + ")");
  }
  return sql;
}

// Creates the database, then its tables and rows when FILL is set. If the engine has no test
// server, it returns early with FSkipped set and no connection string, so callers check Skipped()
// first.
TReportDb::TReportDb(TSchemaEngine engine, bool fill)
{
  EnsureQtApp();
  TAdoConn conn(nullptr);
  if (engine == TSchemaEngine::SQLite) {
    FFile = FDir.File("host.db");
    CreateSqliteDatabase(FFile);
    // The host context gets this provider form, while the local connection that loads the fixture
    // uses SqliteConnectionString.
    FConnectionString = "Provider=SQLite;Data Source=" + FFile;
    conn.SetConnectionString(SqliteConnectionString(FFile));
  } else if (engine == TSchemaEngine::MariaDB) {
    auto my = ::MariaDbConnInfo();
    if (!my) {
      FSkipped = true;
      return;
    }
    FMariaDb = std::make_unique<TMariaDbDatabase>(*my);
    FConnectionString = FMariaDb->ConnectionString();
    conn.SetConnectionString(FConnectionString);
    if (fill) CreateSchema(conn, TSchemaEngine::MariaDB);
  } else {
    // The leading :: is needed, as the member of the same name would otherwise hide the function
    // that describes the test server.
    auto pg = ::PgConnInfo();
    if (!pg) {
      FSkipped = true;
      return;
    }
    // Held as a member, so the schema lasts as long as this object and later sign-ins can use it.
    FSchema = std::make_unique<TPgSchema>(*pg);
    FConnectionString = FSchema->ConnectionString();
    conn.SetConnectionString(FConnectionString);
    if (fill) CreateSchema(conn, TSchemaEngine::PostgreSQL);
  }
  if (!fill) return;
  ExecAll(conn, FixtureInserts(FixLines()));
}

// PubVariable is a global that points into the last signed-in context; clearing it keeps the next
// test from picking up a stale pointer.
TReportDb::~TReportDb() { PubVariable = nullptr; }

std::string TReportDb::PgConnInfo() const { return FSchema ? FSchema->ConnInfo() : std::string(); }

std::unique_ptr<THostContext> TReportDb::SignIn(const std::string& code, const std::string& levelFlag, int year)
{
  THostContextSettings s;
  s.budgetYear = year;
  s.departmentCode = code;
  s.levelFlag = levelFlag;
  // "Def" is the connection that ReadRows and ScalarOnDef run on.
  s.connections = {{"Def", FConnectionString}};
  s.settingsDir = FDir.Path().string();
  auto ctx = std::make_unique<THostContext>(s);
  // A failed sign-in is reported with its reason, and the context is still returned.
  EXPECT_NE(ctx->Department(), nullptr) << ctx->DepartmentError();
  // The context owns what this points to, so the caller must keep the returned object while
  // statements are built. A second sign-in takes over the pointer.
  PubVariable = ctx->PubVariable();
  return ctx;
}

std::string EngineName(const testing::TestParamInfo<TSchemaEngine>& info) { return SchemaEngineName(info.param); }

namespace {

// Inside single quotes the shell takes everything literally except the quote itself, which is
// written by closing, escaping and reopening: a'b becomes 'a'\''b'.
std::string ShellQuote(const std::string& s)
{
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

bool TReportDb::FillWithDemoData(int lines, int seed)
{
  std::string target = FSchema    ? "--postgres " + ShellQuote(PgConnInfo())
                       : FMariaDb ? "--mariadb " + ShellQuote(FMariaDb->ConnInfo())
                                  : "--sqlite " + ShellQuote(FFile);
  // The SQLite file with its fixture rows is removed first, so the generator starts without it.
  if (!FSchema && !FMariaDb) std::remove(FFile.c_str());
  // The generator's output is discarded, which leaves its exit status as the one sign of failure.
  std::string cmd = ShellQuote(TALVENOR_GEN) + " --lines " + std::to_string(lines) + " --seed " + std::to_string(seed) +
                    " " + target + " >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  // The result of system() is a wait status: a generator ended by a signal counts as failed, as
  // does a nonzero exit code.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An error from opening the query goes on to the caller, where ReadRows would record it and
// continue.
double ScalarOnDef(const std::string& sql)
{
  IARQueryPtr q;
  OpenQuery(DefConnection(), sql, q);
  return q->GetQuery()->Fields(0)->AsFloat();
}
