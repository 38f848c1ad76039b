/*
 * Composes the SQL of the report's summary and detail tables and of its fund-nature list, and
 * builds the titles that go with them. The composers work from a plain input record and a SQL
 * kind; SumInputs and DetailInputs fill those records from the window state, the signed-in
 * department and, for the detail, the database. The state's department code and budget type must
 * therefore be set before a statement is built. The statements share one filter core, and both
 * tables get their amounts divided by 10000 and keep only rows whose sum is above zero.
 */
#include "report/untReportSql.h"

#include <string_view>

#include "data/untDataBase.h"
#include "data/untSqlDialect.h"
#include "plugin/untSysParam.h"
#include "platform/rtl/SysUtils.h"
#include "report/untLookup.h"
#include "report/untReportVocabulary.h"

namespace {

// Callers write the surrounding quotes themselves; text from the state or the database passes
// through here before it is put between them.
std::string Q(std::string_view text) { return QuotedSqlText(text); }

// The sum of MONEY over the rows where E=V holds, 0 without rows. E
// begins with the column ipid.
std::string Term(TSqlKind kind, const std::string& e, const std::string& v, const std::string& money = "BudgMoney")
{
  // V is spliced in as text and may carry further tests, so a term can ask for an item and a
  // payment at once. With lines of 30 and 20 that match and one of 50 that does not, the term
  // gives 50; a sum over no lines is Null and becomes 0.
  return NullDefExpr(kind, "sum(" + ColumnCondExpr(kind, e, {v, money, "0"}) + ")", "0");
}

// A grouped select's keys: ALL, codes and names. A kind that groups names by
// code groups by the codes alone and takes the names as the group's bare
// columns: a name is its code's own (a key lookup in the view), so the
// groups, their rows and the order they are summed in are the same, and each
// name is looked up once a group instead of once a line (half the time of a
// grouped pass on SQLite).
std::string GroupKeys(TSqlKind kind, const char* all, const char* codes)
{
  return SqlEngine(kind).GroupsNamesByCode ? codes : all;
}

std::string CodeColumns(TSqlKind kind)
{
  // Cuts the subject code into 3, 2 and 2 characters: 2010301 gives 201, 03 and 01. The enclosing
  // select must name its source b, and the text ends in a comma because more columns follow.
  const std::string substr = SubstrFunc(kind);
  return substr + "(b.bid,1,3) as lei," + substr + "(b.bid,4,2) as kuan," + substr + "(b.bid,6,2) as xiang,";
}

// A code as a quoted literal.
std::string Lit(const char* code) { return std::string("'") + code + "'"; }

// The value of an amount term over "ipid": lines of ITEM paid by PAYMENT.
std::string ItemPaid(const char* item, const char* payment) { return Lit(item) + " and pid=" + Lit(payment) + " "; }
// The same over "(ipid", which the value closes: lines of ITEM or ALSO paid by PAYMENT.
std::string ItemsPaid(const char* item, const char* also, const char* payment)
{
  // The parenthesis opened in E has to close before the payment test: "and" binds tighter than
  // "or", so without it the first item would count whatever its payment.
  return Lit(item) + " or ipid=" + Lit(also) + ") and pid=" + Lit(payment) + " ";
}

// A block's fund nature.
std::string FundTest(const char* mid) { return " and mid=" + Lit(mid) + " "; }

// One amount term and the text that follows it: an optional division, the column alias, and the
// comma unless it is the last column.
struct TTermPiece {
  std::string value;
  const char* piece;
};

// The terms of LIST, summing the column MONEY.
std::string Terms(TSqlKind kind, const std::string& money, const std::string& e, std::initializer_list<TTermPiece> list)
{
  std::string s;
  for (const TTermPiece& t : list) s += Term(kind, e, t.value, money) + t.piece;
  return s;
}

// The condition all three statements share, after LEAD: the budget year, the
// units under the prefix, MIDDLE (payment, status and budget-type tests) and
// the department class.
std::string SharedFilter(const char* lead, int year, const std::string& prefix, const std::string& middle,
                         int deptClass)
{
  // LEAD is " where " or " and ", depending on whether the text opens the condition or follows
  // "where 1=1". The prefix is matched with like, so it takes in the department itself and the
  // units below it, and an empty prefix would take in every unit.
  return std::string(lead) + "datayear=" + std::to_string(year) + " and eid like '" + Q(prefix) + "%' " + middle +
         " and deptclass='" + std::to_string(deptClass) + "' ";
}

// The payment test: lines with a payment code.
std::string PaidTest(TSqlKind kind) { return " and " + NotEmptyTest(kind, "pid") + " "; }

// The summary's and the fund-nature list's filter; PID is their payment (and status) test.
std::string SumFilter(TSqlKind kind, const char* lead, const TSumInputs& in, const std::string& pid)
{
  // The chosen type must match in both BType and BTypeChild. The detail statement builds its own
  // middle part, with a status test but without the tests on BKid, IPid and BTypeChild, so a
  // change here does not reach it.
  const std::string bt = Q(in.bType);
  return SharedFilter(lead, in.budgetYear, in.deptPrefix,
                      pid + " and BType='" + bt + "' and BKid = " + Lit(kBudgetKindCounted) + " and " +
                          DiffersTest(kind, "IPid", Lit(kItemLeftOut)) + " and BTypeChild='" + bt + "' ",
                      in.deptClass);
}

}  // namespace

// Gives the first character that some SQL dialect treats as a pattern character in like, or 0 when
// there is none: "10_2" gives '_', "1002" gives 0. Such a character in a department prefix could
// match units outside the department.
char LikeWildcardIn(const std::string& prefix)
{
  const size_t at = prefix.find_first_of("%_[]\\*?#");
  return at == std::string::npos ? 0 : prefix[at];
}

// On FormShow the list takes lines of any status; the other kinds add the status test. The summary
// statement applies no status test either, whereas the detail statement always does.
std::string BuildListFilter(const TReportState& state, TListFilterKind kind)
{
  const TSqlKind sql = SqlKind(DefConnection());
  return SumFilter(
      sql, " where ", SumInputs(state),
      kind == TListFilterKind::FormShow ? PaidTest(sql) : PaidTest(sql) + "and status=" + Lit(kStatusCounted) + " ");
}

int FillFundNatureList(TComboBox* combo, const TReportState& state, TListFilterKind kind,
                       std::vector<std::string>* codes)
{
  // The subselect reads busibudgetadj while the tables read vwbudgetadj, so a column added to
  // SumFilter has to exist in both.
  return FillMoneyKindCombo(
      combo, " and mid in (select distinct mid from busibudgetadj " + BuildListFilter(state, kind) + ")", true, codes);
}

// An unknown name gives an empty code, which ComposeDetailSQL reads as no restriction on the fund
// nature.
std::string FundNatureCode(const std::string& fundNatureName)
{
  std::string mid;
  if (!MoneyKindIdByName(fundNatureName, mid)) mid.clear();
  return mid;
}

// Goes by name, which need not be unique; a caller that already holds the code should use
// BuildTitlesForCode.
void BuildTitles(TReportState& state, const std::string& fundNatureName, const std::string& bTypeText)
{
  BuildTitlesForCode(state, FundNatureCode(fundNatureName), bTypeText);
}

void BuildTitlesForCode(TReportState& state, const std::string& fundNatureCode, const std::string& bTypeText)
{
  // The budget type's text is set into the subtitle, except for the control figures, whose fixed
  // wording replaces it on the next line.
  state.FSubTitle = "（按部门" + bTypeText + "核定）";
  if (bTypeText == kControlFiguresText) state.FSubTitle = "（按‘二上’预算数核定）";
  const std::string deptName = ValueText(DepartmentField(dfName));
  const int year = BudgetYear();
  state.FSumTitle = SumTitle(deptName, year);
  state.FDetailTitle = DetailTitle(deptName, year, FundNatureWord(fundNatureCode));
}

// Runs one query a call, which is why the detail layout asks only when the unit changes. A failed
// statement or an unknown unit counts as false.
bool IsSpecialAccountUnit(const std::string& eid)
{
  IARQueryPtr query;
  if (!OpenDefQuery(" select specialaccount from pubdept where eid='" + Q(eid) + "'", query)) return false;
  TARQuery* q = query->GetQuery();
  if (q->IsEmpty()) return false;
  q->First();
  return q->Fields(0)->AsString() == "是";
}

TSumInputs SumInputs(const TReportState& state)
{
  TSumInputs in;
  in.budgetYear = BudgetYear();
  in.deptPrefix = state.FDeptCode;
  in.bType = state.FBType;
  in.deptClass = ValueInt(DepartmentField(dfClass));
  return in;
}

std::string ComposeSumSQL(const TSumInputs& in) { return ComposeSumSQL(in, SqlKind(DefConnection())); }

// Joins five blocks, told apart by orderid: 0 is the grand total, 1 to 4 are the public budget,
// government funds, special account and state capital. Each of the last four holds a total row
// with empty codes and one row per subject. Union all matches columns by position, so a column
// added to one block must be added to all five at the same place.
std::string ComposeSumSQL(const TSumInputs& in, TSqlKind kind)
{
  const std::string F = SumFilter(kind, " and ", in, PaidTest(kind));
  const std::string G = "      group by " + GroupKeys(kind, "mid,mname,bid,bname", "mid,bid");
  // A kind that sums once first reads the filtered lines once, summed by fund
  // nature, subject and the codes the terms test, and every branch sums those
  // few hundred sums: its amounts are exact decimals, so the totals are the
  // same numbers, in less than half the time (PostgreSQL). A name is its
  // code's own (a key lookup in the view), so min() gives it.
  const bool once = SqlEngine(kind).SumsOnceFirst;
  // The amount column every branch sums: the raw line amount, or the group sum m of the first
  // pass.
  const std::string M = once ? "m" : "BudgMoney";
  // The grouping keeps exactly the codes the branches test or group by: mid, bid, ipid and pid. A
  // term that tests another column needs that column here too, or it cannot be read from g.
  const std::string with =
      once ? "with g as (select mid,min(mname) as mname,bid,min(bname) as bname,ipid,pid,sum(BudgMoney) as m "
             "from vwbudgetadj where 1=1 " +
                 F + " group by mid,bid,ipid,pid) "
           : std::string();
  // A branch's lines: FROM and WHERE with the filter and COND, or the grouped lines.
  auto From = [&](const char* from, const char* where, const std::string& cond) {
    // Over g the FROM and WHERE texts are dropped and F is not repeated, since g has already
    // applied it; only the fund-nature test remains.
    return once ? std::string(" from g where 1=1 ") + cond : from + std::string(where) + F + cond;
  };

  // The grand total divides in place, having no outer select: 125000 becomes 12.5. Lines paid
  // through the former channel count in summ but in none of the columns beside it, so those
  // columns need not add up to summ.
  std::string b0 =
      "select 0 as orderid,'' as mid,'' as mname,'' as bid,'' as bname,'' as lei,'' as kuan,'' as xiang,"
      "sum(" +
      M + ")/10000 as summ,0 as jbsb,0 as xmsb,";
  // Basic items are added to capital ones and project items to expense ones, because block 4 puts
  // capital and expense amounts into the jb and xm columns.
  b0 += Terms(kind, M, "(ipid",
              {{ItemsPaid(kItemBasic, kItemCapital, kPayDirect), "/10000 as jbzj,"},
               {ItemsPaid(kItemBasic, kItemCapital, kPayAuthorised), "/10000 as jbsq,"},
               {ItemsPaid(kItemProject, kItemExpense, kPayDirect), "/10000 as xmzj,"},
               {ItemsPaid(kItemProject, kItemExpense, kPayAuthorised), "/10000 as xmsq, "}});
  b0 += Terms(kind, M, "ipid",
              {{ItemPaid(kItemOther, kPayDirect), "/10000 as gyqtzj,"},
               {ItemPaid(kItemOther, kPayAuthorised), "/10000 as gyqtsq "}});
  b0 += From(" from vwbudgetAdj ", " where 1=1 ", "");

  // These sums stay undivided; the select around the block divides them by 10000.
  auto L1 = [kind, &M] {
    return Terms(kind, M, "ipid",
                 {{ItemPaid(kItemBasic, kPayFormerChannel), " as jbsb,"},
                  {ItemPaid(kItemProject, kPayFormerChannel), " as xmsb,"},
                  {ItemPaid(kItemBasic, kPayDirect), " as jbzj,"},
                  {ItemPaid(kItemBasic, kPayAuthorised), " as jbsq,"},
                  {ItemPaid(kItemProject, kPayDirect), " as xmzj,"},
                  {ItemPaid(kItemProject, kPayAuthorised), " as xmsq, "}});
  };
  std::string b1 = "select 1 as orderid,b.mid,b.mname,b.bid,b.bname," + CodeColumns(kind) +
                   "b.summ/10000 as summ,b.jbsb/10000 as jbsb,b.xmsb/10000 as xmsb,"
                   "b.jbzj/10000 as jbzj,b.jbsq/10000 as jbsq,b.xmzj/10000 as xmzj,b.xmsq/10000 as xmsq, "
                   "0 as gyqtzj,0 as gyqtsq "
                   "from (";
  // A sum without "group by" yields a row even when the fund has no lines. Its summ is then Null,
  // and the final summ>0 drops it.
  b1 += "      select '' as mid,'" + std::string(kPublicBudgetTotal) + "' as mname,'' as bid,'' as bname,sum(" + M +
        ") as summ," + L1() + "0 as gyqtzj,0 as gyqtsq " +
        From("      from vwbudgetadj ", "      where 1=1 ", FundTest(kFundPublicBudget));
  b1 += "      union all ";
  // The fixed name needs no alias, as a union takes its column names from the first select.
  b1 += "      select mid,'公共财政预算',bid,bname,sum(" + M + ") as summ," + L1() + "0 as gyqtzj,0 as gyqtsq " +
        From("      from vwbudgetadj ", "      where 1=1 ", FundTest(kFundPublicBudget)) + G;
  b1 += ") b ";

  // The last term has no trailing comma because From follows directly; L1 ends in one since its
  // callers add two zero columns.
  auto L2 = [kind, &M] {
    return Terms(kind, M, "ipid",
                 {{ItemPaid(kItemBasic, kPayDirect), " as jbzj,"},
                  {ItemPaid(kItemBasic, kPayAuthorised), " as jbsq,"},
                  {ItemPaid(kItemProject, kPayDirect), " as xmzj,"},
                  {ItemPaid(kItemProject, kPayAuthorised), " as xmsq "}});
  };
  std::string b2 = "select 2 as orderid,b.mid,b.mname,b.bid,b.bname," + CodeColumns(kind) +
                   "b.summ/10000 as summ,0 as jbsb,0 as xmsb,"
                   "b.jbzj/10000 as jbzj,b.jbsq/10000 as jbsq,b.xmzj/10000 as xmzj,b.xmsq/10000 as xmsq, "
                   "0 as gyqtzj,0 as gyqtsq  "
                   "from (";
  b2 += "      select '' as mid,'" + std::string(kGovernmentFundsTotal) + "' as mname,'' as bid,'' as bname,sum(" + M +
        ") as summ," + L2() + From("      from vwbudgetadj", "      where 1=1 ", FundTest(kFundGovernmentFunds));
  b2 += "      union all ";
  // The fund's own name gets a prefix here, joined with the dialect's own operator.
  b2 += "      select mid,'政府性'" + ConcatOp(kind) + "mname,bid,bname,sum(" + M + ") as summ," + L2() +
        From("      from vwbudgetadj", "      where 1=1 ", FundTest(kFundGovernmentFunds)) + G + " ";
  b2 += ") b ";

  std::string b3 = "select 3 as orderid,b.mid,b.mname,b.bid,b.bname," + CodeColumns(kind) +
                   "b.summ/10000 as summ,b.jbsb/10000 as jbsb,b.xmsb/10000 as xmsb,"
                   "0 as jbzj,0 as jbsq,0 as xmzj,0 as xmsq,0 as gyqtzj,0 as gyqtsq "
                   "from (";
  // The total row carries 0 for jbsb and xmsb; only the subject rows below it show the amounts
  // paid through the former channel.
  b3 += "      select '' as mid,'" + std::string(kSpecialAccountTotal) + "' as mname,'' as bid,'' as bname," +
        "             sum(" + M + ") as summ,0 as jbsb,0 as xmsb " +
        From("      from vwbudgetadj", "      where 1=1 ", FundTest(kFundSpecialAccount));
  b3 += "      union all ";
  b3 += "      select mid,mname,bid,bname,sum(" + M + ") as summ," +
        Terms(kind, M, "ipid",
              {{ItemPaid(kItemBasic, kPayFormerChannel), " as jbsb,"},
               {ItemPaid(kItemProject, kPayFormerChannel), " as xmsb "}}) +
        From("      from vwbudgetadj", "      where 1=1 ", FundTest(kFundSpecialAccount)) + G + " ";
  b3 += ") b ";

  // The column names are reused: jbzj and jbsq hold capital items here, xmzj and xmsq expense
  // items, and only this fund fills the gyqt columns.
  auto L4 = [kind, &M] {
    return Terms(kind, M, "ipid",
                 {{ItemPaid(kItemCapital, kPayDirect), " as jbzj,"},
                  {ItemPaid(kItemCapital, kPayAuthorised), " as jbsq,"},
                  {ItemPaid(kItemExpense, kPayDirect), " as xmzj,"},
                  {ItemPaid(kItemExpense, kPayAuthorised), " as xmsq, "},
                  {ItemPaid(kItemOther, kPayDirect), " as gyqtzj,"},
                  {ItemPaid(kItemOther, kPayAuthorised), " as gyqtsq "}});
  };
  std::string b4 = "select 4 as orderid,b.mid,b.mname,b.bid,b.bname," + CodeColumns(kind) +
                   "b.summ/10000 as summ,0 as jbsb,0 as xmsb,"
                   "b.jbzj/10000 as jbzj,b.jbsq/10000 as jbsq,b.xmzj/10000 as xmzj,b.xmsq/10000 as xmsq, "
                   "b.gyqtzj/10000 as gyqtzj,b.gyqtsq/10000 as gyqtsq "
                   "from (";
  b4 += "      select '' as mid,'" + std::string(kStateCapitalTotal) + "' as mname,'' as bid,'' as bname,sum(" + M +
        ") as summ," + L4() + From("      from vwbudgetadj", "      where 1=1 ", FundTest(kFundStateCapital));
  b4 += "      union all ";
  b4 += "      select mid,mname,bid,bname,sum(" + M + ") as summ," + L4() +
        From("      from vwbudgetadj", "      where 1=1 ", FundTest(kFundStateCapital)) + G + " ";
  b4 += ") b ";

  // The test on summ also drops rows that cancel out, such as 500 and -500, and negative ones.
  // Total rows have an empty bid and rely on the sort by bid to stand before their subjects.
  return with + "select * from (" + b0 + " union all " + b1 + " union all " + b2 + " union all " + b3 + " union all " +
         b4 + ") t where summ>0 order by orderid," + TextSortKey(kind, "bid") + " ";
}

void BuildSumSQL(const TReportState& state, std::string& sql) { sql = ComposeSumSQL(SumInputs(state)); }

// The deepest class among the leaf units under the prefix. A failed statement gives 0, which
// ComposeDetailSQL raises to the department's own class.
int MaxLeafClass(const std::string& prefix)
{
  IARQueryPtr query;
  if (!OpenDefQuery("select max(class) as class from pubdept where eid like '" + Q(prefix) + "%'  and leafflag='1' ",
                    query))
    return 0;
  TARQuery* q = query->GetQuery();
  if (q->IsEmpty()) return 0;
  q->First();
  return q->Fields(0)->AsInteger();
}

std::string LevelNumeral(int n)
{
  static const char* const numerals[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
  // Outside 1 to 9 the numeral is empty; 2 gives the caption "二级单位合计".
  return n >= 1 && n <= 9 ? numerals[n - 1] : std::string();
}

std::string ComposeDetailSQL(const TDetailInputs& in) { return ComposeDetailSQL(in, SqlKind(DefConnection())); }

std::string ComposeDetailSQL(const TDetailInputs& in, TSqlKind kind)
{
  std::string F = SharedFilter(
      " and ", in.budgetYear, in.deptPrefix,
      PaidTest(kind) + "and status=" + Lit(kStatusCounted) + "  " + " and BType='" + Q(in.bType) + "' ", in.deptClass);
  // Without a fund nature the table covers all of them.
  if (!in.fundNature.empty()) F += " and mid='" + Q(in.fundNature) + "'";

  // Each term comes in two forms: divided at once for the department total, which has no outer
  // select, and undivided for the level blocks, whose outer select divides.
  static const TTermPiece kNine[9][2] = {
      {{ItemPaid(kItemBasic, kPayFormerChannel), "/10000 as jbsb,"},
       {ItemPaid(kItemBasic, kPayFormerChannel), " as jbsb,"}},
      {{ItemPaid(kItemProject, kPayFormerChannel), "/10000 as xmsb,"},
       {ItemPaid(kItemProject, kPayFormerChannel), " as xmsb,"}},
      {{ItemPaid(kItemBasic, kPayDirect), "/10000 as jbzj,"}, {ItemPaid(kItemBasic, kPayDirect), " as jbzj,"}},
      {{ItemPaid(kItemBasic, kPayAuthorised), "/10000 as jbsq,"}, {ItemPaid(kItemBasic, kPayAuthorised), " as jbsq,"}},
      {{ItemPaid(kItemProject, kPayDirect), "/10000 as xmzj,"}, {ItemPaid(kItemProject, kPayDirect), " as xmzj,"}},
      {{ItemPaid(kItemProject, kPayAuthorised), "/10000 as xmsq, "},
       {ItemPaid(kItemProject, kPayAuthorised), " as xmsq, "}},
      {{ItemPaid(kItemCapital, kPayDirect), "/10000 as gyzb,"}, {ItemPaid(kItemCapital, kPayDirect), " as gyzb,"}},
      {{ItemPaid(kItemExpense, kPayDirect), "/10000 as gyfy,"}, {ItemPaid(kItemExpense, kPayDirect), " as gyfy,"}},
      {{ItemPaid(kItemOther, kPayDirect), "/10000 as gyqt "}, {ItemPaid(kItemOther, kPayDirect), " as gyqt "}},
  };
  // BLOCK0 picks the pieces that divide at once; FROM skips the first terms.
  auto nine = [kind](bool block0, int from) {
    // FROM 2 leaves out jbsb and xmsb, for which the level totals select a literal 0 instead.
    std::string s;
    for (int i = from; i < 9; ++i) {
      const TTermPiece& t = kNine[i][block0 ? 0 : 1];
      s += Term(kind, "ipid", t.value) + t.piece;
    }
    return s;
  };
  // A code just one level wide is the department's own; it gets the office suffix so that it reads
  // as a unit's code. Longer codes stay as they are.
  const std::string unitExpr =
      CondExpr(kind, LengthFunc(kind) + "(eid)",
               {"'" + std::to_string(kCodeLevelWidth) + "'", "eid" + ConcatOp(kind) + Lit(kOfficeCodeSuffix), "eid"});

  // The level is the code's length in level widths, less one: two widths give level 1, three give
  // level 2. The department's own code gives 0, so level 1 below has to ask for it by name.
  const std::string level = WholeQuotient(kind, LengthFunc(kind) + "(eid)", std::to_string(kCodeLevelWidth)) + "-1";
  std::string text;
  // A department with a single unit gets no department total, and its table then begins with a
  // level total.
  if (!in.soleUnit) {
    text = "select 0 as orderid,'' as eid,'" + Q(in.deptName) + kTotalTail + "' as ename," +
           "'' as bid,'' as bname,'' as iid,'' as iname,'' as lei,'' as kuan,'' as xiang," +
           "sum(BudgMoney)/10000 as summ," + nine(true, 0) + " from vwbudgetadj" + " where 1=1 " + F + " union all ";
  }
  const int first = in.deptClass;
  // At least one level block is always made, even when MaxLeafClass gave 0. Class 1 with last
  // level 3 makes blocks 1, 2 and 3; class 2 with last level 0 makes block 2 alone.
  const int last = in.lastLevel < first ? first : in.lastLevel;
  for (int i = first; i <= last; ++i) {
    const std::string number = std::to_string(i);
    std::string caption, cond;
    if (i == 1) {
      caption = Q(in.deptName) + "本级合计";
      // The "or" stays inside its own parentheses; otherwise the department's own lines would
      // escape the filter before it.
      cond = " and ((" + level + ")=" + number + " or eid='" + Q(in.deptPrefix) + "') ";
    } else {
      caption = LevelNumeral(i) + "级单位合计";
      cond = " and (" + level + ")=" + number;
    }
    text += "select " + number + " as orderid,b.eid,b.ename,b.bid,b.bname,b.iid,b.iname," + CodeColumns(kind) +
            "b.summ/10000 as summ,b.jbsb/10000 as jbsb,b.xmsb/10000 as xmsb," +
            "b.jbzj/10000 as jbzj,b.jbsq/10000 as jbsq,b.xmzj/10000 as xmzj,b.xmsq/10000 as xmsq, " +
            "b.gyzb/10000 as gyzb,b.gyfy/10000 as gyfy,b.gyqt/10000 as gyqt " + "from (";
    // The level's total row: empty codes and the caption as its name, which the layout recognises
    // by the empty eid.
    text += "      select '' as eid,'" + caption + "' as ename,'' as bid,'' as bname," +
            "        '' as iid,'' as iname,sum(BudgMoney) as summ,0 as jbsb,0 as xmsb," + nine(false, 2) +
            "      from vwbudgetadj" + "      where 1=1 " + F + cond;
    text += "      union all ";
    // Grouping goes by the stored eid, not by the suffixed one, so the department's own lines and
    // its office's lines stay separate rows even when both show the same code.
    text += "      select " + unitExpr + " as eid, ename,bid,bname,iid,iname,sum(BudgMoney) as summ," + nine(false, 0) +
            "      from vwbudgetadj" + "      where 1=1 " + F + cond + "      group by " +
            GroupKeys(kind, "eid,ename,bid,bname,iid,iname", "eid,bid,iid");
    text += ") b ";
    text += " union all ";
  }
  // Cuts the last " union all ", which is 11 characters long. The loop above runs at least once,
  // so there is always one to cut.
  text.resize(text.size() - 11);
  // The keys tie where a department's own code becomes its unit's code.
  return "select * from (" + text + ") t where summ>0 order by orderid," + TextSortKey(kind, "eid") + "," +
         TextSortKey(kind, "bid") + "," + TextSortKey(kind, "iid") +
         (SqlEngine(kind).BreaksSortTies ? ",ename,bname,iname,summ,jbsb,xmsb,jbzj,jbsq,xmzj,xmsq,gyzb,gyfy,gyqt" : "");
}

// Gathering the inputs queries the database for the deepest level, whereas ComposeDetailSQL with a
// given kind works from its arguments alone.
TDetailInputs DetailInputs(const TReportState& state, const std::string& fundNatureCode)
{
  TDetailInputs in;
  in.budgetYear = BudgetYear();
  in.deptPrefix = state.FDeptCode;
  in.bType = state.FBType;
  in.deptClass = ValueInt(DepartmentField(dfClass));
  in.deptName = ValueText(DepartmentField(dfName));
  in.fundNature = fundNatureCode;
  in.soleUnit = IsSoleUnitOfDept(HostContext().Department);
  in.lastLevel = MaxLeafClass(state.FDeptCode);
  return in;
}

void BuildDetailSQL(const TReportState& state, const std::string& fundNatureName, std::string& sql)
{
  // Cleared first, so that an error raised while the inputs are gathered leaves no earlier
  // statement in SQL.
  sql.clear();
  sql = ComposeDetailSQL(DetailInputs(state, FundNatureCode(fundNatureName)));
}
