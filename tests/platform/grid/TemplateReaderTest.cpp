/*
 * Checks how template text becomes a workbook, in two parts. Small texts held in memory come
 * first: a table of broken ones, each expected to fail on a given line, then one long text whose
 * values are read back from the sheet. After that the three report templates are read from their
 * files and compared with what the code that fills them relies on. Errors have to be EGridError of
 * kind Template, with a message that starts with the file name.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/grid/TestSupport.h"
#include "platform/grid/TemplateReader.h"

using namespace grid;

namespace {

const std::string kHead = "cll-template 1\nsheet \"表\" columns 4\nrows 3\n";

// Line counts from 1 and is where the error must be reported. Fragment is any part of the message,
// so the rest of the wording can change freely.
struct BrokenCase {
  std::string Text;
  int Line;
  const char* Fragment;
};

TEST(TemplateReader, ErrorsNameFileLineAndWhat)
{
  const BrokenCase cases[] = {
      {"", 1, "empty template"},
      {"# only a comment\n", 1, "empty template"},
      {"cll-template 2\n", 1, "version"},
      {"sheet \"a\" columns 3\n", 1, "first line"},
      {"cll-template 1\nrows 3\n", 2, "before any 'sheet'"},
      {"cll-template 1\nend\n", 2, "no sheet"},
      {"cll-template 1\nsheet \"a\" columns 3\nwidths 10\nend\n", 4, "has no 'rows'"},
      {kHead, 3, "without its 'end' line"},
      {kHead + "end\n# a comment may follow\n\nrows 4\n", 7, "may follow 'end'"},
      {kHead + "end now\n", 4, "expected: end"},
      {kHead + "bogus 1 2\n", 4, "unknown statement 'bogus'"},
      {kHead + "cell 5 1 x\n", 4, "column 5 is out of range"},
      {kHead + "cell 1 4 x\n", 4, "row 4 is out of range"},
      {kHead + "cell 1 1 nothing \"a\"\n", 4, "unknown format 'nothing'"},
      {kHead + "merge 1 1 2 2\nmerge 2 2 3 3\n", 5, "overlaps"},
      {kHead + "merge 1 1 1 1\n", 4, "more than one cell"},
      {kHead + "merge 2 1 1 1\n", 4, "reversed"},
      {kHead + "font f \"宋体\" 10\nformat a font=f\nformat b font=g\n", 6, "unknown font 'g'"},
      {kHead + "font f \"宋体\" 10\nfont f \"宋体\" 12\n", 5, "defined twice"},
      {kHead + "font f \"宋体\" 100\n", 4, "out of range"},
      {kHead + "format a align=3\n", 4, "not a valid code"},
      {kHead + "format a numfmt=\"0.0.0\"\n", 4, "two decimal points"},
      {kHead + "format a border=x\n", 4, "sides are"},
      {kHead + "format a colour=red\n", 4, "unknown format key"},
      {kHead + "format a\ncell 1 1 a \"unclosed\n", 5, "not closed"},
      {kHead + "format a\ncell 1 1 a \"\xff\"\n", 5, "UTF-8"},
      {kHead + "format a\ncell 1 1 a 12x\n", 5, "not a number"},
      {kHead + "widths 10 10 10 10 10\n", 4, "more widths than columns"},
      {kHead + "width 1 -5\n", 4, "out of range"},
      {kHead + "header-rows 3 2\n", 4, "reversed"},
      {kHead + "header-rows 1 2 often\n", 4, "repeat"},
      {kHead + "page A5 landscape\n", 4, "unknown paper"},
      {kHead + "page A4 sideways\n", 4, "unknown orientation"},
      {kHead + "footer a b c\n", 4, "quoted"},
      {kHead + "rows 5\n", 4, "given twice"},
      {"cll-template 1\nsheet \"a\" columns 300\n", 2, "out of range"},
      {"cll-template 1\nsheet \"a/b\" columns 3\n", 2, "refuse"},
      {"cll-template 1\nsheet \"a\" columns 3\nrows 2\nsheet \"a\" columns 3\n", 4, "defined twice"},
  };
  for (const BrokenCase& c : cases) {
    try {
      ReadTemplate(c.Text, "t.cll");
      ADD_FAILURE() << "accepted: " << c.Text;
    } catch (const EGridError& e) {
      EXPECT_EQ(e.Kind(), TGridErrorKind::Template);
      std::string prefix = "t.cll:" + std::to_string(c.Line) + ": ";
      // Compares the start of the message, including the colon after the number, so a 4 cannot
      // pass for a 40.
      EXPECT_EQ(e.Message().substr(0, prefix.size()), prefix) << e.Message();
      EXPECT_NE(e.Message().find(c.Fragment), std::string::npos) << e.Message();
    }
  }
}

TEST(TemplateReader, ReadsEveryStatement)
{
  // The byte order mark is a literal of its own because a hex escape takes in all hex digits that
  // follow, and the c of cll is one. The text also mixes both line endings, comments and a space
  // after numfmt=, which must not change the result.
  const std::string text =
      "\xEF\xBB\xBF"
      "cll-template 1\r\n"
      "# a comment line\r\n"
      "sheet \"表\" columns 3   # trailing comment\r\n"
      "default-row-height 20\n"
      "rows 4\n"
      "widths 50 60\n"
      "width 3 70\n"
      "height 1 30\n"
      "font t \"宋体\" 12 bold\n"
      "format title font=t align=36 border=lb numfmt= \"0.0\" wrap=no style=2\n"
      "format copy from=title align=33\n"
      "cell 1 1 title \"标题 \\\"引\\\"\"\n"
      "cell 2 2 copy -12.5\n"
      "fill 1 3 3 4 copy\n"
      "merge 1 1 3 1\n"
      "new-row 1 3 title\n"
      "header-rows 2 3 repeat\n"
      "keep-rows 3 4\n"
      "page A3 portrait\n"
      "margins 10 11 12 13.5\n"
      "footer \"左\" \"共&S页第&P页\" \"\"\n"
      "end\n"
      "# comments and blank lines may follow\n\n";
  auto book = ReadTemplate(text, "t.cll");
  const TSheet& s = book->Sheet(0);
  EXPECT_EQ(s.Name(), "表");
  // Counts include the unused index 0: 3 columns give 4 and 4 rows give 5.
  EXPECT_EQ(s.ColCount(), 4);
  EXPECT_EQ(s.RowCount(), 5);
  EXPECT_EQ(s.DefaultRowHeight(), 20);
  EXPECT_EQ(s.RowHeight(1), 30);
  // Row 2 has no height statement and falls back to the default of 20; row 1 was set to 30.
  EXPECT_EQ(s.RowHeight(2), 20);
  // The widths statement fills columns from the first, here 50 and 60; column 3 gets its 70 from
  // the width statement.
  EXPECT_EQ(s.ColWidth(1), 50);
  EXPECT_EQ(s.ColWidth(3), 70);
  const TCell& title = s.Row(1).Cells[1];
  EXPECT_EQ(title.Text, "标题 \"引\"");
  TCellFormat f = book->Format(title.Format);
  EXPECT_EQ(f.Align, 36);
  EXPECT_EQ(f.Style, StyleTotal);
  EXPECT_FALSE(f.Wrap);
  // border=lb asks for left and bottom only, so the top must stay without a line.
  EXPECT_EQ(f.Border[SideLeft], LineThin);
  EXPECT_EQ(f.Border[SideBottom], LineThin);
  EXPECT_EQ(f.Border[SideTop], LineNone);
  EXPECT_EQ(book->NumFormats()[f.NumFmt], "0.0");
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(book->Font(f.Font), (TFontSpec{"宋体", 12, true, false}));
  TCellFormat copy = book->Format(s.Row(2).Cells[2].Format);
  // from=title takes over the whole format and align=33 then replaces one value, so the font is
  // still the title's.
  EXPECT_EQ(copy.Align, 33);
  EXPECT_EQ(copy.Font, f.Font);
  EXPECT_EQ(s.Row(2).Cells[2].Number, -12.5);
  // The fill runs from column 1, row 3 to column 3, row 4, and this is its far corner. Comparing
  // the format numbers shows that both cells use the same stored format.
  EXPECT_EQ(s.Row(4).Cells[3].Format, s.Row(2).Cells[2].Format);
  EXPECT_EQ(s.LiveMergeCount(), 1);
  // The new-row statement names columns 1 to 3; column 2 shows that those in between are covered
  // too.
  EXPECT_EQ(s.NewRowFormat(2), title.Format);
  EXPECT_TRUE(s.RepeatHeader());
  EXPECT_EQ(s.HeaderFirst(), 2);
  EXPECT_EQ(s.KeepFirst(), 3);
  EXPECT_EQ(s.Page().Paper, "A3");
  EXPECT_EQ(s.Page().Orientation, TOrientation::Portrait);
  EXPECT_EQ(s.Page().MarginBottomMm, 13.5);
  EXPECT_EQ(s.Page().Footer[0], "左");
  EXPECT_EQ(s.Page().Footer[1], "共&S页第&P页");
}

// What the report code expects of one template. TitleCells holds pairs of column and row, in that
// order.
struct TemplateCase {
  const char* Name;
  int Columns;
  std::vector<std::pair<int, int>> TitleCells;
  int SubjectColumn;  // where 类, 款, 项 head their columns
};

class ReportTemplates : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(ReportTemplates, MeetWhatTheLayoutsNeed)
{
  const TemplateCase& tc = GetParam();
  TGridReport report;
  report.LoadTemplate(gridtest::TemplatePath(tc.Name), "");
  const TWorkbook& book = report.Workbook();
  const TSheet& s = book.Sheet(0);
  EXPECT_EQ(s.ColCount() - 1, tc.Columns);
  // Rows 1 to 7 are the heading in all the templates, so data starts in row 8.
  EXPECT_EQ(report.GetRowCount(0), 8);
  // The layouts write into these cells: each must be a cell of its own or
  // the first cell of a merge.
  for (auto [c, r] : tc.TitleCells) {
    const TCell* cell = s.FindCell(c, r);
    ASSERT_NE(cell, nullptr);
    // A negative Merge means that the cell is in no merge. For a cell in one, MergeAt answers only
    // if it is the first; text written to a covered cell would not be seen.
    EXPECT_TRUE(cell->Merge < 0 || s.MergeAt(c, r)) << c << "," << r;
  }
  EXPECT_EQ(s.Row(5).Cells[tc.SubjectColumn].Text, "类");
  EXPECT_EQ(s.Row(5).Cells[tc.SubjectColumn + 1].Text, "款");
  EXPECT_EQ(s.Row(5).Cells[tc.SubjectColumn + 2].Text, "项");
  // Every column has a heading in rows 3 to 6, and the heading area is ruled.
  for (int c = 1; c <= tc.Columns; ++c) {
    bool headed = false;
    for (int r = 3; r <= 6; ++r) {
      // MergeOf also finds the merge for a covered cell, and the text is then taken from the first
      // cell. A heading merged over columns 2 to 4 would so count for column 3 as well.
      const TMerge* m = s.MergeOf(c, r);
      const TCell& shown = m ? s.Row(m->Row1).Cells[m->Col1] : s.Row(r).Cells[c];
      headed |= !shown.Text.empty();
    }
    EXPECT_TRUE(headed) << "column " << c;
    for (int r = 3; r <= 7; ++r) {
      TCellFormat f = s.EffectiveFormat(c, r);
      const TMerge* m = s.MergeOf(c, r);
      // Inside a merge only the outer edges are drawn, so the left line is asked of its first
      // column and the bottom line of its last row.
      if (!m || c == m->Col1) {
        EXPECT_EQ(f.Border[SideLeft], LineThin) << c << "," << r;
      }
      if (!m || r == m->Row2) {
        EXPECT_EQ(f.Border[SideBottom], LineThin) << c << "," << r;
      }
    }
    // Appended rows take their lines from this format, so a gap here would show in every data row.
    TCellFormat nf = book.Format(s.NewRowFormat(c));
    for (int side = 0; side < 4; ++side) EXPECT_EQ(nf.Border[side], LineThin) << "new-row column " << c;
  }
  for (const TFontSpec& f : book.Fonts()) {
    // Compared by address, since a template may define a font with the same values as the default.
    if (&f == &book.Fonts()[0]) continue;  // the workbook's default
    EXPECT_EQ(f.Family, "宋体");
    EXPECT_GE(f.SizePt, 9);
    EXPECT_LE(f.SizePt, 12);
  }
  EXPECT_EQ(s.Page().Paper, "A4");
  EXPECT_EQ(s.Page().Orientation, TOrientation::Landscape);
  EXPECT_TRUE(s.RepeatHeader());
  EXPECT_EQ(s.HeaderFirst(), 3);
  EXPECT_EQ(s.HeaderLast(), 7);
  // The columns fit the landscape page without shrinking the print.
  double printable = (297 - s.Page().MarginLeftMm - s.Page().MarginRightMm) / 25.4 * 96;
  // The printable width is the 297 mm of landscape A4 less both side margins, at 96 units to the
  // inch. With margins of 10 mm each it would be 277 / 25.4 * 96, about 1046.
  int width = 0;
  for (int c = 1; c < s.ColCount(); ++c) width += s.ColWidth(c);
  EXPECT_LE(width, printable);
}

TEST_P(ReportTemplates, CutShortAtAnyLineIsRefusedNamingTheFile)
{
  const std::string path = gridtest::TemplatePath(GetParam().Name);
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(text.empty());
  // Cuts after each line break except one that ends the text, so the complete file is not among
  // the tries. Each piece consists of whole lines, which means that the reader must notice the
  // missing rest and not just a broken line.
  for (size_t end = text.find('\n'); end + 1 < text.size(); end = text.find('\n', end + 1)) {
    try {
      ReadTemplate(std::string_view(text).substr(0, end + 1), path);
      ADD_FAILURE() << "accepted when cut after byte " << end + 1;
    } catch (const EGridError& e) {
      EXPECT_EQ(e.Kind(), TGridErrorKind::Template);
      // rfind with position 0 looks only at the start, so this asks whether the message begins
      // with the path.
      EXPECT_EQ(e.Message().rfind(path + ":", 0), 0u) << e.Message();
    }
  }
}

// Both tests above run once for each of these templates. A row gives the name, the number of
// columns, the title cells and the column of 类, so a change to a template's layout has to be made
// here too.
INSTANTIATE_TEST_SUITE_P(
    Grid, ReportTemplates,
    ::testing::Values(TemplateCase{gridtest::kSummaryTemplate, 12, {{1, 1}, {6, 2}, {1, 2}, {2, 3}}, 2},
                      TemplateCase{gridtest::kDetailTemplate, 14, {{1, 1}, {4, 2}, {4, 3}}, 4},
                      TemplateCase{gridtest::kStateDetailTemplate, 16, {{1, 1}, {4, 2}, {4, 3}}, 4}));

}  // namespace
