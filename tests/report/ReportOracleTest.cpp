// The Oracle kind on its stand-in, MariaDB in its Oracle mode with the empty
// text as NULL, reached as a site reaches Oracle (an Oracle provider name,
// ODBC): its rows and its tables equal the PostgreSQL kind's on the same data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sys/wait.h>

#include "data/untDataBase.h"
#include "platform/ado/ConnectionString.h"
#include "platform/forms/StdCtrls.h"
#include "plugin/PubVariableState.h"
#include "plugin/untSysParam.h"
#include "report/untLookup.h"
#include "report/untReportLayout.h"
#include "tests/report/LayoutTestSupport.h"
#include "tests/support/db/OracleStandIn.h"

namespace {

using namespace layouttest;

const char* const kFundNatures[] = {"11", "12", "21", "31"};

std::string ShellQuote(const std::string& s)
{
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// talvenor-gen with ARGS into TARGET ("--sqlite F" or "--postgres CI").
bool Generate(const std::string& args, const std::string& target)
{
  const std::string cmd = ShellQuote(TALVENOR_GEN) + " " + args + " " + target + " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The detail's keys tie for a line on a department's own code beside one on
// its office with the same subject and item (the code shows with 001
// appended): their order, and so which name the table shows, then follows
// the plan on any engine. The tables are compared on data without such pairs.
const char* const kUntie =
    "DELETE FROM busibudgetadj WHERE length(eid)=3 AND EXISTS (SELECT 1 FROM busibudgetadj o "
    "WHERE o.eid=busibudgetadj.eid||'001' AND o.bid=busibudgetadj.bid AND o.iid=busibudgetadj.iid)";

// One data set on PostgreSQL and on the stand-in, and sign-ins on either.
class TBothEngines {
public:
  explicit TBothEngines(const std::string& server)
      : FPg(TSchemaEngine::PostgreSQL, false), FLite(TSchemaEngine::SQLite, false)
  {
    FOracle = std::make_unique<TOracleStandIn>(server);
  }
  // talvenor-gen's data of ARGS on both, without the tied pairs.
  void Generate(const std::string& args)
  {
    std::remove(FLite.SqliteFile().c_str());
    ASSERT_TRUE(::Generate(args, "--sqlite " + ShellQuote(FLite.SqliteFile())));
    ASSERT_TRUE(::Generate(args, "--postgres " + ShellQuote(FPg.PgConnInfo())));
    for (TReportDb* db : {&FLite, &FPg}) {
      TADOConnection conn(nullptr);
      conn.SetConnectionString(db->ConnectionString());
      conn.ExecuteSQL(kUntie);
    }
    FOracle->LoadFrom(FLite.SqliteFile());
  }
  // The fixture's units and names and LINES, on the stand-in only.
  void LoadFixture(const std::vector<TFixLine>& lines)
  {
    TADOConnection conn(nullptr);
    conn.SetConnectionString(FLite.ConnectionString());
    ExecAll(conn, FixtureInserts(lines));
    FOracle->LoadFrom(FLite.SqliteFile());
  }
  // Signs in as CODE on PostgreSQL, or on the stand-in with the Oracle
  // provider name PROVIDER.
  std::unique_ptr<THostContext> SignIn(bool oracle, const std::string& code, const std::string& levelFlag,
                                       const char* provider = "OraOLEDB.Oracle")
  {
    std::unique_ptr<THostContext> ctx;
    if (!oracle) {
      ctx = FPg.SignIn(code, levelFlag);
    } else {
      THostContextSettings s;
      s.budgetYear = 2013;
      s.departmentCode = code;
      s.levelFlag = levelFlag;
      TConnectionString cs = TConnectionString::Parse(FOracle->ConnectionString());
      cs.Set("Provider", provider);
      s.connections = {{"Def", cs.ToString()}};
      s.settingsDir = FDir.Path().string();
      ctx = std::make_unique<THostContext>(s);
      EXPECT_NE(ctx->Department(), nullptr) << ctx->DepartmentError();
      PubVariable = ctx->PubVariable();
    }
    ctx->SysParams()->Params()->Add("11=" + TemplateFolder());
    return ctx;
  }

private:
  TTempDir FDir;
  TReportDb FPg, FLite;
  std::unique_ptr<TOracleStandIn> FOracle;
};

class ReportOracle : public testing::Test {
protected:
  void SetUp() override
  {
    const auto server = MariaDbTestServer();
    if (!server) GTEST_SKIP() << "TALVENOR_TEST_MARIADB is not set: no MariaDB server for the Oracle stand-in";
    if (!PgConnInfo()) GTEST_SKIP() << "TALVENOR_TEST_PG is not set: no PostgreSQL server to compare with";
    FDb = std::make_unique<TBothEngines>(*server);
  }
  void TearDown() override
  {
    PubVariable = nullptr;
    FDb.reset();
  }
  std::unique_ptr<TBothEngines> FDb;
};

// What the statements of one sign-in and budget type give: the fund-nature
// list, the statements' rows and the tables.
struct TReportRun {
  std::vector<std::string> fundNatures;
  // The summary, each fund nature's detail, then every fund nature's.
  std::vector<std::vector<TReportRow>> rows;
  // The summary and each fund nature's table, shown, then exported.
  std::vector<std::unique_ptr<TLayoutControl>> tables;
};

TReportRun Run(const std::string& bType)
{
  TReportRun run;
  TReportState st;
  st.FBType = bType;
  st.FDeptCode = DeptCodePrefix(ValueText(DepartmentField(0)));
  if (IsDeptLevelUser(SignedInDepartment())) st.FLevelName = "部门";
  const std::string bTypeText = bType == "0" ? "控制数" : "预算数";

  TComboBox* combo = new TComboBox(nullptr);
  for (TListFilterKind kind : {TListFilterKind::FormShow, TListFilterKind::BTypeChange}) {
    FillFundNatureList(combo, st, kind);
    std::vector<std::string> names;
    for (int i = 0; i < combo->Items()->Count(); ++i) names.push_back(combo->Items()->Strings(i));
    std::sort(names.begin(), names.end());  // the statement orders nothing
    run.fundNatures.insert(run.fundNatures.end(), names.begin(), names.end());
    run.fundNatures.push_back("|");
  }
  TObject::Free(combo);

  std::string sql;
  BuildSumSQL(st, sql);
  run.rows.push_back(ReadRows(sql, kSumTexts, kSumAmounts));
  for (const char* mid : kFundNatures)
    run.rows.push_back(ReadRows(ComposeDetailSQL(DetailInputs(st, mid)), kDetailTexts, kDetailAmounts));
  // Every fund nature: the detail of a name the list does not know.
  run.rows.push_back(ReadRows(ComposeDetailSQL(DetailInputs(st, "")), kDetailTexts, kDetailAmounts));

  for (bool numbers : {false, true}) {
    BuildTitlesForCode(st, "", bTypeText);
    run.tables.push_back(std::make_unique<TLayoutControl>());
    LayoutSummary(run.tables.back()->get(), numbers, st, {});
    for (const char* mid : kFundNatures) {
      BuildTitlesForCode(st, mid, bTypeText);
      run.tables.push_back(std::make_unique<TLayoutControl>());
      LayoutDetail(run.tables.back()->get(), mid, numbers, st, {});
    }
  }
  return run;
}

// Cell for cell: kind, text, number (to a relative 1e-12: the engines'
// decimal sums reach the double by different conversions), what it shows,
// its format and merge, and every row's height.
void ExpectSameTable(TCell5* actual, TCell5* expected)
{
  const grid::TWorkbook& ab = actual->Report().Workbook();
  const grid::TWorkbook& eb = expected->Report().Workbook();
  const grid::TSheet& a = ab.Sheet(0);
  const grid::TSheet& e = eb.Sheet(0);
  ASSERT_EQ(a.RowCount(), e.RowCount());
  ASSERT_EQ(a.ColCount(), e.ColCount());
  int differences = 0;
  for (int r = 1; r < e.RowCount() && differences < 10; ++r) {
    EXPECT_EQ(a.RowHeight(r), e.RowHeight(r)) << "row " << r;
    for (int c = 1; c <= e.ColCount(); ++c) {
      const grid::TCell* ac = a.FindCell(c, r);
      const grid::TCell* ec = e.FindCell(c, r);
      const std::string where = "cell " + std::to_string(c) + "," + std::to_string(r);
      ASSERT_EQ(ac == nullptr, ec == nullptr) << where;
      if (!ec) continue;
      const bool same = ac->Kind == ec->Kind && ac->Text == ec->Text &&
                        std::fabs(ac->Number - ec->Number) <= 1e-12 * std::max(1.0, std::fabs(ec->Number)) &&
                        ab.DisplayText(*ac) == eb.DisplayText(*ec) &&
                        a.EffectiveFormat(c, r) == e.EffectiveFormat(c, r) &&
                        (a.MergeAt(c, r) == nullptr) == (e.MergeAt(c, r) == nullptr);
      if (!same) ++differences;
      EXPECT_TRUE(same) << where << ": '" << ab.DisplayText(*ac) << "' where PostgreSQL shows '" << eb.DisplayText(*ec)
                        << "'";
    }
  }
}

// Every sign-in as CODE with LEVELFLAG, both budget types: the same on both.
void ExpectSameReports(TBothEngines& db, const std::vector<std::pair<std::string, std::string>>& signIns)
{
  for (const auto& [code, levelFlag] : signIns) {
    for (const char* bType : {"0", "1"}) {
      SCOPED_TRACE(code + " level " + levelFlag + " type " + bType);
      TReportRun pg, ora;
      {
        auto ctx = db.SignIn(false, code, levelFlag);
        pg = Run(bType);
      }
      {
        auto ctx = db.SignIn(true, code, levelFlag);
        EXPECT_EQ(SqlKind(DefConnection()), TSqlKind::Oracle);
        ora = Run(bType);
      }
      EXPECT_EQ(ora.fundNatures, pg.fundNatures);
      ASSERT_EQ(ora.rows.size(), pg.rows.size());
      size_t filled = 0;
      for (size_t i = 0; i < pg.rows.size(); ++i) {
        SCOPED_TRACE(i == 0 ? std::string("summary") : "detail " + std::to_string(i));
        filled += pg.rows[i].size();
        ExpectSameRows(ora.rows[i], pg.rows[i]);
      }
      EXPECT_GT(filled, 10u);
      ASSERT_EQ(ora.tables.size(), pg.tables.size());
      for (size_t i = 0; i < pg.tables.size(); ++i) {
        SCOPED_TRACE("table " + std::to_string(i));
        ExpectSameTable(ora.tables[i]->get(), pg.tables[i]->get());
      }
    }
  }
}

TEST_F(ReportOracle, TheStandInKeepsOraclesRules)
{
  FDb->LoadFixture(FixLines());
  auto ctx = FDb->SignIn(true, "101001", "0");
  TAdoConn* def = DefConnection();
  ASSERT_EQ(def->Engine(), TAdoEngine::ODBC);
  EXPECT_EQ(SqlKind(def), TSqlKind::Oracle);
  // The empty text is NULL, also as stored: the line without a payment code.
  EXPECT_EQ(ScalarOnDef("select count(*) from busibudgetadj where '' is null"), double(FixLines().size()));
  EXPECT_EQ(ScalarOnDef("select count(*) from busibudgetadj where pid is null"), 1.0);
  EXPECT_EQ(ScalarOnDef("select count(*) from busibudgetadj where pid<>''"), 0.0);
  // The forms the Oracle kind had are refused, as an Oracle database refuses them.
  for (const char* refused : {"select sum(DECODE((ipid,'11' or ipid='17') and pid='10' ,BudgMoney,0)) from vwbudgetadj",
                              "select len(eid) from vwbudgetadj"}) {
    IARQueryPtr q;
    EXPECT_FALSE(OpenDefQuery(refused, q)) << refused;
    TakeDefQueryFailure();
  }
  EXPECT_EQ(ScalarOnDef("select count(*) from vwbudgetadj where '政府性'||mname='政府性基金预算资金'"), 3.0);
}

// The fixture's lines and a line without an expenditure code: the rows are
// those computed from the lines, as the PostgreSQL kind's are.
TEST_F(ReportOracle, FixtureRowsAreTheLinesRows)
{
  std::vector<TFixLine> lines = FixLines();
  lines.push_back({2013, "101001", "11", "2050201", "30101", "10", "", "21", "0", "0", "1", 1, 4321});
  FDb->LoadFixture(lines);
  struct Case {
    const char *code, *levelFlag, *fund;
    TRefInputs ref;
    const char* provider = "OraOLEDB.Oracle";
  } cases[] = {
      {"101001", "0", "11", {2013, "101", "0", 1, "教育局机关", "11", false, 3}},
      {"101001", "1", "", {2013, "101", "0", 1, "教育局机关", "", false, 3}},
      {"101001", "1", "", {2013, "101", "0", 1, "教育局机关", "", false, 3}, "MSDAORA"},
      {"102001", "0", "", {2013, "102", "0", 2, "卫生局机关", "", true, 2}},
      {"103001", "0", "", {2013, "103", "0", 9, "农业局机关", "", false, 10}},
      {"104", "0", "", {2013, "", "0", 1, "财政局", "", false, 10}},
      {"1'9001", "0", "", {2013, "1'9", "0", 1, "引号单位", "", true, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.provider);
    auto ctx = FDb->SignIn(true, c.code, c.levelFlag, c.provider);
    ASSERT_EQ(SqlKind(DefConnection()), TSqlKind::Oracle);
    TReportState st;
    st.FBType = "0";
    st.FDeptCode = DeptCodePrefix(c.code);
    std::string sql;
    BuildSumSQL(st, sql);
    ExpectSameRows(ReadRows(sql, kSumTexts, kSumAmounts), ExpectedSummary(lines, c.ref));
    ExpectSameRows(ReadRows(ComposeDetailSQL(DetailInputs(st, c.fund)), kDetailTexts, kDetailAmounts),
                   ExpectedDetail(lines, c.ref));
  }
}

TEST_F(ReportOracle, DemoDataGivesThePostgreSQLKindsRowsAndTables)
{
  FDb->Generate("--lines 4000 --seed 5");
  ExpectSameReports(*FDb, {{"101001", "1"}, {"101002", "0"}, {"108001", "0"}, {"109001", "0"}});
}

TEST_F(ReportOracle, OfficeDataGivesThePostgreSQLKindsRowsAndTables)
{
  FDb->Generate("--lines 4000 --seed 9 --departments 3 --units 7");
  ExpectSameReports(*FDb, {{"101001", "1"}, {"102001", "1"}, {"103002", "0"}, {"103002001", "0"}});
}

TEST_F(ReportOracle, DepartmentsOfASingleUnitGiveThePostgreSQLKindsRowsAndTables)
{
  FDb->Generate("--lines 800 --seed 11 --departments 2 --units 1");
  ExpectSameReports(*FDb, {{"101001", "0"}, {"102001", "1"}});
}

}  // namespace
