/*
 * Runs the grid command-line tool as a child process through the shell and judges it by exit
 * status, printed text and the files it leaves. Each test builds its own command line, and files
 * it makes go into a temporary folder that is removed when the test ends.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/rtl/ExitStatus.h"
#include "tests/support/grid/TestSupport.h"

namespace {

std::string Tool() { return gridtest::Quote(GRID_TOOL); }

TEST(GridTool, ChecksTemplates)
{
  std::string out;
  // Run returns standard output only, so 2>&1 brings error messages into the searched text too.
  ASSERT_EQ(
      gridtest::Run(Tool() + " check " + gridtest::Quote(gridtest::TemplatePath(gridtest::kDetailTemplate)) + " 2>&1",
                    &out),
      kExitDone);
  EXPECT_NE(out.find("14 columns, last row 7 (row count 8)"), std::string::npos) << out;
  EXPECT_NE(out.find("header rows: 3-7, repeated on every page"), std::string::npos) << out;
  EXPECT_NE(out.find("merges: 22"), std::string::npos) << out;
}

TEST(GridTool, ReportsBrokenTemplatesWithFileAndLine)
{
  gridtest::TTempDir dir;
  std::string path = dir.File("bad.cll");
  // The fourth line puts a cell in column 3 of a two-column sheet, hence ":4: column 3" below.
  std::ofstream(path) << "cll-template 1\nsheet \"a\" columns 2\nrows 3\ncell 3 1 x\n";
  std::string out;
  EXPECT_EQ(gridtest::Run(Tool() + " check " + gridtest::Quote(path) + " 2>&1", &out), kExitStopped);
  EXPECT_NE(out.find(path + ":4: column 3 is out of range"), std::string::npos) << out;
  EXPECT_EQ(
      gridtest::Run(Tool() + " convert " + gridtest::Quote(path) + " " + gridtest::Quote(dir.File("o.pdf")) + " 2>&1"),
      kExitStopped);
  EXPECT_FALSE(std::filesystem::exists(dir.File("o.pdf")));
}

TEST(GridTool, BadArgumentsGiveUsage)
{
  std::string out;
  // In order: no command, no file, no output, an unsupported extension, an unknown command, one
  // file too many.
  for (const char* args : {"", " check", " convert a.cll", " convert a.cll out.doc", " print a.cll", " check a b"}) {
    EXPECT_EQ(gridtest::Run(Tool() + args + " 2>&1", &out), kExitUsage) << args;
    EXPECT_NE(out.find("usage:"), std::string::npos) << args;
  }
}

TEST(GridTool, ConvertsToEveryOutput)
{
  gridtest::TTempDir dir;
  std::string in = gridtest::Quote(gridtest::TemplatePath(gridtest::kStateDetailTemplate));
  for (const char* ext : {"pdf", "png", "xls", "xlsx"}) {
    std::string out = dir.File(std::string("t.") + ext);
    // A failed conversion ends the test here, since file_size throws on a missing file and the
    // readers below need these outputs.
    ASSERT_EQ(gridtest::Run(Tool() + " convert " + in + " " + gridtest::Quote(out)), kExitDone) << ext;
    EXPECT_GT(std::filesystem::file_size(out), 1000u) << ext;
  }
  std::string text;
  // The "-" sends the extracted text to standard output, where Run collects it.
  ASSERT_EQ(gridtest::Run("pdftotext " + gridtest::Quote(dir.File("t.pdf")) + " -", &text), 0);
  EXPECT_NE(text.find("资本性支出"), std::string::npos);
  EXPECT_NE(text.find("共1页第1页"), std::string::npos);
  nlohmann::json xls = gridtest::DumpXls(dir.File("t.xls"));
  EXPECT_FALSE(xls.empty());
  nlohmann::json xlsx = gridtest::DumpXlsx(dir.File("t.xlsx"));
  EXPECT_FALSE(xlsx.empty());
}

}  // namespace
