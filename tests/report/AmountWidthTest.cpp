// No amount of a filled table shows as hashes in any output: the tables laid
// out on the demo's generated data, and on amounts ten times larger, printed
// to PDF (its text layer read back) and exported to both workbooks (their
// column widths read back against the amounts' widths in the real fonts).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <regex>
#include <set>

#include "tests/support/grid/TestSupport.h"
#include "tests/support/gridpaint/PaintTestSupport.h"
#include "platform/gridpaint/FontMeasure.h"
#include "report/untDetailLayout.h"
#include "report/untSumLayout.h"
#include "tests/report/LayoutTestSupport.h"

namespace {

using namespace layouttest;

struct TAmountCell {
  int col, row;
  std::string text;
  bool total;
};

// Every amount the table shows, as the painter shows it.
std::vector<TAmountCell> Amounts(const grid::TSheet& sheet)
{
  std::vector<TAmountCell> out;
  const grid::TWorkbook& book = sheet.Book();
  for (int r = 1; r < sheet.RowCount(); ++r)
    for (int c = 1; c < sheet.ColCount(); ++c) {
      const grid::TCell& cell = sheet.Row(r).Cells[c];
      const std::string text = book.DisplayText(cell);
      if (cell.Merge < 0 && cell.Kind != grid::TCellKind::Empty && grid::ShowsAmount(cell, text))
        out.push_back({c, r, text, sheet.EffectiveFormat(c, r).Style == grid::StyleTotal});
    }
  return out;
}

// The pixels an amount needs: its width in its font and the cell's margins.
double Needs(const grid::TSheet& sheet, const TAmountCell& a)
{
  const grid::TCellFormat f = sheet.EffectiveFormat(a.col, a.row);
  return grid::SheetMetrics(sheet.Book(), f.Font, f.Style == grid::StyleTotal).Width(a.text) + 2 * grid::kPadX;
}

void ExpectEveryOutputShowsTheAmounts(TCell5* cll, const std::string& table)
{
  SCOPED_TRACE(table);
  gridtest::TTempDir dir;
  const grid::TSheet& sheet = cll->Report().Workbook().Sheet(0);
  const std::vector<TAmountCell> amounts = Amounts(sheet);
  ASSERT_GT(amounts.size(), 20u);
  // The widest total must have been wider than its column in the template.
  const TAmountCell* widest = &amounts[0];
  for (const TAmountCell& a : amounts)
    if (a.total && Needs(sheet, a) > Needs(sheet, *widest)) widest = &a;
  ASSERT_TRUE(widest->total);

  // The PDF: every total's amount in its text layer, no run of hashes, and
  // no word past the page's right edge.
  const std::string pdf = dir.File("t.pdf");
  cll->Report().PrintReport(0, 0, pdf);
  std::string text, boxes;
  ASSERT_EQ(gridtest::Run("pdftotext -layout " + gridtest::Quote(pdf) + " -", &text), 0);
  EXPECT_EQ(text.find("##"), std::string::npos);
  std::set<std::string> words;
  const std::regex word("[^ \n\f]+"), xMax("xMax=\"([0-9.]+)\"");
  for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it) words.insert(it->str());
  for (const TAmountCell& a : amounts) {
    if (a.total) {
      EXPECT_TRUE(words.count(a.text)) << a.text << " at (" << a.col << "," << a.row << ")";
    }
  }
  ASSERT_EQ(gridtest::Run("pdftotext -bbox " + gridtest::Quote(pdf) + " -", &boxes), 0);
  std::smatch page;
  ASSERT_TRUE(std::regex_search(boxes, page, std::regex("<page width=\"([0-9.]+)\"")));
  const double pageWidth = std::stod(page[1]);
  double right = 0;
  for (std::sregex_iterator it(boxes.begin(), boxes.end(), xMax), end; it != end; ++it)
    right = std::max(right, std::stod((*it)[1]));
  EXPECT_LT(right, pageWidth - 30) << "the table runs into the right margin";

  // The workbooks: each amount's column as wide as the amount needs.
  cll->ExportToExcel(dir.File("t.xls"));
  cll->ExportToExcel(dir.File("t.xlsx"));
  const QJsonObject xls = gridtest::QtDumpXls(dir.File("t.xls"))["sheets"].toArray().at(0).toObject();
  const nlohmann::json xlsx = gridtest::DumpXlsx(dir.File("t.xlsx")).at("sheets").at(0).at("widths");
  for (const TAmountCell& a : amounts) {
    const double need = Needs(sheet, a);
    const double xlsPx = xls["widths"].toObject()[QString::number(a.col - 1)].toDouble() / 256 * 7;
    const std::string letter(1, static_cast<char>('A' + a.col - 1));
    const double xlsxPx = xlsx.value(letter, 0.0) * 7;
    if (xlsPx + 0.5 < need || xlsxPx + 0.5 < need) {
      ADD_FAILURE() << a.text << " at (" << a.col << "," << a.row << ") needs " << need << " px; .xls " << xlsPx
                    << ", .xlsx " << xlsxPx;
      break;
    }
  }
}

TEST(LayoutAmounts, NoAmountShowsAsHashesOnTheDemoDataNorOnTenTimesLarger)
{
  TReportDb db(TSchemaEngine::SQLite, false);
  ASSERT_TRUE(db.FillWithDemoData(20000, 1));  // the demo's data
  auto ctx = db.SignIn("101001");
  ctx->SysParams()->Params()->Add("11=" + TemplateFolder());
  TReportState st{"0", "101", "", "汇总表", "明细表", ""};
  for (int scale : {1, 10}) {
    SCOPED_TRACE("amounts x" + std::to_string(scale));
    if (scale > 1) DefConnection()->ExecuteSQL("update busibudgetadj set BudgMoney = BudgMoney * 10");
    {
      TLayoutControl cll;
      LayoutSummary(cll.get(), true, st, {});
      ExpectEveryOutputShowsTheAmounts(cll.get(), "summary");
    }
    for (const char* mid : {"11", "31"}) {
      TLayoutControl cll;
      // Amounts as numbers, and as the texts the other amount mode writes.
      LayoutDetail(cll.get(), mid, scale == 1, st, {});
      ExpectEveryOutputShowsTheAmounts(cll.get(), std::string("detail ") + mid);
    }
  }
}

}  // namespace
