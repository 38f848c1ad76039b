// The statements for every database kind, as exact texts. The expected texts
// are written out from the fixed pieces, with each kind's forms spelled out
// here.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "data/untDataBase.h"
#include "host/context/HostContext.h"
#include "platform/rtl/Utf.h"
#include "plugin/PubVariableState.h"
#include "report/untReportSql.h"

namespace {

// Group lists that name each plain column selected beside the sums, for the kinds that refuse an
// ungrouped column. SQLite's entry in kKinds has shorter lists of codes instead.
const char* const kAllSum = "mid,mname,bid,bname";
const char* const kAllDetail = "eid,ename,bid,bname,iid,iname";

// The condition is pasted together as E=V, so V may bring further tests and E an opening bracket:
// "(ipid" with "'11' or ipid='17') and pid='10' " gives WHEN (ipid='11' or ipid='17') and
// pid='10'. The runs of spaces count, as the statements are compared whole.
std::string kCaseForm(const std::string& e, const std::string& v, const std::string& r, const std::string& o)
{
  return " CASE   WHEN " + e + "=" + v + " THEN " + r + "  ELSE " + o + "  END  ";
}
// The default is the text '0', not a number; a kind that needs a number has to bring its own form,
// as MariaDB's entry does.
std::string kCoalesce(const std::string& x) { return "COALESCE(" + x + ",'0')"; }

// The entries are filled by position, so a new field belongs at the end with a default, or every
// entry has to change. The last four fields have defaults, and Oracle's entry is the one that
// overrides them.
struct TKindForms {
  const char* provider;
  // CondExpr with one pair and the other-cases value.
  std::function<std::string(const std::string&, const std::string&, const std::string&, const std::string&)> cond;
  // Wraps a whole sum, because a sum over no lines is NULL and not zero.
  std::function<std::string(const std::string&)> nullZero;
  const char* substr;
  const char* len;
  const char* concat;
  const char* textAfter;  // makes the unit expression's length a text
  const char* sumGroup;
  const char* detailGroup;
  bool linesOnce;  // the summary reads the lines once, grouped by code
  // The statements' own tests and keys, where the empty text is NULL.
  const char* paid = "pid<>''";
  // A NULL compared with <> is never true. Where the empty text is NULL, the plain test would drop
  // the lines without this code, so Oracle's form lets NULL through explicitly.
  const char* not22 = "IPid <> '22'";
  // Turns a code into its sort key. Total rows have an empty code and come before the coded rows;
  // Oracle sorts NULL last, so its form puts a 0 or 1 in front to keep that order.
  std::function<std::string(const std::string&)> textKey = [](const std::string& c) { return c; };
  // Cuts a quotient to a whole number where the database's division keeps the fraction: in Oracle
  // 7/3 is 2.33, and FLOOR makes it 2.
  std::function<std::string(const std::string&)> whole = [](const std::string& q) { return q; };
};

// The test parameter is an index into this table. KindName and the Values list of the suite follow
// the same order, so an entry added or moved here has to be matched in both.
const TKindForms kKinds[] = {
    {"Microsoft.Jet.OLEDB.4.0",
     [](auto& e, auto& v, auto& r, auto& o) { return " IIF(" + e + "=" + v + "," + r + "," + o + ")"; },
     [](auto& x) { return "IIF(ISNULL(" + x + "),'0'," + x + ")"; }, "MID", "len", "+", "", kAllSum, kAllDetail, false},
    {"SQLOLEDB.1", kCaseForm, [](auto& x) { return "ISNULL(" + x + ",'0')"; }, "SUBSTRING", "len", "+", "", kAllSum,
     kAllDetail, false},
    // Oracle's rules: conditions in CASE, || and LENGTH, no empty text.
    {"OraOLEDB.Oracle.1", kCaseForm, [](auto& x) { return "NVL(" + x + ",'0')"; }, "SUBSTR", "LENGTH", "||", "",
     kAllSum, kAllDetail, false, "pid IS NOT NULL", "(IPid <> '22' or IPid IS NULL)",
     [](const std::string& c) { return "CASE WHEN " + c + " IS NULL THEN 0 ELSE 1 END," + c; },
     [](const std::string& q) { return "FLOOR(" + q + ")"; }},
    // SQLite groups by the codes alone and takes the names as bare columns.
    {"SQLite", kCaseForm, kCoalesce, "SUBSTR", "length", "||", "||''", "mid,bid", "eid,bid,iid", false},
    // PostgreSQL's summary sums the lines once by code, then those sums.
    {"PostgreSQL", kCaseForm, kCoalesce, "SUBSTRING", "length", "||", "", kAllSum, kAllDetail, true},
    // MariaDB counts characters with char_length; its default of a sum is a
    // number (a text default would make the column a text).
    {"MariaDB", kCaseForm, [](auto& x) { return "COALESCE(" + x + ",0)"; }, "SUBSTRING", "CHAR_LENGTH", "||", "",
     kAllSum, kAllDetail, true},
};

// A host context on a connection that is never opened.
class ReportText : public testing::TestWithParam<int> {
protected:
  // Builds what the report code reads through the global PubVariable: the year, the connection and
  // the signed-in department. The pointers handed over stay owned by the fixture.
  void SetUp() override
  {
    K = &kKinds[GetParam()];
    FDb = new TDbManager(nullptr);
    // The provider name alone decides the kind. The data source does not exist, so a builder that
    // tried to query would fail; the tests also check that the connection stays closed.
    FDb->ConnectionString = Utf8ToWide(std::string("Provider=") + K->provider + ";Data Source=nowhere");
    FDept = std::make_unique<THostDepartment>(std::vector<Variant>{Variant("1'01001"), Variant("1'01"), Variant("0"),
                                                                   Variant("教'育局"), Variant(int32_t(1))});
    // The report state has no year set in these tests, so the 2013 in the expected filters has to
    // match this one.
    FPub = TPubVariable{2013, FDb, nullptr, 0, nullptr, FDept.get()};
    PubVariable = &FPub;
  }
  void TearDown() override
  {
    // The global is cleared before the connection is freed, so that nothing reaches a dead object
    // through it between tests.
    PubVariable = nullptr;
    TObject::Free(FDb);
  }
  // One amount column: the sum of BudgMoney over the lines that meet the test, with 0 for the
  // others. For SQLite, "ipid" and "'11' and pid='10' " give COALESCE(sum( CASE   WHEN ipid='11'
  // and pid='10'  THEN BudgMoney  ELSE 0  END  ),'0').
  std::string T(const std::string& e, const std::string& v) const
  {
    return K->nullZero("sum(" + K->cond(e, v, "BudgMoney", "0") + ")");
  }
  // COND with the kind's level of a unit code for LEVEL.
  std::string Level(std::string cond) const
  {
    // Replaces the first LEVEL only, and COND must contain one, or replace throws. On SQLite " and
    // (LEVEL)=2" becomes " and (length(eid)/3-1)=2", which a nine-character code meets: 9/3-1=2.
    const size_t at = cond.find("LEVEL");
    return cond.replace(at, 5, K->whole(std::string(K->len) + "(eid)/3") + "-1");
  }
  std::string Codes() const
  {
    // Splits a subject code into its three parts by position: 2050201 gives 205, 02 and 01. The b.
    // prefix ties these columns to the inner select's alias.
    const std::string s = K->substr;
    return s + "(b.bid,1,3) as lei," + s + "(b.bid,4,2) as kuan," + s + "(b.bid,6,2) as xiang,";
  }
  const TKindForms* K = nullptr;
  TDbManager* FDb = nullptr;
  std::unique_ptr<THostDepartment> FDept;
  // PubVariable points at this member, so it has to live as long as the test does.
  TPubVariable FPub{};
};

// Builds the expected text from five branches: b0 is the grand total, b1 to b4 take mid 11, 12, 21
// and 31. Each of these four joins a total row with empty codes to the rows grouped by code.
TEST_P(ReportText, SummaryStatementIsTheFixedText)
{
  TReportState st;
  st.FDeptCode = "1'01";
  st.FBType = "0";
  // The filter that every branch shares, with the apostrophe of the department code doubled. The
  // uneven spaces are part of the text.
  const std::string F = std::string(" and datayear=2013 and eid like '1''01%'  and ") + K->paid +
                        "  and BType='0' and BKid = '21' and " + K->not22 + " and BTypeChild='0'  and deptclass='1' ";
  // The grand total reads the lines directly. It takes ipid 17 with 11 and 18 with 12, because b4
  // puts 17 and 18 in the columns that b1 and b2 fill from 11 and 12. Its table name is spelled
  // with a capital A, unlike the other branches.
  const std::string b0 =
      "select 0 as orderid,'' as mid,'' as mname,'' as bid,'' as bname,'' as lei,'' as kuan,'' as xiang,"
      "sum(BudgMoney)/10000 as summ,0 as jbsb,0 as xmsb," +
      T("(ipid", "'11' or ipid='17') and pid='10' ") + "/10000 as jbzj," +
      T("(ipid", "'11' or ipid='17') and pid='20' ") + "/10000 as jbsq," +
      T("(ipid", "'12' or ipid='18') and pid='10' ") + "/10000 as xmzj," +
      T("(ipid", "'12' or ipid='18') and pid='20' ") + "/10000 as xmsq, " + T("ipid", "'19' and pid='10' ") +
      "/10000 as gyqtzj," + T("ipid", "'19' and pid='20' ") + "/10000 as gyqtsq " + " from vwbudgetAdj " +
      " where 1=1 " + F;
  // Ends in a comma, as two constant columns follow it in b1; L2 and L4 end their column lists and
  // have none.
  const std::string L1 = T("ipid", "'11' and pid='31' ") + " as jbsb," + T("ipid", "'12' and pid='31' ") + " as xmsb," +
                         T("ipid", "'11' and pid='10' ") + " as jbzj," + T("ipid", "'11' and pid='20' ") + " as jbsq," +
                         T("ipid", "'12' and pid='10' ") + " as xmzj," + T("ipid", "'12' and pid='20' ") + " as xmsq, ";
  // Amounts are divided by 10000 in the outer select only, so the total row and the code rows
  // inside are both summed in the stored unit.
  const std::string b1 =
      "select 1 as orderid,b.mid,b.mname,b.bid,b.bname," + Codes() +
      "b.summ/10000 as summ,b.jbsb/10000 as jbsb,b.xmsb/10000 as xmsb,"
      "b.jbzj/10000 as jbzj,b.jbsq/10000 as jbsq,b.xmzj/10000 as xmzj,b.xmsq/10000 as xmsq, 0 as gyqtzj,0 as gyqtsq "
      "from ("
      "      select '' as mid,'公共财政预算合计' as mname,'' as bid,'' as bname,sum(BudgMoney) as summ," +
      L1 + "0 as gyqtzj,0 as gyqtsq       from vwbudgetadj       where 1=1 " + F + " and mid='11' " +
      "      union all " + "      select mid,'公共财政预算',bid,bname,sum(BudgMoney) as summ," + L1 +
      "0 as gyqtzj,0 as gyqtsq       from vwbudgetadj       where 1=1 " + F + " and mid='11' " + "      group by " +
      K->sumGroup + ") b ";
  // Without the two pid 31 columns: b2 selects constant zeros for them, so that all branches of
  // the union have the same columns.
  const std::string L2 = T("ipid", "'11' and pid='10' ") + " as jbzj," + T("ipid", "'11' and pid='20' ") + " as jbsq," +
                         T("ipid", "'12' and pid='10' ") + " as xmzj," + T("ipid", "'12' and pid='20' ") + " as xmsq ";
  const std::string b2 =
      "select 2 as orderid,b.mid,b.mname,b.bid,b.bname," + Codes() +
      "b.summ/10000 as summ,0 as jbsb,0 as xmsb,"
      "b.jbzj/10000 as jbzj,b.jbsq/10000 as jbsq,b.xmzj/10000 as xmzj,b.xmsq/10000 as xmsq, 0 as gyqtzj,0 as gyqtsq  "
      "from ("
      "      select '' as mid,'政府性基金合计' as mname,'' as bid,'' as bname,sum(BudgMoney) as summ," +
      L2 + "      from vwbudgetadj      where 1=1 " + F + " and mid='12' " + "      union all " +
      "      select mid,'政府性'" + K->concat + "mname,bid,bname,sum(BudgMoney) as summ," + L2 +
      "      from vwbudgetadj      where 1=1 " + F + " and mid='12' " + "      group by " + K->sumGroup + " ) b ";
  // The reverse of b2: only the two pid 31 columns are computed, and the others are constant
  // zeros.
  const std::string b3 =
      "select 3 as orderid,b.mid,b.mname,b.bid,b.bname," + Codes() +
      "b.summ/10000 as summ,b.jbsb/10000 as jbsb,b.xmsb/10000 as xmsb,"
      "0 as jbzj,0 as jbsq,0 as xmzj,0 as xmsq,0 as gyqtzj,0 as gyqtsq from ("
      "      select '' as mid,'财政专户管理资金合计' as mname,'' as bid,'' as bname,"
      "             sum(BudgMoney) as summ,0 as jbsb,0 as xmsb       from vwbudgetadj      where 1=1 " +
      F + " and mid='21' " + "      union all " + "      select mid,mname,bid,bname,sum(BudgMoney) as summ," +
      T("ipid", "'11' and pid='31' ") + " as jbsb," + T("ipid", "'12' and pid='31' ") +
      " as xmsb       from vwbudgetadj      where 1=1 " + F + " and mid='21' " + "      group by " + K->sumGroup +
      " ) b ";
  const std::string L4 = T("ipid", "'17' and pid='10' ") + " as jbzj," + T("ipid", "'17' and pid='20' ") + " as jbsq," +
                         T("ipid", "'18' and pid='10' ") + " as xmzj," + T("ipid", "'18' and pid='20' ") +
                         " as xmsq, " + T("ipid", "'19' and pid='10' ") + " as gyqtzj," +
                         T("ipid", "'19' and pid='20' ") + " as gyqtsq ";
  const std::string b4 =
      "select 4 as orderid,b.mid,b.mname,b.bid,b.bname," + Codes() +
      "b.summ/10000 as summ,0 as jbsb,0 as xmsb,"
      "b.jbzj/10000 as jbzj,b.jbsq/10000 as jbsq,b.xmzj/10000 as xmzj,b.xmsq/10000 as xmsq, "
      "b.gyqtzj/10000 as gyqtzj,b.gyqtsq/10000 as gyqtsq from ("
      "      select '' as mid,'国有资本经营预算合计' as mname,'' as bid,'' as bname,sum(BudgMoney) as summ," +
      L4 + "      from vwbudgetadj      where 1=1 " + F + " and mid='31' " + "      union all " +
      "      select mid,mname,bid,bname,sum(BudgMoney) as summ," + L4 + "      from vwbudgetadj      where 1=1 " + F +
      " and mid='31' " + "      group by " + K->sumGroup + " ) b ";
  // The test summ>0 also drops the total row of a branch without lines: its sum is NULL, and
  // NULL>0 is not true.
  std::string expected = "select * from (" + b0 + " union all " + b1 + " union all " + b2 + " union all " + b3 +
                         " union all " + b4 + ") t where summ>0 order by orderid," + K->textKey("bid") + " ";
  if (K->linesOnce) {
    // Every branch reads g, where the filtered lines are summed by code.
    size_t n = 0;
    // The three spellings differ in spaces and in the capital A, and each must match exactly. A
    // branch's own test, such as and mid='11', stays behind the replaced filter.
    for (const char* from : {" from vwbudgetAdj  where 1=1 ", "      from vwbudgetadj       where 1=1 ",
                             "      from vwbudgetadj      where 1=1 "})
      for (size_t at; (at = expected.find(from + F)) != std::string::npos; ++n)
        expected.replace(at, std::strlen(from) + F.size(), " from g where 1=1 ");
    // One read in b0 and two in each of the other four branches: 1 + 2*4 = 9. A spelling that no
    // longer matches shows up here.
    EXPECT_EQ(n, 9u);
    // Has to run before the with clause is put in front, since g itself sums BudgMoney.
    for (size_t at; (at = expected.find("BudgMoney")) != std::string::npos;) expected.replace(at, 9, "m");
    // Taking min of the names leaves one row per mid, bid, ipid and pid even where a code has
    // several names, so the later grouping by name cannot split a code.
    expected =
        "with g as (select mid,min(mname) as mname,bid,min(bname) as bname,ipid,pid,sum(BudgMoney) as m "
        "from vwbudgetadj where 1=1 " +
        F + " group by mid,bid,ipid,pid) " + expected;
  }
  // Starts non-empty to show that the builder replaces the text and does not append to it.
  std::string sql = "left over";
  BuildSumSQL(st, sql);
  EXPECT_EQ(sql, expected);
  // Nothing was opened to build it.
  EXPECT_FALSE(DefConnection()->Connected());
}

TEST_P(ReportText, DetailStatementIsTheFixedText)
{
  // Names and values pair up by index. The names carry their own separators, and the last has no
  // comma because it ends the column list.
  const std::string nineNames[9] = {"jbsb,", "xmsb,", "jbzj,", "jbsq,", "xmzj,", "xmsq, ", "gyzb,", "gyfy,", "gyqt "};
  const std::string nineValues[9] = {"'11' and pid='31' ", "'12' and pid='31' ", "'11' and pid='10' ",
                                     "'11' and pid='20' ", "'12' and pid='10' ", "'12' and pid='20' ",
                                     "'17' and pid='10' ", "'18' and pid='10' ", "'19' and pid='10' "};
  // Starting from 2 skips jbsb and xmsb, which a block's total row gives as constant zeros. BEFORE
  // is " as " inside a block and "/10000 as " in the grand total, which has no outer select to
  // divide.
  auto nine = [&](const std::string& before, int from) {
    std::string s;
    for (int i = from; i < 9; ++i) s += T("ipid", nineValues[i]) + before + nineNames[i];
    return s;
  };
  // A three-character unit code gets 001 appended, so 101 shows as 101001. The length is compared
  // with the text '3'; in SQLite a number never equals a text, hence its ||''.
  const std::string unit =
      K->cond(std::string(K->len) + "(eid)" + K->textAfter, "'3'", std::string("eid") + K->concat + "'001'", "eid");
  // One unit level: a total row under CAPTION, then the units' rows, both with the same filter and
  // level test. CAPTION is pasted in as it stands, so the caller doubles its apostrophes.
  auto block = [&](int level, const std::string& caption, const std::string& F, const std::string& cond) {
    const std::string i = std::to_string(level);
    return "select " + i + " as orderid,b.eid,b.ename,b.bid,b.bname,b.iid,b.iname," + Codes() +
           "b.summ/10000 as summ,b.jbsb/10000 as jbsb,b.xmsb/10000 as xmsb,"
           "b.jbzj/10000 as jbzj,b.jbsq/10000 as jbsq,b.xmzj/10000 as xmzj,b.xmsq/10000 as xmsq, "
           "b.gyzb/10000 as gyzb,b.gyfy/10000 as gyfy,b.gyqt/10000 as gyqt from ("
           "      select '' as eid,'" +
           caption +
           "' as ename,'' as bid,'' as bname,"
           "        '' as iid,'' as iname,sum(BudgMoney) as summ,0 as jbsb,0 as xmsb," +
           nine(" as ", 2) + "      from vwbudgetadj      where 1=1 " + F + Level(cond) +
           "      union all       select " + unit + " as eid, ename,bid,bname,iid,iname,sum(BudgMoney) as summ," +
           nine(" as ", 0) + "      from vwbudgetadj      where 1=1 " + F + Level(cond) + "      group by " +
           K->detailGroup + ") b ";
  };
  struct Case {
    TDetailInputs in;
    std::string F;
    std::vector<std::tuple<int, std::string, std::string>> blocks;  // level, caption, level condition
  };
  // Stops at BType= so that each case adds its own quoted value. Unlike the summary's filter it
  // asks for status='1' and has no test on BKid.
  const std::string paid = std::string("  and ") + K->paid + " and status='1'   and BType=";
  // The expected filters and captions are written out by hand. At level 1 the department's own
  // code is let in by name, since a code like 101 gives 3/3-1=0 and would miss the level test.
  // Level 10 has no numeral, so its caption starts at 级.
  const Case cases[] = {
      // Class 1 down to 3, a fund nature, with the grand total.
      {{2013, "1'01", "0", 1, "教'育局", "1'1", false, 3},
       " and datayear=2013 and eid like '1''01%'" + paid + "'0'  and deptclass='1'  and mid='1''1'",
       {{1, "教''育局本级合计", " and ((LEVEL)=1 or eid='1''01') "},
        {2, "二级单位合计", " and (LEVEL)=2"},
        {3, "三级单位合计", " and (LEVEL)=3"}}},
      // A sole unit of class 9, leaves at 10, every fund nature.
      {{2014, "", "1", 9, "局", "", true, 10},
       " and datayear=2014 and eid like '%'" + paid + "'1'  and deptclass='9' ",
       {{9, "九级单位合计", " and (LEVEL)=9"}, {10, "级单位合计", " and (LEVEL)=10"}}},
      // No leaf below the class: the class alone.
      {{2013, "102", "0", 2, "局", "", true, 0},
       " and datayear=2013 and eid like '102%'" + paid + "'0'  and deptclass='2' ",
       {{2, "二级单位合计", " and (LEVEL)=2"}}},
  };
  for (const Case& c : cases) {
    std::string text;
    // The grand total is left out for a sole unit. Its caption is fixed to the first case's name,
    // so another case with soleUnit false would need that name too.
    if (!c.in.soleUnit)
      text = "select 0 as orderid,'' as eid,'" + std::string("教''育局") +
             "合计' as ename,'' as bid,'' as bname,'' as iid,"
             "'' as iname,'' as lei,'' as kuan,'' as xiang,sum(BudgMoney)/10000 as summ," +
             nine("/10000 as ", 0) + " from vwbudgetadj where 1=1 " + c.F + " union all ";
    // The joining words go between blocks only; a trailing union all would break the statement.
    for (size_t b = 0; b < c.blocks.size(); ++b) {
      auto& [level, caption, cond] = c.blocks[b];
      text += block(level, caption, c.F, cond) + (b + 1 < c.blocks.size() ? " union all " : "");
    }
    // The project's own kinds (SQLite, PostgreSQL, MariaDB) break the keys' ties on every other column.
    const std::string provider = K->provider;
    const bool ownKind = provider == "SQLite" || provider == "PostgreSQL" || provider == "MariaDB";
    const std::string expected =
        "select * from (" + text + ") t where summ>0 order by orderid," + K->textKey("eid") + "," + K->textKey("bid") +
        "," + K->textKey("iid") +
        (ownKind ? ",ename,bname,iname,summ,jbsb,xmsb,jbzj,jbsq,xmzj,xmsq,gyzb,gyfy,gyqt" : "");
    // The class is different in each case, so it tells which one failed.
    EXPECT_EQ(ComposeDetailSQL(c.in), expected) << c.in.deptClass;
  }
  EXPECT_FALSE(DefConnection()->Connected());
}

TEST_P(ReportText, FundNatureListFiltersAreTheFixedTexts)
{
  TReportState st;
  st.FDeptCode = "1'01";
  st.FBType = "0";
  // The filter is cut in two where the status test goes: a BTypeChange list has it in between, a
  // FormShow list only a space.
  const std::string lead = std::string(" where datayear=2013 and eid like '1''01%'  and ") + K->paid;
  const std::string tail =
      " and BType='0' and BKid = '21' and " + std::string(K->not22) + " and BTypeChild='0'  and deptclass='1' ";
  EXPECT_EQ(BuildListFilter(st, TListFilterKind::FormShow), lead + " " + tail);
  EXPECT_EQ(BuildListFilter(st, TListFilterKind::BTypeChange), lead + " and status='1' " + tail);
  EXPECT_FALSE(DefConnection()->Connected());
}

// Names in the order of kKinds. The test library accepts only letters, digits and underscores
// here, so the provider names with their dots cannot serve.
std::string KindName(const testing::TestParamInfo<int>& i)
{
  const char* const names[] = {"Access", "SqlServer", "Oracle", "SQLite", "PostgreSQL", "MariaDB"};
  return names[i.param];
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReportText, testing::Values(0, 1, 2, 3, 4, 5), KindName);

// A statement composed for a kind is, byte for byte, the one the connection's
// provider gives: for the original kinds the texts above, for the others
// their own forms.
TEST(ReportTextKinds, ComposedForAKindIsTheProvidersText)
{
  // The checks after the loop pick texts by position: 3 is SQLite, 4 PostgreSQL and 5 the fallback
  // for an unknown provider. Keep the order, or change those indexes with it.
  const std::pair<const char*, TSqlKind> kinds[] = {
      {"OraOLEDB.Oracle.1", TSqlKind::Oracle}, {"Microsoft.Jet.OLEDB.4.0", TSqlKind::Access},
      {"SQLOLEDB.1", TSqlKind::SqlServer},     {"SQLite", TSqlKind::SQLite},
      {"PostgreSQL", TSqlKind::PostgreSQL},    {"Unknown.Provider", TSqlKind::Fallback},
      {"MariaDB", TSqlKind::MariaDB}};
  const TSumInputs sum{2013, "1'01", "0", 1};
  const TDetailInputs detail{2013, "1'01", "0", 1, "教'育局", "1'1", false, 3};
  std::vector<std::string> texts;
  for (const auto& [provider, kind] : kinds) {
    TDbManager* db = new TDbManager(nullptr);
    db->ConnectionString = Utf8ToWide(std::string("Provider=") + provider + ";Data Source=nowhere");
    // A local of the loop body, which is why PubVariable is reset before the body ends. No
    // department is set; the statements are composed from the inputs given.
    TPubVariable pub{2013, db, nullptr, 0, nullptr, nullptr};
    PubVariable = &pub;
    EXPECT_EQ(SqlKind(DefConnection()), kind) << provider;
    // The call without a kind takes it from the connection in PubVariable, so the two texts agree
    // only if the provider is recognised as that kind.
    EXPECT_EQ(ComposeSumSQL(sum, kind), ComposeSumSQL(sum)) << provider;
    EXPECT_EQ(ComposeDetailSQL(detail, kind), ComposeDetailSQL(detail)) << provider;
    texts.push_back(ComposeSumSQL(sum, kind));
    PubVariable = nullptr;
    TObject::Free(db);
  }
  // The platform kinds' own forms, and a text of its own for every kind.
  EXPECT_NE(texts[3].find("'政府性'||mname"), std::string::npos);
  EXPECT_NE(texts[4].find("'政府性'||mname"), std::string::npos);
  // SQLite groups by the codes alone, without mname between them.
  EXPECT_NE(texts[3].find("group by mid,bid"), std::string::npos);
  // The fallback mixes forms: IIF for the condition, as Access has it, inside COALESCE.
  EXPECT_NE(texts[5].find("COALESCE(sum(IIF(ipid='11' and pid='31' ,BudgMoney,0)),'0')"), std::string::npos);
  // Compares each of the 21 pairs, so two kinds that came to share one form throughout would be
  // noticed.
  for (size_t i = 0; i < texts.size(); ++i)
    for (size_t j = i + 1; j < texts.size(); ++j) EXPECT_NE(texts[i], texts[j]) << i << " " << j;
}

TEST(ReportNumerals, LevelNumeralsAndFundNatureWords)
{
  // Only 1 to 9 have a numeral; 0, 10, 11 and negative levels give an empty text and no error.
  const char* numerals[] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九", "", ""};
  for (int n = 0; n <= 11; ++n) EXPECT_EQ(LevelNumeral(n), numerals[n]) << n;
  EXPECT_EQ(LevelNumeral(-1), "");
  EXPECT_EQ(FundNatureWord("11"), "公共财政预算资金");
  EXPECT_EQ(FundNatureWord("12"), "政府性基金");
  EXPECT_EQ(FundNatureWord("21"), "财政专户管理资金");
  EXPECT_EQ(FundNatureWord("31"), "国有资本经营预算资金");
  // An unknown or empty code gives an empty word.
  EXPECT_EQ(FundNatureWord("41"), "");
  EXPECT_EQ(FundNatureWord(""), "");
}

TEST(ReportNumerals, DepartmentPrefix)
{
  // The last three characters are dropped: 101002003 gives 101002. A code of three characters or
  // fewer has nothing above it and gives an empty prefix, which the filters turn into like '%'.
  EXPECT_EQ(DeptCodePrefix("101002"), "101");
  EXPECT_EQ(DeptCodePrefix("101002003"), "101002");
  EXPECT_EQ(DeptCodePrefix("101"), "");
  EXPECT_EQ(DeptCodePrefix("10"), "");
  EXPECT_EQ(DeptCodePrefix(""), "");
}

}  // namespace
