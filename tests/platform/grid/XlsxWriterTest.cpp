/*
 * Exports filled report sheets to .xlsx and checks what openpyxl reads back, first against fixed
 * expectations, then against an .xls export of the same report. The helpers dump each file to
 * JSON, which the tests query by zero-based row and column, one less than the report's own
 * numbers. The comparisons hold the two writers to the same column widths and the same formats
 * under merges. A last case exports into a folder that does not exist.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "tests/support/grid/TestSupport.h"

using namespace grid;

namespace {

using nlohmann::json;

using gridtest::CellAt;
using gridtest::Contains;

TEST(XlsxExport, ReadBackByOpenpyxl)
{
  gridtest::UseSimpleRowMeasurer();
  gridtest::TTempDir dir;
  TGridReport report;
  gridtest::FillSummaryLike(report, 25, true);
  report.MergeCells(7, 9, 8, 9);
  // Column 7, row 9 in the report is the anchor G9 of the merge, read back below as row 8, column
  // 6.
  report.SetCellText(7, 9, 0, "暂按原渠道拨付");
  std::string path = dir.File("汇总.XLSX");  // the extension in any letter case
  report.ExportToExcel(path);
  json s = gridtest::DumpXlsx(path).at("sheets").at(0);
  EXPECT_EQ(s.value("name", std::string()), "汇总表");
  EXPECT_EQ(CellAt(s, 0, 0).value("value", std::string()), "某部门2013年国库集中支付改革范围划分汇总建议表");
  json amount = CellAt(s, 8, 5);
  EXPECT_EQ(amount.value("type", std::string()), "float");
  EXPECT_DOUBLE_EQ(amount.value("value", 0.0), 1235.5);
  EXPECT_EQ(amount.value("format", std::string()), "#,##0.00");
  EXPECT_EQ(amount.value("halign", std::string()), "right");
  EXPECT_EQ(amount.value("font", std::string()), "宋体");
  json total = CellAt(s, 7, 0);
  EXPECT_TRUE(total.value("bold", false));
  EXPECT_EQ(total.value("fill", std::string()), "solid");
  EXPECT_EQ(total.value("fill_rgb", std::string()), "FFE6E6E6");
  json merges = s.value("merges", json());
  EXPECT_TRUE(Contains(merges, "G9:H9"));
  EXPECT_TRUE(Contains(merges, "A1:L1"));
  EXPECT_EQ(CellAt(s, 8, 6).value("value", std::string()), "暂按原渠道拨付");
  // The row count includes a row 0 that is not exported, so the last sheet row is the count less
  // two.
  int note2 = report.GetRowCount(0) - 2;  // zero-based
  // Borders come as left, top, right, bottom. A cell inside the merged note has no side lines, and
  // only the last column closes the right edge.
  EXPECT_EQ(CellAt(s, note2, 5).value("borders", json()), json::array({nullptr, "thin", nullptr, "thin"}));
  EXPECT_EQ(CellAt(s, note2, 11).value("borders", json()), json::array({nullptr, "thin", "thin", "thin"}));
  // One-based and inclusive, the same rows as the half-open 2 to 7 read from the .xls.
  EXPECT_EQ(s.value("print_title_rows", std::string()), "$3:$7");
  EXPECT_EQ(s.value("footer", std::string()), "共&N页第&P页");
  EXPECT_EQ(s.value("orientation", std::string()), "landscape");
  EXPECT_EQ(s.value("paper", -1), 9);
  EXPECT_TRUE(s.value("fit_to_page", false));
  EXPECT_TRUE(s.value("fit_width", json()).is_null() || s.value("fit_width", -1) == 1);  // 1 is the default
  // 165 / 7 is 23.57, while 170 / 7 is 24.29; the tolerance of 0.8 admits that difference of 0.71.
  EXPECT_NEAR(s.at("widths").value("E", 0.0), (170 - 5) / 7.0, 0.8);                     // the writer adds its padding
  EXPECT_DOUBLE_EQ(s.at("heights").value("1", 0.0), 30);                                 // 40 px
}

// The column letters of a zero-based column.
std::string ColumnName(int c)
{
  std::string name;
  // Letters have no zero digit, hence the c - 1 at each step. Column 27 becomes 28, gives B,
  // leaves 1, gives A: "AB".
  for (++c; c > 0; c = (c - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
  return name;
}

TEST(XlsxExport, EveryColumnIsAsWideAsInTheXls)
{
  gridtest::UseSimpleRowMeasurer();
  gridtest::TTempDir dir;
  TGridReport report;
  gridtest::FillSummaryLike(report, 5, true);
  TSheet& sheet = report.Workbook().Sheet(0);
  // Below a character, one character, a template's widths, and the widest.
  const int widths[] = {5, 11, 12, 13, 60, 64, 68, 170, 2000};
  for (int i = 0; i < 9; ++i) sheet.SetColWidth(i + 1, widths[i]);
  report.ExportToExcel(dir.File("t.xls"));
  report.ExportToExcel(dir.File("t.xlsx"));
  json xls = gridtest::DumpXls(dir.File("t.xls")).at("sheets").at(0).at("widths");
  json xlsx = gridtest::DumpXlsx(dir.File("t.xlsx")).at("sheets").at(0).at("widths");
  // Without an entry for every column, the -1 defaults below would stand in for real widths.
  ASSERT_EQ(xls.size(), static_cast<size_t>(sheet.ColCount() - 1));
  for (int c = 0; c < sheet.ColCount() - 1; ++c) {
    SCOPED_TRACE("column " + ColumnName(c) + ", " + std::to_string(sheet.ColWidth(c + 1)) + " px");
    // The .xls holds widths in 1/256 of a character. 170 px is stored as 6217, or 24.285
    // characters, and times 7 rounds back to 170.
    double inXls = xls.value(std::to_string(c), -1) / 256.0;
    EXPECT_NEAR(inXls, xlsx.value(ColumnName(c), -1.0), 1e-9);
    // A spreadsheet program shows the column as wide as the sheet's pixels
    // (up to the widest column it allows).
    const int px = std::min(sheet.ColWidth(c + 1), 255 * 7 + 5);
    EXPECT_EQ(static_cast<int>(std::floor(inXls * 7 + 0.5)), px);
  }
}

TEST(XlsxExport, CellsUnderAMergeCarryTheAnchorsFormatAsInTheXls)
{
  gridtest::UseSimpleRowMeasurer();
  gridtest::TTempDir dir;
  TGridReport report;
  gridtest::FillSummaryLike(report, 12, true);
  // A merge over amounts of a total row: number format, bold font and shade.
  report.MergeCells(6, 8, 7, 8);
  report.ExportToExcel(dir.File("t.xls"));
  report.ExportToExcel(dir.File("t.xlsx"));
  json xls = gridtest::DumpXls(dir.File("t.xls")).at("sheets").at(0);
  json xlsx = gridtest::DumpXlsx(dir.File("t.xlsx")).at("sheets").at(0);
  int covered = 0;
  for (const json& m : xls.at("merges")) {  // half-open: rows m[0]..m[1], columns m[2]..m[3]
    json anchor = CellAt(xlsx, m[0], m[2]);
    for (int r = m[0]; r < m[1]; ++r)
      for (int c = m[2]; c < m[3]; ++c) {
        if (r == m[0] && c == m[2]) continue;
        SCOPED_TRACE("row " + std::to_string(r) + ", column " + std::to_string(c));
        json cell = CellAt(xlsx, r, c);
        // Borders are left out because they depend on where the cell lies in the merge.
        for (const char* key : {"font", "size", "bold", "format", "fill", "halign", "valign"})
          EXPECT_EQ(cell.value(key, json()), anchor.value(key, json())) << key;
        // Only keys that both dumps express alike are compared; alignment, for one, is a number
        // from xlrd and a word from openpyxl.
        json inXls = CellAt(xls, r, c);
        EXPECT_EQ(cell.value("font", json()), inXls.value("font", json()));
        EXPECT_EQ(cell.value("bold", json()), inXls.value("bold", json()));
        EXPECT_EQ(cell.value("format", json()), inXls.value("format", json()));
        ++covered;
      }
  }
  // Keeps the test from passing on an empty merge list; the title A1:L1 alone adds 11 covered
  // cells.
  EXPECT_GT(covered, 30);
  // G8 is the covered half of F8:G8. Named values are needed here, since the loop also accepts a
  // key absent from both cells.
  EXPECT_TRUE(CellAt(xlsx, 7, 6).value("bold", false));
  EXPECT_EQ(CellAt(xlsx, 7, 6).value("format", std::string()), "#,##0.00");
}

TEST(XlsxExport, UnwritablePathLeavesNoFile)
{
  gridtest::TTempDir dir;
  TGridReport report;
  EXPECT_THROW(report.ExportToExcel(dir.File("missing/x.xlsx")), EGridError);
  // The missing folder must not have been created either.
  EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
