// The painter's outputs go through the core's safe file as the workbooks do:
// a fault at any of its calls leaves the old target and no temporary.
#include <gtest/gtest.h>

#include "tests/support/gridpaint/PaintTestSupport.h"
#include "platform/gridpaint/SheetOutputs.h"

using namespace grid;

namespace {

TEST(SafeFile, EveryFailingCallOfThePdfAndPngWritersLeavesTheOldTarget)
{
  gridtest::EnsureGui();
  TGridReport report;
  gridtest::FillSummaryLike(report, 30, true);
  {
    SCOPED_TRACE("pdf");
    gridtest::ExpectEveryFailingCallKeepsTheTarget(
        [&](const std::string& p) { RenderPdf(report.Workbook().Sheet(0), p); }, "t.pdf");
  }
  {
    SCOPED_TRACE("png");
    gridtest::ExpectEveryFailingCallKeepsTheTarget(
        [&](const std::string& p) { RenderPng(report.Workbook().Sheet(0), p); }, "t.png");
  }
}

}  // namespace
