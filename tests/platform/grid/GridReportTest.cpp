/*
 * Drives TGridReport through its public calls and reads the result back from the workbook it
 * holds. The fixture loads the summary template before each test, which leaves rows 1 to 7 filled,
 * so tests grow the sheet with SetRowCount first and then work on row 8 and below. Calls with bad
 * arguments must throw EGridError with a kind that callers can tell apart. The preview hook
 * belongs to the class and not to one report, so a test that replaces it saves the old hook and
 * puts it back at its end.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/support/grid/TestSupport.h"
#include "platform/grid/Footer.h"

using namespace grid;
using gridtest::TemplatePath;

namespace {

// GoogleTest builds a new fixture object for each test, so rows, merges and formats set in one
// test do not reach the next.
class GridReportTest : public ::testing::Test {
protected:
  void SetUp() override { report.LoadTemplate(TemplatePath(gridtest::kSummaryTemplate), ""); }
  const TSheet& Sheet() const { return report.Workbook().Sheet(0); }
  // A cell stores the index of its format, which the workbook resolves. The result is a copy, so
  // call this again after a change to see the new format.
  TCellFormat FormatAt(int c, int r) const { return report.Workbook().Format(Sheet().Row(r).Cells[c].Format); }
  TGridReport report;
};

TEST_F(GridReportTest, AppendedRowsTakeTheTemplatesNewRowFormat)
{
  // The count is one past the last row, because row 0 is not used: 8 means rows 1 to 7. Raising it
  // to 9 therefore adds row 8, the row checked below.
  EXPECT_EQ(report.GetRowCount(0), 8);
  report.SetRowCount(report.GetRowCount(0) + 1, 0);
  ASSERT_EQ(report.GetRowCount(0), 9);
  // Nothing has been set on row 8 yet, so what these two cells show can only come from the
  // template's new-row formats.
  TCellFormat amount = FormatAt(6, 8), text = FormatAt(5, 8);
  EXPECT_EQ(report.Workbook().NumFormats()[amount.NumFmt], "#,##0.00");
  EXPECT_EQ(amount.Align, 34);
  EXPECT_EQ(text.Align, 33);
  for (int side = 0; side < 4; ++side) EXPECT_EQ(amount.Border[side], LineThin);
  EXPECT_EQ(Sheet().RowHeight(8), Sheet().DefaultRowHeight());
}

TEST_F(GridReportTest, AppendingNeverMovesExistingRows)
{
  report.SetRowCount(9, 0);
  report.SetCellText(5, 8, 0, "行政运行");
  // Both addresses are taken before the appends. The row's address catches rows that are moved,
  // the text's address catches cells or text moved under a row that stays.
  const TRow* before = &Sheet().Row(8);
  const char* textBefore = Sheet().Row(8).Cells[5].Text.data();
  // One row at a time, as a report is filled: 9 + 50000 gives the count of 50009 expected below.
  for (int i = 0; i < 50000; ++i) report.SetRowCount(report.GetRowCount(0) + 1, 0);
  EXPECT_EQ(&Sheet().Row(8), before);
  EXPECT_EQ(Sheet().Row(8).Cells[5].Text.data(), textBefore);
  EXPECT_EQ(report.GetRowCount(0), 50009);
}

TEST_F(GridReportTest, CoordinatesOutsideTheSheetRaise)
{
  report.SetRowCount(9, 0);
  struct Bad {
    const char* What;
    std::function<void()> Call;
  };
  // With a count of 9 the valid rows are 1 to 8, the columns 1 to 12 and the only sheet is 0. Most
  // cases step just past one of these limits and keep the other arguments valid, so the error can
  // have only one cause. The merge starts inside the sheet and only its far corner, column 13,
  // lies outside.
  const Bad bad[] = {
      {"column 0", [&] { report.SetCellText(0, 8, 0, "x"); }},
      {"column 13", [&] { report.SetCellNumber(13, 8, 0, 1); }},
      {"row 0", [&] { report.SetCellAlignment(1, 0, 0, 32); }},
      {"row 9", [&] { report.SetCellStyle(1, 9, 0, 0); }},
      {"sheet 1", [&] { report.SetCellBorder(1, 8, 1, 0, 1); }},
      {"sheet -1", [&] { report.GetRowCount(-1); }},
      {"merge past the end", [&] { report.MergeCells(11, 8, 13, 8); }},
      {"fit row 9", [&] { report.GetRowFitHeight(9); }},
      {"height row 9", [&] { report.SetRowHeight(1, 20, 9, 0); }},
      {"keep rows 8-9", [&] { report.SetRowRangeOption(8, 9); }},
      {"row count 0", [&] { report.SetRowCount(0, 0); }},
  };
  for (const Bad& b : bad) {
    try {
      b.Call();
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << b.What << " did not raise";
    } catch (const Exception& e) {  // the platform's base class
      // Must be the fatal form: the reference cast on the next line would throw std::bad_cast for
      // another exception type.
      ASSERT_NE(dynamic_cast<const EGridError*>(&e), nullptr) << b.What;
      EXPECT_EQ(dynamic_cast<const EGridError&>(e).Kind(), TGridErrorKind::Argument) << b.What;
      EXPECT_FALSE(e.Message().empty());
    }
  }
}

TEST_F(GridReportTest, UnknownCodesRaise)
{
  report.SetRowCount(9, 0);
  // The codes are bits in two groups, 1, 2, 4 and 8, 16, 32, with at most one bit allowed from
  // each. So 3 (1+2) and 24 (8+16) are refused, 64 lies outside both groups and -1 has all bits
  // set.
  for (int code : {3, 5, 6, 7, 24, 40, 48, 56, 64, -1})
    EXPECT_EQ(gridtest::GridErrorOf([&] { report.SetCellAlignment(1, 8, 0, code); }), TGridErrorKind::Argument) << code;
  // One bit, none, or one from each group: 34 is 32+2, 9 is 8+1 and 20 is 16+4.
  for (int code : {0, 1, 2, 4, 8, 16, 32, 33, 34, 36, 9, 20})
    EXPECT_NO_THROW(report.SetCellAlignment(1, 8, 0, code)) << code;
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.SetCellStyle(1, 8, 0, 1); }), TGridErrorKind::Argument);
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.SetCellStyle(1, 8, 0, 3); }), TGridErrorKind::Argument);
  // Sides run from 0 to 3, so 4 is the first bad one; the next call has a good side and a bad line
  // code.
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.SetCellBorder(1, 8, 0, 4, 1); }), TGridErrorKind::Argument);
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.SetCellBorder(1, 8, 0, 0, 2); }), TGridErrorKind::Argument);
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.SetRowHeight(0, 20, 8, 0); }), TGridErrorKind::Argument);
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.SetRowHeight(1, -1, 8, 0); }), TGridErrorKind::Argument);
  // SetSheetOption(7, 1, 0) is accepted in another test; each of these three calls changes just
  // one of its arguments.
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.SetSheetOption(8, 1, 0); }), TGridErrorKind::Argument);
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.SetSheetOption(7, 2, 0); }), TGridErrorKind::Argument);
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.SetSheetOption(7, 1, 1); }), TGridErrorKind::Argument);
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.ShowPreview(0, 1); }), TGridErrorKind::Argument);
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.PrintReport(1, 0); }), TGridErrorKind::Argument);
  // Rows 7 and 8 both exist here, so only their reversed order can be the reason for the refusal.
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.SetRowRangeOption(8, 7); }), TGridErrorKind::Argument);
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.SetCellNumber(1, 8, 0, std::nan("")); }), TGridErrorKind::Argument);
}

TEST_F(GridReportTest, CellsHoldTextOrNumberWithFormats)
{
  report.SetRowCount(9, 0);
  report.SetCellNumber(6, 8, 0, 1234.5);
  report.SetCellAlignment(6, 8, 0, 34);
  report.SetCellStyle(6, 8, 0, 2);
  report.SetCellBorder(6, 8, 0, 1, 0);
  // A reference, not a copy: it is read again after SetCellText and must show the new kind and
  // text.
  const TCell& cell = Sheet().Row(8).Cells[6];
  EXPECT_EQ(cell.Kind, TCellKind::Number);
  // The number format comes from the template's new-row format for column 6, "#,##0.00", which
  // turns 1234.5 into 1,234.50.
  EXPECT_EQ(report.Workbook().DisplayText(cell), "1,234.50");
  TCellFormat f = FormatAt(6, 8);
  EXPECT_EQ(f.Style, StyleTotal);
  EXPECT_EQ(f.Border[SideTop], LineNone);
  EXPECT_EQ(f.Border[SideLeft], LineThin);
  report.SetCellText(6, 8, 0, "暂按原渠道拨付");
  EXPECT_EQ(cell.Kind, TCellKind::Text);
  EXPECT_EQ(report.Workbook().DisplayText(cell), "暂按原渠道拨付");
  EXPECT_EQ(FormatAt(6, 8).Style, StyleTotal);  // a new value keeps the format
}

TEST_F(GridReportTest, SameFormatsAreSharedNotCopied)
{
  report.SetRowCount(2008, 0);
  size_t before = report.Workbook().Formats().size();
  // 2000 rows of 12 columns are 24000 cells with two changes each. Even rows end with style 0 and
  // odd rows with style 2, so only a few distinct formats result; one stored per cell would go far
  // over the limit of 12 new ones.
  for (int r = 8; r < 2008; ++r)
    for (int c = 1; c <= 12; ++c) {
      report.SetCellAlignment(c, r, 0, 34);
      report.SetCellStyle(c, r, 0, r % 2 ? 2 : 0);
    }
  EXPECT_LE(report.Workbook().Formats().size(), before + 12);
}

TEST_F(GridReportTest, MergesRejectOverlapsAndAcceptTheSameRangeAgain)
{
  report.SetRowCount(10, 0);
  // Set before the merge, in the cell that the merge will cover.
  report.SetCellNumber(8, 8, 0, 5);
  report.MergeCells(7, 8, 8, 8);
  EXPECT_EQ(Sheet().Row(8).Cells[8].Kind, TCellKind::Empty);  // covered value goes, as in spreadsheets
  report.SetCellText(7, 8, 0, "暂按原渠道拨付");
  EXPECT_NO_THROW(report.MergeCells(7, 8, 8, 8));
  // The template's 22 merges and this one: repeating the range was accepted but added nothing.
  EXPECT_EQ(Sheet().LiveMergeCount(), 23);
  try {
    // Shares only the cell (8, 8) with the merge above. The message has to name the range already
    // there, not just the new one.
    report.MergeCells(8, 8, 9, 9);
    ADD_FAILURE() << "overlap accepted";
  } catch (const EGridError& e) {
    EXPECT_EQ(e.Kind(), TGridErrorKind::Argument);
    EXPECT_NE(e.Message().find("(7, 8)-(8, 8)"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.MergeCells(1, 1, 2, 1); }),
            TGridErrorKind::Argument);  // the template's title merge
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.MergeCells(3, 9, 3, 9); }), TGridErrorKind::Argument);  // one cell
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.MergeCells(4, 9, 3, 9); }), TGridErrorKind::Argument);  // reversed
  EXPECT_EQ(Sheet().LiveMergeCount(), 23);
  // The merged cell shows the text set on its first cell, over both columns.
  const TMerge* m = Sheet().MergeAt(7, 8);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Col2, 8);
  // MergeAt answers for the first cell of a merge only; a covered cell gives null.
  EXPECT_EQ(Sheet().MergeAt(8, 8), nullptr);
}

TEST_F(GridReportTest, ShrinkingDropsMergesInTheRemovedRows)
{
  report.SetRowCount(12, 0);
  report.MergeCells(1, 9, 12, 9);
  report.MergeCells(1, 10, 1, 11);
  // A count of 10 keeps rows 1 to 9, so the merge in row 9 stays and the one over rows 10 and 11
  // goes.
  report.SetRowCount(10, 0);
  EXPECT_EQ(Sheet().LiveMergeCount(), 23);  // the template's 22 and row 9's
  report.SetRowCount(12, 0);
  // Deliberately another range than before: a merge left behind from the old rows 10 and 11 would
  // overlap it and raise, while the identical range would be accepted as a repeat.
  EXPECT_NO_THROW(report.MergeCells(1, 10, 2, 11));
}

TEST_F(GridReportTest, SheetOptionsAndPageNumbering)
{
  EXPECT_TRUE(Sheet().RepeatHeader());  // the template asks for it
  report.SetSheetOption(7, 0, 0);
  EXPECT_FALSE(Sheet().RepeatHeader());
  report.SetSheetOption(7, 1, 0);
  EXPECT_TRUE(Sheet().RepeatHeader());
  // Switching the repeat off and on again must not lose the header rows.
  EXPECT_EQ(Sheet().HeaderFirst(), 3);
  EXPECT_EQ(Sheet().HeaderLast(), 7);
  // Makes row 10 the last row, so the range 9 to 10 just fits.
  report.SetRowCount(11, 0);
  report.SetRowRangeOption(9, 10);
  EXPECT_EQ(Sheet().KeepFirst(), 9);
  EXPECT_EQ(Sheet().KeepLast(), 10);
  report.SetPageNumbering("", "共&S页第&P页", "");
  EXPECT_EQ(Sheet().Page().Footer[1], "共&S页第&P页");
  // Page 2 of 7: &S becomes the number of pages and &P the page.
  EXPECT_EQ(ExpandFooter(Sheet().Page().Footer[1], 2, 7), "共7页第2页");
  // A doubled && gives one &, and a code that is not known stays in the text as written.
  EXPECT_EQ(ExpandFooter("A&&B &X", 1, 1), "A&B &X");
}

TEST_F(GridReportTest, AFailedLoadKeepsTheWorkbook)
{
  report.SetRowCount(9, 0);
  report.SetCellText(5, 8, 0, "保留");
  // The merge reaches column 3 of a two-column sheet, so reading fails only on the fourth line,
  // when a new sheet has already been started. The old workbook must survive that too.
  EXPECT_THROW(report.LoadTemplate("broken.cll", "cll-template 1\nsheet \"a\" columns 2\nrows 3\nmerge 1 1 3 1\n"),
               EGridError);
  EXPECT_EQ(report.GetRowCount(0), 9);
  EXPECT_EQ(Sheet().Row(8).Cells[5].Text, "保留");
  EXPECT_THROW(report.LoadTemplate("/nonexistent/x.cll", ""), EGridError);
  // Neither failed load may change the path that the report names as its template.
  EXPECT_EQ(report.TemplatePath(), TemplatePath(gridtest::kSummaryTemplate));
  // A new template starts from nothing of the earlier table.
  report.LoadTemplate(TemplatePath(gridtest::kSummaryTemplate), "");
  EXPECT_EQ(report.GetRowCount(0), 8);
}

// The earlier table stays readable after a failed load, but it must not go out as if it were the
// report asked for.
TEST_F(GridReportTest, AfterAFailedLoadNothingIsPreviewedPrintedOrExported)
{
  gridtest::TTempDir dir;
  const std::string missing = dir.File("no-folder/支付范围划分汇总表cll5.cll");
  EXPECT_THROW(report.LoadTemplate(missing, ""), EGridError);
  // Static, so that the hook can count without capturing anything.
  static int previews = 0;
  TPreviewHook saved = TGridReport::PreviewHook();
  TGridReport::SetPreviewHook([](TGridReport&) { ++previews; });
  struct TCase {
    const char* Op;
    const char* File;
    std::function<void(const std::string&)> Run;
  };
  const TCase cases[] = {
      {"ShowPreview", nullptr, [&](const std::string&) { report.ShowPreview(0, 0); }},
      {"PrintReport", "printed.pdf", [&](const std::string& f) { report.PrintReport(0, 0, f); }},
      {"ExportToExcel", "t.xls", [&](const std::string& f) { report.ExportToExcel(f); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Op);
    const std::string file = c.File ? dir.File(c.File) : "";
    // Gives the target some content, so that an output which opens or truncates the file before it
    // refuses is caught.
    if (c.File) std::ofstream(file) << "earlier";
    try {
      c.Run(file);
      ADD_FAILURE() << "no error";
    } catch (const EGridError& e) {
      EXPECT_EQ(e.Kind(), TGridErrorKind::NoTemplate);
      // The message must name both the call that was refused and the template that failed to load,
      // which is the cause.
      EXPECT_NE(e.Message().find(c.Op), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(missing), std::string::npos) << e.Message();
    }
    if (c.File) {
      std::ifstream in(file);
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "earlier");
    }
  }
  EXPECT_EQ(previews, 0);
  // A template that loads ends the refusal.
  report.LoadTemplate(TemplatePath(gridtest::kSummaryTemplate), "");
  report.ShowPreview(0, 0);
  // Exactly one: the refused preview did not reach the hook and this one did.
  EXPECT_EQ(previews, 1);
  TGridReport::SetPreviewHook(saved);
}

TEST_F(GridReportTest, PreviewWithoutTheWidgetLayerIsAClearError)
{
  TPreviewHook saved = TGridReport::PreviewHook();
  TGridReport::SetPreviewHook(nullptr);
  try {
    report.ShowPreview(0, 0);
    ADD_FAILURE() << "no error";
  } catch (const EGridError& e) {
    EXPECT_EQ(e.Kind(), TGridErrorKind::Unavailable);
    EXPECT_NE(e.Message().find("preview"), std::string::npos);
  }
  static int calls = 0;
  TGridReport::SetPreviewHook([](TGridReport&) { ++calls; });
  report.ShowPreview(0, 0);
  EXPECT_EQ(calls, 1);
  TGridReport::SetPreviewHook(saved);
}

TEST_F(GridReportTest, ThePrinterFileMustNameAPdfFile)
{
  gridtest::TTempDir dir;
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.PrintReport(0, 0, dir.File("out.ps")); }), TGridErrorKind::Argument);
  // The name is refused before anything is created under it.
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.ps")));
}

}  // namespace
