// Reference workbooks of filled tables: the summary and the two kinds of
// detail table laid out by the real layouts on the shared SQLite fixture,
// amounts as numbers, exported and compared with the files in reference/
// (.xls byte for byte, the summary's .xlsx part by part). They hold what the
// template references cannot: numbers with their format, total rows, merged
// paid texts. Rows and columns are measured by the tests' simple measurers,
// so that the references do not depend on the fonts a machine has (the
// painter's measure is tested with the painter). scripts/regenerate-references
// rewrites them and the reading of each beside it, for review; a change to the
// fixture's lines changes them too.
#include <gtest/gtest.h>

#include <cctype>

#include <nlohmann/json.hpp>

#include "platform/grid/GridReport.h"
#include "platform/rtl/SysUtils.h"
#include "plugin/untSysParam.h"
#include "report/untReportSql.h"
#include "tests/report/LayoutTestSupport.h"
#include "tests/support/grid/References.h"
#include "tests/support/grid/TestSupport.h"

namespace {

using namespace layouttest;
using nlohmann::json;

struct TReferenceCase {
  const char* file;
  const char* mid;  // the detail table's fund nature; empty for the summary
  bool paidTexts;   // whether the fixture gives the table merged paid texts
};
const TReferenceCase kCases[] = {
    {"summary.xls", "", true},
    {"detail-11.xls", "11", true},   // the template without state-owned capital columns
    {"detail-31.xls", "31", false},  // the state-owned capital template
    {"summary.xlsx", "", true},
};
void PrintTo(const TReferenceCase& c, std::ostream* os) { *os << c.file; }

std::string ReferencePath(const char* file) { return gridtest::SourceDir() + "/tests/report/reference/" + file; }

class LayoutReference : public testing::TestWithParam<TReferenceCase> {
protected:
  void SetUp() override
  {
    FPainterMeasure = grid::TGridReport::RowFitHook();
    FPainterColumns = grid::TGridReport::ColumnFitHook();
    gridtest::UseSimpleRowMeasurer();
  }
  void TearDown() override
  {
    grid::TGridReport::SetRowFitHook(FPainterMeasure);
    grid::TGridReport::SetColumnFitHook(FPainterColumns);
  }

private:
  grid::TRowFitHook FPainterMeasure = nullptr;
  grid::TColumnFitHook FPainterColumns = nullptr;
};

TEST_P(LayoutReference, ExportMatchesTheReference)
{
  const TReferenceCase& c = GetParam();
  TReportDb db(TSchemaEngine::SQLite);
  // A department-level user: the detail table splits paid amounts too.
  auto ctx = db.SignIn("101001", "1");
  ctx->SysParams()->Params()->Add("11=" + TemplateFolder());
  TReportState state;
  state.FBType = "0";
  state.FDeptCode = DeptCodePrefix("101001");
  state.FLevelName = "部门";
  BuildTitlesForCode(state, c.mid, "控制数");

  TLayoutControl cll;
  if (*c.mid) LayoutDetail(cll.get(), c.mid, true, state, {});
  else LayoutSummary(cll.get(), true, state, {});
  gridtest::TTempDir dir;
  const std::string path = dir.File(c.file);
  ASSERT_EQ(cll->ExportToExcel(path), 1);
  if (gridtest::WriteAsReference(path, ReferencePath(c.file))) GTEST_SKIP() << "written as the reference";
  EXPECT_TRUE(gridtest::MatchesReference(ReferencePath(c.file), path));
}

// What the reference is kept for, read back by the independent reader (which
// fails the test on any defect it finds): numbers in the report's format,
// shaded bold total rows, and paid texts merged below the template's seven rows.
TEST_P(LayoutReference, ReferenceHoldsNumbersTotalsAndMerges)
{
  const std::string path = ReferencePath(GetParam().file);
  const bool xlsx = EndsText(".xlsx", path);
  const json book = xlsx ? gridtest::DumpXlsx(path) : gridtest::DumpXls(path);
  ASSERT_TRUE(book.contains("sheets")) << path;
  const json& sheet = book.at("sheets").at(0);
  int numbers = 0, totals = 0, bodyMerges = 0;
  for (const json& cell : sheet.at("cells")) {
    const std::string type = cell.value("type", std::string());
    const bool number = type == "number" || type == "float" || type == "int";
    if (number && cell.value("format", std::string()) == "#,##0.00") ++numbers;
    const bool shaded = xlsx ? cell.value("fill", json()) == "solid" : cell.value("fill", 0) != 0;
    if (cell.value("bold", false) && shaded && cell.value("r", 0) >= 7) ++totals;
  }
  for (const json& m : sheet.at("merges")) {
    // .xls: [first row, last row + 1, first column, last column + 1], from 0;
    // .xlsx: "G9:H9", rows from 1.
    const int firstRow =
        xlsx ? std::stoi(m.get<std::string>().substr(m.get<std::string>().find_first_of("0123456789"))) - 1
             : m.at(0).get<int>();
    if (firstRow >= 7) ++bodyMerges;
  }
  EXPECT_GE(numbers, 5);
  EXPECT_GE(totals, 1);
  EXPECT_EQ(bodyMerges > 0, GetParam().paidTexts);
}

// A strict reader reads every .xls reference as xlrd does.
TEST(LayoutReferencePoi, EveryXlsReferenceReadsInApachePoiAsInXlrd)
{
  int read = 0;
  for (const TReferenceCase& c : kCases)
    if (!EndsText(".xlsx", c.file)) {
      gridtest::ExpectPoiReadsAsXlrd(ReferencePath(c.file));
      ++read;
    }
  EXPECT_EQ(read, 3);
}

// Every table a continuous export writes, on the demo's data: the summary and
// each fund nature's detail table, amounts as numbers, measured by the
// painter (the tests' environment installs it). Apache POI reads each as
// xlrd does, with the table's page setup.
TEST(LayoutReferencePoi, EveryTableOfTheDemoReadsInApachePoiAsInXlrd)
{
  TReportDb db(TSchemaEngine::SQLite, false);
  ASSERT_TRUE(db.FillWithDemoData(20000, 1));
  auto ctx = db.SignIn("101001");
  ctx->SysParams()->Params()->Add("11=" + TemplateFolder());
  TReportState st{"0", "101", "", "汇总表", "明细表", ""};
  gridtest::TTempDir dir;
  for (const char* mid : {"", "11", "12", "21", "31"}) {
    SCOPED_TRACE(*mid ? std::string("detail ") + mid : std::string("summary"));
    TLayoutControl cll;
    if (*mid) LayoutDetail(cll.get(), mid, true, st, {});
    else LayoutSummary(cll.get(), true, st, {});
    cll->SetPageNumbering("", "共&S页第&P页", "");  // as the window numbers the pages
    const std::string path = dir.File(std::string("table") + mid + ".xls");
    ASSERT_EQ(cll->ExportToExcel(path), 1);
    gridtest::ExpectPoiReadsAsXlrd(path, &cll->Report().Workbook());
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, LayoutReference, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TReferenceCase>& info) {
                           std::string name;
                           for (const char* p = info.param.file; *p; ++p) name += std::isalnum(*p) ? *p : '_';
                           return name;
                         });

}  // namespace
