/*
 * Tests page splitting, border joining, text drawing and the PDF and PNG outputs, from plain
 * numbers up to real files. The pagination and border tests work on a small sheet or literal lines
 * and need no GUI; those that measure or draw text call gridtest::EnsureGui first. The file tests
 * write a report into a temporary directory and read it back by other means: pdftotext and
 * pdftoppm for the PDF, QImage for the PNG and DumpXls for the workbook, so the two PDF tools must
 * be installed.
 */
#include <cmath>
#include <fstream>
#include <functional>

#include <QGlyphRun>
#include <QPainter>
#include <QImage>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "tests/support/gridpaint/PaintTestSupport.h"
#include "platform/grid/TemplateReader.h"
#include "platform/gridpaint/BorderRuns.h"
#include "platform/gridpaint/FontMeasure.h"
#include "platform/gridpaint/Pagination.h"
#include "platform/gridpaint/SheetOutputs.h"
#include "platform/gridpaint/TextLayouts.h"
#include "platform/rtl/FormatFloat.h"

using namespace grid;

namespace {

// A small sheet: 4 columns, rows 1..n of 20 px, header rows 2-3.
std::unique_ptr<TWorkbook> SmallSheet(int lastRow)
{
  // Four columns of 50 px make the sheet 200 px wide, and 200 px of page height hold ten rows. The
  // number written here is that of the last row, while SetRowCount also counts row 0.
  std::string text = "cll-template 1\nsheet \"s\" columns 4\ndefault-row-height 20\nrows " + std::to_string(lastRow) +
                     "\nwidths 50 50 50 50\nheader-rows 2 3 repeat\nend\n";
  return ReadTemplate(text, "small.cll");
}

std::vector<std::pair<int, int>> Ranges(const TPagination& p)
{
  std::vector<std::pair<int, int>> out;
  for (const TPrintPage& page : p.Pages) out.emplace_back(page.First, page.Last);
  return out;
}

TEST(Paginate, RepeatsHeaderRowsAndFillsPages)
{
  auto book = SmallSheet(30);
  TSheet& s = book->Sheet(0);
  // 200 px pages: 10 rows on the first, then the two header rows and 8 rows.
  TPagination p = Paginate(s, 1000, 200);
  EXPECT_EQ(p.Scale, 1);
  // The two repeated header rows take 40 of the 200 px, which leaves 160 px or 8 body rows a page:
  // 11-18, 19-26, then the 4 that remain.
  EXPECT_EQ(Ranges(p), (std::vector<std::pair<int, int>>{{1, 10}, {11, 18}, {19, 26}, {27, 30}}));
  EXPECT_FALSE(p.Pages[0].Header);
  EXPECT_TRUE(p.Pages[1].Header);
  s.SetRepeatHeader(false);
  EXPECT_EQ(Ranges(Paginate(s, 1000, 200)), (std::vector<std::pair<int, int>>{{1, 10}, {11, 20}, {21, 30}}));
  // Exactly full pages give no empty page at the end.
  s.SetRowCount(21);
  EXPECT_EQ(Ranges(Paginate(s, 1000, 200)), (std::vector<std::pair<int, int>>{{1, 10}, {11, 20}}));
}

TEST(Paginate, KeepsMergesAndKeptRowsTogether)
{
  auto book = SmallSheet(30);
  TSheet& s = book->Sheet(0);
  // Rows 9-12 become one cell, which a break after row 10 would cut, so the page must end at row 8
  // already.
  s.Merge(1, 9, 1, 12);  // spans the first break (after row 10)
  TPagination p = Paginate(s, 1000, 200);
  EXPECT_EQ(p.Pages[0].Last, 8);
  EXPECT_EQ(p.Pages[1].First, 9);
  // Kept rows 27-28 go over with the row before them.
  auto book2 = SmallSheet(28);
  TSheet& k = book2->Sheet(0);
  k.SetKeepTogether(27, 28);
  // Without the kept pair, page three would be rows 19-26 and rows 27-28 would stand alone. Row 26
  // goes over with them, which leaves 19-25.
  EXPECT_EQ(Ranges(Paginate(k, 1000, 200)), (std::vector<std::pair<int, int>>{{1, 10}, {11, 18}, {19, 25}, {26, 28}}));
  // A block taller than a page still breaks rather than looping.
  k.SetKeepTogether(5, 28);
  TPagination tall = Paginate(k, 1000, 200);
  EXPECT_EQ(tall.Pages.back().Last, 28);
  for (size_t i = 1; i < tall.Pages.size(); ++i) EXPECT_EQ(tall.Pages[i].First, tall.Pages[i - 1].Last + 1);
}

TEST(Paginate, HeadingsNeverEndAPage)
{
  auto book = SmallSheet(30);
  TSheet& s = book->Sheet(0);
  TPagination p = Paginate(s, 1000, 70);  // 3 rows a page: rows 1-4 must stay together
  EXPECT_GE(p.Pages[0].Last, 3);
}

TEST(Paginate, WideSheetsShrinkToThePageWidth)
{
  auto book = SmallSheet(5);
  TPagination p = Paginate(book->Sheet(0), 100, 200);
  EXPECT_DOUBLE_EQ(p.Scale, 0.5);
}

// Each case adds cell sides one at a time. A line is horizontal or not, lies at the fixed
// coordinate At and runs from From to To; sides join only when the first two agree and their
// extents touch or overlap. In the reversed case 40-20 counts as 20-40, which touches 0-20 and
// gives 0-40.
TEST(BorderRuns, SidesThatTouchBecomeOneLine)
{
  using L = TBorderLine;
  const struct {
    const char* what;
    std::vector<L> sides;
    std::vector<L> runs;
  } cases[] = {
      {"a row's top sides", {{true, 10, 0, 50}, {true, 10, 50, 80}, {true, 10, 80, 130}}, {{true, 10, 0, 130}}},
      {"the same side of two neighbours once", {{false, 50, 0, 20}, {false, 50, 0, 20}}, {{false, 50, 0, 20}}},
      {"a gap keeps two lines", {{true, 0, 0, 50}, {true, 0, 100, 150}}, {{true, 0, 0, 50}, {true, 0, 100, 150}}},
      {"given in any order and direction", {{false, 5, 40, 20}, {false, 5, 0, 20}}, {{false, 5, 0, 40}}},
      {"overlaps", {{true, 3, 0, 30}, {true, 3, 10, 20}, {true, 3, 25, 60}}, {{true, 3, 0, 60}}},
      {"other lines stay apart, horizontal first",
       {{false, 0, 0, 20}, {true, 20, 0, 50}, {true, 0, 0, 50}, {false, 50, 0, 20}},
       {{true, 0, 0, 50}, {true, 20, 0, 50}, {false, 0, 0, 20}, {false, 50, 0, 20}}},
  };
  for (const auto& c : cases) {
    TBorderRuns runs;
    for (const L& side : c.sides) runs.Add(side.Horizontal, side.At, side.From, side.To);
    EXPECT_EQ(runs.Runs(), c.runs) << c.what;
  }
}

// A text drawn from its kept layout lands on the very pixels drawText gives
// it, in every alignment; the first time, and for a text that does not fit,
// the cache leaves the drawing to drawText.
TEST(TextLayouts, DrawLikeDrawText)
{
  gridtest::EnsureGui();
  // The fractions put the box between pixels, so a kept layout that rounds its position
  // differently from drawText fails the comparison.
  const QRectF box(10.5, 7.25, 150, 24);
  auto draw = [&](const std::function<void(QPainter&)>& paint) {
    QImage image(180, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(SheetFont(TFontSpec{"宋体", 10, false, false}, false));
    paint(painter);
    return image;
  };
  const int horizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
  const int vertical[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
  for (const QString& text : {QStringLiteral("*某某单位3"), QStringLiteral("1,234.50")}) {
    for (int h : horizontal) {
      for (int v : vertical) {
        const int flags = h | v | (h == Qt::AlignLeft ? int(Qt::TextWordWrap) : 0);
        SCOPED_TRACE(text.toStdString() + " flags " + std::to_string(flags));
        // A new cache for each combination makes the first DrawLine a miss, and the second finds
        // the layout it kept. The two flags start at the opposite of what is expected, so a call
        // that never came would fail.
        TTextLayouts layouts;
        QImage expected = draw([&](QPainter& p) { p.drawText(box, flags, text); });
        bool first = true, again = false;
        draw([&](QPainter& p) { first = layouts.DrawLine(p, box, flags, text); });
        QImage kept = draw([&](QPainter& p) { again = layouts.DrawLine(p, box, flags, text); });
        EXPECT_FALSE(first);
        ASSERT_TRUE(again);
        EXPECT_EQ(kept, expected);
        // The layout is already kept by now, yet 20 px are too narrow for the text, so DrawLine
        // must still decline.
        draw([&](QPainter& p) { EXPECT_FALSE(layouts.DrawLine(p, QRectF(0, 0, 20, 24), flags, text)) << "cut off"; });
      }
    }
  }
}

TEST(Painter, ChineseTextUsesARealCjkFont)
{
  gridtest::EnsureGui();
  QFont font = SheetFont(TFontSpec{"宋体", 10, false, false}, false);
  // glyphRuns gives nothing until a line has been laid out. The text mixes Chinese with digits,
  // and a fallback to another font would appear as a run of its own.
  QTextLayout layout(QStringLiteral("国库集中支付改革范围划分汇总建议表 1,234.50"), font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QList<QGlyphRun> runs = layout.glyphRuns();
  ASSERT_FALSE(runs.isEmpty());
  for (const QGlyphRun& run : runs) {
    EXPECT_TRUE(run.rawFont().familyName().contains("WenQuanYi") ||
                run.rawFont().familyName() == QStringLiteral("宋体"))
        << run.rawFont().familyName().toStdString();
    // Glyph 0 is what a font shows for a character it lacks; the family check alone would not
    // notice it.
    for (quint32 g : run.glyphIndexes())
      EXPECT_NE(g, 0u) << "missing glyph in " << run.rawFont().familyName().toStdString();
  }
}

TEST(Painter, PdfPagesCarryTextHeadersAndPageNumbers)
{
  gridtest::EnsureGui();
  gridtest::TTempDir dir;
  TGridReport report;
  gridtest::FillSummaryLike(report, 60, false);
  std::string path = dir.File("打印.pdf");
  report.PrintReport(0, 0, path);
  std::string text;
  ASSERT_EQ(gridtest::Run("pdftotext -layout " + gridtest::Quote(path) + " -", &text), 0);
  std::vector<std::string> pages;
  size_t start = 0, ff;
  // pdftotext ends every page with a form feed, the last one too, so each piece up to a form feed
  // is one page.
  while ((ff = text.find('\f', start)) != std::string::npos) {
    pages.push_back(text.substr(start, ff - start));
    start = ff + 1;
  }
  ASSERT_GE(pages.size(), 2u);
  const std::string n = std::to_string(pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_NE(pages[i].find("共" + n + "页第" + std::to_string(i + 1) + "页"), std::string::npos) << "page " << i + 1;
    EXPECT_NE(pages[i].find("科目名称"), std::string::npos) << "header rows missing on page " << i + 1;
  }
  EXPECT_NE(pages[0].find("国库集中支付改革范围划分汇总建议表"), std::string::npos);
  EXPECT_EQ(pages[1].find("国库集中支付改革范围划分汇总建议表"), std::string::npos);  // the title does not repeat
  EXPECT_NE(text.find("1,234.50"), std::string::npos);
  // Both note rows on the last page.
  EXPECT_NE(pages.back().find("1、填报时，按照项级科目汇总。"), std::string::npos);
  EXPECT_NE(pages.back().find("2、公共财政预算"), std::string::npos);
  // The page picture has ink: lines and glyphs, not an empty page.
  ASSERT_EQ(
      gridtest::Run("pdftoppm -png -r 40 -f 1 -l 1 " + gridtest::Quote(path) + " " + gridtest::Quote(dir.File("p"))),
      0);
  QImage page(QString::fromStdString(dir.File("p-1.png")));
  // pdftoppm pads the page number to the width of the highest one: p-1.png for up to 9 pages,
  // p-01.png from 10 on.
  if (page.isNull()) page = QImage(QString::fromStdString(dir.File("p-01.png")));
  ASSERT_FALSE(page.isNull());
  EXPECT_GT(page.width(), page.height());  // landscape
  int dark = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 128;
  EXPECT_GT(dark, 500);
}

// Amounts too wide for their column, as numbers and as formatted texts,
// beside ones that fit and a long code that is no amount, on one row of the
// summary template printed to PDF.
TEST(Painter, AmountsWiderThanTheirColumnShowHashes)
{
  gridtest::EnsureGui();
  gridtest::TTempDir dir;
  TGridReport report;
  report.LoadTemplate(gridtest::TemplatePath(gridtest::kSummaryTemplate), "");
  report.SetRowCount(report.GetRowCount(0) + 1, 0);
  const int row = report.GetRowCount(0) - 1;
  report.SetCellText(1, row, 0, "超宽金额");
  report.SetCellText(2, row, 0, "2010101010101");  // a code: cut off, never hashes
  const struct {
    int col;
    bool number;
    double value;
    bool hashes;
  } cases[] = {
      {6, true, -1e300, true}, {7, false, -1e300, true},    {8, true, 1e300, true},
      {9, true, -12.5, false}, {10, false, -1234.5, false},
  };
  for (const auto& c : cases) {
    if (c.number) report.SetCellNumber(c.col, row, 0, c.value);
    else report.SetCellText(c.col, row, 0, FormatFloat("#,###0.00", c.value));
  }
  const TSheet& sheet = report.Workbook().Sheet(0);
  EXPECT_EQ(report.GetRowFitHeight(row), sheet.DefaultRowHeight()) << "an amount that does not fit wraps";

  const std::string pdf = dir.File("wide.pdf");
  RenderPdf(sheet, pdf);
  std::string text;
  ASSERT_EQ(gridtest::Run("pdftotext -layout " + gridtest::Quote(pdf) + " -", &text), 0);
  const size_t at = text.find("超宽金额");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string line = text.substr(at, text.find('\n', at) - at);
  EXPECT_EQ(text.find("000,000,000"), std::string::npos) << "a cut-off amount is in the PDF: " << line;
  EXPECT_NE(line.find("2010101010101"), std::string::npos) << line;
  EXPECT_NE(line.find("-12.50"), std::string::npos) << line;
  EXPECT_NE(line.find("-1,234.50"), std::string::npos) << line;
  int runs = 0;
  // Counts unbroken stretches of #, moving on to the next other character after each hit. At the
  // end of the line find_first_not_of gives npos, and find from there gives npos too, which ends
  // the loop.
  for (size_t i = 0; (i = line.find("##", i)) != std::string::npos; i = line.find_first_not_of('#', i)) ++runs;
  EXPECT_EQ(runs, 3) << line;

  // The workbook keeps the numbers themselves.
  const std::string xls = dir.File("wide.xls");
  ASSERT_EQ(report.ExportToExcel(xls), 1);
  const nlohmann::json book = gridtest::DumpXls(xls);
  int found = 0;
  for (const nlohmann::json& cell : book.at("sheets").at(0).at("cells")) {
    // The dump counts rows and columns from 0, the report from 1, so the huge amounts stored as
    // numbers in columns 6 and 8 are 5 and 7 here. The count in found proves that both cells
    // turned up.
    if (cell.at("r").get<int>() != row - 1) continue;
    if (cell.at("c").get<int>() == 5 || cell.at("c").get<int>() == 7) {
      EXPECT_EQ(cell.at("type").get<std::string>(), "number");
      EXPECT_DOUBLE_EQ(std::abs(cell.at("value").get<double>()), 1e300);
      ++found;
    }
  }
  EXPECT_EQ(found, 2);
}

TEST(Painter, PngShowsTheSheet)
{
  gridtest::EnsureGui();
  gridtest::TTempDir dir;
  TGridReport report;
  report.LoadTemplate(gridtest::TemplatePath(gridtest::kSummaryTemplate), "");
  std::string path = dir.File("s.png");
  RenderPng(report.Workbook().Sheet(0), path);
  QImage image(QString::fromStdString(path));
  ASSERT_FALSE(image.isNull());
  QSizeF size = SheetSize(report.Workbook().Sheet(0));
  // One pixel more than the width rounded up, so that x = width, where a line on the right edge
  // falls, is still on the image.
  EXPECT_EQ(image.width(), static_cast<int>(std::ceil(size.width())) + 1);
  // The heading area's left border is a line on the image: the column of
  // pixels at x = 0 is dark from row 3 down.
  int top = 40 + 24;  // rows 1 and 2
  EXPECT_LT(qGray(image.pixel(0, top + 10)), 100);
  EXPECT_GT(qGray(image.pixel(0, 10)), 200);  // no border beside the title
}

}  // namespace
