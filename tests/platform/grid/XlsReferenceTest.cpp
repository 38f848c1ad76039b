// The three report templates exported to .xls must match the reference files
// in reference/ byte for byte. Nothing in a written file depends on the time,
// the host or the path, so no part of it is left out of the comparison.
// scripts/regenerate-references rewrites the references and the xlrd reading
// of each beside it, for review.
#include <gtest/gtest.h>

#include "tests/support/grid/References.h"
#include "tests/support/grid/TestSupport.h"
#include "platform/grid/GridReport.h"

using namespace gridtest;

namespace {

std::string ReferencePath(const char* templateName)
{
  std::string name = templateName;
  return SourceDir() + "/tests/platform/grid/reference/" + name.substr(0, name.size() - 4) + ".xls";
}

class XlsReference : public ::testing::TestWithParam<const char*> {
protected:
  TTempDir dir;
};

TEST_P(XlsReference, ExportMatchesTheReferenceByteForByte)
{
  grid::TGridReport report;
  report.LoadTemplate(TemplatePath(GetParam()), "");
  std::string path = dir.File("out.xls");
  report.ExportToExcel(path);
  EXPECT_TRUE(MatchesReference(ReferencePath(GetParam()), path));
}

TEST_P(XlsReference, ReferenceReadsBackWithoutDefects)
{
  // DumpXls fails the test on any defect olefile or xlrd reports.
  nlohmann::json book = DumpXls(ReferencePath(GetParam()));
  ASSERT_FALSE(book.empty());
}

TEST_P(XlsReference, ReferenceReadsInApachePoiAsInXlrd)
{
  grid::TGridReport report;
  report.LoadTemplate(TemplatePath(GetParam()), "");
  ExpectPoiReadsAsXlrd(ReferencePath(GetParam()), &report.Workbook());
}

INSTANTIATE_TEST_SUITE_P(Templates, XlsReference,
                         ::testing::Values(kSummaryTemplate, kDetailTemplate, kStateDetailTemplate));

}  // namespace
