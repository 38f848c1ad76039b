// The table of formats: which row a file name or an option word picks.
#include "platform/grid/ExportFormats.h"

#include <gtest/gtest.h>

using namespace grid;

TEST(ExportFormats, AWorkbookIsWrittenInTheFormatItsNameEndsIn)
{
  const struct {
    const char* path;
    TExportFormat format;
  } cases[] = {
      {"a.xls", TExportFormat::Xls},
      {"a.xlsx", TExportFormat::Xlsx},
      {"A.XLSX", TExportFormat::Xlsx},
      {"a.xlsx.xls", TExportFormat::Xls},
      // Any other name gets the .xls workbook, as the export always wrote it.
      {"a.pdf", TExportFormat::Xls},
      {"a", TExportFormat::Xls},
      {"xlsx", TExportFormat::Xls},
  };
  for (const auto& c : cases) EXPECT_EQ(WorkbookFormatOf(c.path).format, c.format) << c.path;
}

TEST(ExportFormats, NamesFindTheirRowAndUnknownNamesNone)
{
  for (const TExportFormatInfo& f : kExportFormats) {
    ASSERT_NE(FormatNamed(f.extension), nullptr) << f.extension;
    EXPECT_EQ(FormatNamed(f.extension)->format, f.format);
    EXPECT_EQ(&FormatInfo(f.format), &f);
  }
  ASSERT_NE(FormatNamed("PNG"), nullptr);
  EXPECT_EQ(FormatNamed("PNG")->format, TExportFormat::Png);
  for (const char* name : {"", "doc", "xl", ".xls", "xlsxx"}) EXPECT_EQ(FormatNamed(name), nullptr) << name;
  EXPECT_EQ(SaveDialogFilter(), "Excel 97-2003 工作簿 (*.xls)|*.xls|Excel 工作簿 (*.xlsx)|*.xlsx");
}
