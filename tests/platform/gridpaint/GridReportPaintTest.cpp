// The report operations that stand on the painter: row heights measured in
// real fonts, and printing.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include <QPrinterInfo>
#include <gtest/gtest.h>

#include "platform/gridpaint/FontMeasure.h"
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

// What an amount needs in its cell's font: as the painter measures it before
// it would draw hashes instead.
double Needs(const TSheet& sheet, int col, int row)
{
  const TCellFormat f = sheet.EffectiveFormat(col, row);
  const TCell& cell = sheet.Row(row).Cells[col];
  return SheetMetrics(sheet.Book(), f.Font, f.Style == StyleTotal).Width(sheet.Book().DisplayText(cell)) + 2 * kPadX;
}

TEST_F(GridReportTest, ColumnsWidenToTheirWidestAmountAndNoFurther)
{
  report.SetRowCount(40, 0);
  const int name = Sheet().ColWidth(5), hidden = 8, narrow = Sheet().ColWidth(12);
  report.Workbook().Sheet(0).SetColWidth(hidden, 0);
  for (int c : {6, 7, 10, 11}) report.Workbook().Sheet(0).SetColWidth(c, 40);
  // Column 6: many numbers in no order, the widest a negative one.
  for (int r = 8; r < 38; ++r) report.SetCellNumber(6, r, 0, (r * 7919 % 1000) * 97.31);
  report.SetCellNumber(6, 22, 0, -88888.88);  // after a larger positive one
  report.SetCellNumber(6, 21, 0, 99999.99);
  // Column 7: amounts as texts; column 5 a long name, not an amount.
  report.SetCellText(7, 9, 0, "1,234,567.89");
  report.SetCellText(7, 10, 0, "12.5");
  report.SetCellText(5, 9, 0, "一般公共服务行政运行一般公共服务行政运行");
  report.SetCellNumber(hidden, 9, 0, 123456789.12);
  // Columns 10 and 11 merged over a wide amount: the last column takes what the two lack.
  report.MergeCells(10, 12, 11, 12);
  report.SetCellNumber(10, 12, 0, 12345678901.25);
  report.SetCellNumber(12, 9, 0, 1.5);  // fits already
  const int before10 = Sheet().ColWidth(10);
  report.FitColumnsToAmounts();

  EXPECT_GE(Sheet().ColWidth(6), Needs(Sheet(), 6, 22));
  EXPECT_LT(Sheet().ColWidth(6), Needs(Sheet(), 6, 22) + 3);  // the negative one decides, with a pixel or two to spare
  EXPECT_GT(Needs(Sheet(), 6, 22), Needs(Sheet(), 6, 21));
  EXPECT_GE(Sheet().ColWidth(7), Needs(Sheet(), 7, 9));
  EXPECT_LT(Sheet().ColWidth(7), Needs(Sheet(), 7, 9) + 3);
  EXPECT_EQ(Sheet().ColWidth(5), name);
  EXPECT_EQ(Sheet().ColWidth(hidden), 0);
  EXPECT_EQ(Sheet().ColWidth(12), narrow);
  EXPECT_EQ(Sheet().ColWidth(10), before10);
  EXPECT_GE(Sheet().ColWidth(10) + Sheet().ColWidth(11), Needs(Sheet(), 10, 12));
  EXPECT_LT(Sheet().ColWidth(10) + Sheet().ColWidth(11), Needs(Sheet(), 10, 12) + 3);
  // Once fitted, a second pass changes nothing.
  std::vector<int> widths;
  for (int c = 1; c < Sheet().ColCount(); ++c) widths.push_back(Sheet().ColWidth(c));
  report.FitColumnsToAmounts();
  for (int c = 1; c < Sheet().ColCount(); ++c) EXPECT_EQ(Sheet().ColWidth(c), widths[c - 1]) << "column " << c;
}

TEST_F(GridReportTest, PrintingWithoutAPrinterIsAClearError)
{
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a default printer";
  try {
    report.PrintReport(0, 0);
    ADD_FAILURE() << "printing without a printer succeeded";
  } catch (const EGridError& e) {
    EXPECT_EQ(e.Kind(), grid::TGridErrorKind::Printer);
    EXPECT_NE(e.Message().find("no printer"), std::string::npos) << e.Message();
  }
}

}  // namespace

// The workbooks and PDF files of one table are the same bytes whenever they
// are written: their creation time is the document time (SOURCE_DATE_EPOCH,
// else 2000-01-01), never the moment of writing.
TEST_F(GridReportTest, OutputsCarryTheDocumentTimeNotTheMomentOfWriting)
{
  gridtest::TTempDir dir;
  report.SetRowCount(9, 0);
  report.SetCellText(2, 8, 0, "一般公共服务");
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto core = [&](const std::string& xlsx) {
    std::string xml;
    EXPECT_EQ(gridtest::Run("/usr/bin/python3 -c \"import sys, zipfile; "
                            "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('docProps/core.xml').decode())\" " +
                                gridtest::Quote(xlsx),
                            &xml),
              0);
    return xml;
  };
  const struct {
    const char* epoch;  // SOURCE_DATE_EPOCH, or none
    const char* xlsxTime;
    const char* pdfTime;
  } cases[] = {
      {nullptr, "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2000-01-01T00:00:00Z</dcterms:created>",
       "/CreationDate (D:20000101000000"},
      {"1700000000", "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2023-11-14T22:13:20Z</dcterms:created>",
       "/CreationDate (D:20231114221320"},
      {"not a time", "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2000-01-01T00:00:00Z</dcterms:created>",
       "/CreationDate (D:20000101000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.epoch ? c.epoch : "unset");
    if (c.epoch) setenv("SOURCE_DATE_EPOCH", c.epoch, 1);
    else unsetenv("SOURCE_DATE_EPOCH");
    const std::string xlsx = dir.File("t.xlsx"), pdf = dir.File("t.pdf");
    ASSERT_EQ(report.ExportToExcel(xlsx), 1);
    report.PrintReport(0, 0, pdf);
    EXPECT_NE(core(xlsx).find(c.xlsxTime), std::string::npos) << core(xlsx);
    const std::string first = read(pdf);
    EXPECT_NE(first.find(c.pdfTime), std::string::npos);
    // Written again a second later: the same bytes.
    const std::string firstXlsx = read(xlsx);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(report.ExportToExcel(xlsx), 1);
    report.PrintReport(0, 0, pdf);
    EXPECT_TRUE(read(xlsx) == firstXlsx);
    EXPECT_TRUE(read(pdf) == first);
  }
  unsetenv("SOURCE_DATE_EPOCH");
}
