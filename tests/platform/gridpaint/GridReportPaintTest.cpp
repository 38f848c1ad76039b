// The report operations that stand on the painter: row heights measured in
// real fonts, and printing.
#include <QPrinterInfo>
#include <gtest/gtest.h>

#include "tests/support/gridpaint/PaintTestSupport.h"

using namespace grid;
using gridtest::TemplatePath;

namespace {

class GridReportTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    gridtest::EnsureGui();
    report.LoadTemplate(TemplatePath(gridtest::kSummaryTemplate), "");
  }
  const TSheet& Sheet() const { return report.Workbook().Sheet(0); }
  TGridReport report;
};

TEST_F(GridReportTest, FitHeightFollowsTextFontAndWidth)
{
  report.SetRowCount(10, 0);
  const int base = Sheet().DefaultRowHeight();
  EXPECT_EQ(report.GetRowFitHeight(8), base);  // empty row
  report.SetCellText(5, 8, 0, "一般公共服务");
  EXPECT_EQ(report.GetRowFitHeight(8), base);
  std::string longName;
  for (int i = 0; i < 6; ++i) longName += "行政运行一般公共服务";
  report.SetCellText(5, 8, 0, longName);
  int twoLines = report.GetRowFitHeight(8);
  EXPECT_GT(twoLines, base);
  report.SetCellText(5, 8, 0, longName + longName);
  EXPECT_GT(report.GetRowFitHeight(8), twoLines);
  // The same text over the merged width of twelve columns needs one line.
  report.MergeCells(1, 9, 12, 9);
  report.SetCellText(1, 9, 0, longName);
  EXPECT_EQ(report.GetRowFitHeight(9), base);
  // A 12-point font needs more height than a 9-point one.
  TGridReport big;
  big.LoadTemplate("big.cll",
                   "cll-template 1\nsheet \"s\" columns 2\ndefault-row-height 10\nrows 2\n"
                   "font small \"宋体\" 9\nfont large \"宋体\" 12\nformat a font=small\nformat b font=large\n"
                   "cell 1 1 a \"国库\"\ncell 1 2 b \"国库\"\nend\n");
  EXPECT_GT(big.GetRowFitHeight(2), big.GetRowFitHeight(1));
  report.SetRowHeight(1, report.GetRowFitHeight(8), 8, 0);
  EXPECT_EQ(Sheet().RowHeight(8), report.GetRowFitHeight(8));
}

TEST_F(GridReportTest, PrintingWithoutAPrinterIsAClearError)
{
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a default printer";
  try {
    report.PrintReport(0, 0);
    ADD_FAILURE() << "printing without a printer succeeded";
  } catch (const EGridError& e) {
    EXPECT_NE(e.Message().find("no printer"), std::string::npos) << e.Message();
  }
}

}  // namespace
