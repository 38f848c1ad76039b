// The three report templates exported to .xls must match the reference files
// in reference/ byte for byte. Nothing in a written file depends on the time,
// the host or the path, so no part of it is left out of the comparison.
// scripts/regenerate-references rewrites the references and the xlrd reading
// of each beside it, for review.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "BiffTestSupport.h"
#include "tests/support/grid/TestSupport.h"
#include "platform/grid/GridReport.h"

using namespace gridtest;

namespace {

std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ReferencePath(const char* templateName)
{
  std::string name = templateName;
  return SourceDir() + "/tests/platform/grid/reference/" + name.substr(0, name.size() - 4) + ".xls";
}

// Where two workbooks first differ, as a reader of the format would say it:
// the record of the reference's Workbook stream that holds the offset.
std::string FirstDifference(const std::string& want, const std::string& got)
{
  size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  std::ostringstream s;
  s << "sizes " << want.size() << " and " << got.size() << ", first difference at byte " << at;
  if (at >= 512 && want.size() > 512) {
    size_t inStream = at - 512;
    for (const Rec& r : Records(want.substr(512))) {
      if (inStream < r.Pos || inStream >= r.Pos + 4 + r.Data.size()) continue;
      s << ", in record 0x" << std::hex << r.Id << std::dec << " at stream offset " << r.Pos;
      break;
    }
  }
  return s.str();
}

class XlsReference : public ::testing::TestWithParam<const char*> {
protected:
  TTempDir dir;
};

TEST_P(XlsReference, ExportMatchesTheReferenceByteForByte)
{
  std::string reference = ReferencePath(GetParam());
  std::string want = ReadFile(reference);
  ASSERT_FALSE(want.empty()) << reference << " is missing: run scripts/regenerate-references";
  grid::TGridReport report;
  report.LoadTemplate(TemplatePath(GetParam()), "");
  std::string path = dir.File("out.xls");
  report.ExportToExcel(path);
  std::string got = ReadFile(path);
  EXPECT_TRUE(want == got)
      << GetParam() << ": " << FirstDifference(want, got)
      << "; if the change is meant, run scripts/regenerate-references and review the .xls.txt diff";
}

TEST_P(XlsReference, ReferenceReadsBackWithoutDefects)
{
  // DumpXls fails the test on any defect olefile or xlrd reports.
  nlohmann::json book = DumpXls(ReferencePath(GetParam()));
  ASSERT_FALSE(book.empty());
}

INSTANTIATE_TEST_SUITE_P(Templates, XlsReference,
                         ::testing::Values(kSummaryTemplate, kDetailTemplate, kStateDetailTemplate));

}  // namespace
