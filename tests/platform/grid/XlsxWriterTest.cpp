#include <QJsonArray>
#include <gtest/gtest.h>

#include "tests/support/grid/TestSupport.h"

using namespace grid;

namespace {

QJsonObject CellAt(const QJsonObject& sheet, int r, int c) {
  for (const auto& v : sheet["cells"].toArray()) {
    QJsonObject o = v.toObject();
    if (o["r"].toInt() == r && o["c"].toInt() == c) return o;
  }
  return {};
}

TEST(XlsxExport, ReadBackByOpenpyxl) {
  gridtest::EnsureGui();
  gridtest::TTempDir dir;
  TGridReport report;
  gridtest::FillSummaryLike(report, 25, true);
  report.MergeCells(7, 9, 8, 9);
  report.SetCellText(7, 9, 0, "暂按原渠道拨付");
  std::string path = dir.File("汇总.XLSX");  // the extension in any letter case
  report.ExportToExcel(path);
  QJsonObject s = gridtest::DumpXlsx(path)["sheets"].toArray()[0].toObject();
  EXPECT_EQ(s["name"].toString(), "汇总表");
  EXPECT_EQ(CellAt(s, 0, 0)["value"].toString(), "某部门2013年国库集中支付改革范围划分汇总建议表");
  QJsonObject amount = CellAt(s, 8, 5);
  EXPECT_EQ(amount["type"].toString(), "float");
  EXPECT_DOUBLE_EQ(amount["value"].toDouble(), 1235.5);
  EXPECT_EQ(amount["format"].toString(), "#,##0.00");
  EXPECT_EQ(amount["halign"].toString(), "right");
  EXPECT_EQ(amount["font"].toString(), "宋体");
  QJsonObject total = CellAt(s, 7, 0);
  EXPECT_TRUE(total["bold"].toBool());
  EXPECT_EQ(total["fill"].toString(), "solid");
  EXPECT_EQ(total["fill_rgb"].toString(), "FFE6E6E6");
  QJsonArray merges = s["merges"].toArray();
  EXPECT_TRUE(merges.contains("G9:H9"));
  EXPECT_TRUE(merges.contains("A1:L1"));
  EXPECT_EQ(CellAt(s, 8, 6)["value"].toString(), "暂按原渠道拨付");
  int note2 = report.GetRowCount(0) - 2;  // zero-based
  EXPECT_EQ(CellAt(s, note2, 5)["borders"].toArray(), (QJsonArray{QJsonValue(), "thin", QJsonValue(), "thin"}));
  EXPECT_EQ(CellAt(s, note2, 11)["borders"].toArray(), (QJsonArray{QJsonValue(), "thin", "thin", "thin"}));
  EXPECT_EQ(s["print_title_rows"].toString(), "$3:$7");
  EXPECT_EQ(s["footer"].toString(), "共&N页第&P页");
  EXPECT_EQ(s["orientation"].toString(), "landscape");
  EXPECT_EQ(s["paper"].toInt(), 9);
  EXPECT_TRUE(s["fit_to_page"].toBool());
  EXPECT_TRUE(s["fit_width"].isNull() || s["fit_width"].toInt() == 1);  // 1 is the default
  EXPECT_NEAR(s["widths"].toObject()["E"].toDouble(), (170 - 5) / 7.0, 0.8);  // the writer adds its padding
  EXPECT_DOUBLE_EQ(s["heights"].toObject()["1"].toDouble(), 30);  // 40 px
}

TEST(XlsxExport, UnwritablePathLeavesNoFile) {
  gridtest::TTempDir dir;
  TGridReport report;
  EXPECT_THROW(report.ExportToExcel(dir.File("missing/x.xlsx")), EGridError);
  EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
