// The core alone, as a module that never installed the painter has it.
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "platform/grid/GridReport.h"

using namespace grid;

namespace {

// Other exception types pass through and fail the test. The fallback text makes a missing error
// show up as a plain mismatch of messages.
std::string ErrorOf(const std::function<void()>& call)
{
  try {
    call();
  } catch (const EGridError& e) {
    return e.Message();
  }
  return "no error";
}

// An empty result equals no kind, so a call that fails to throw cannot pass the comparison.
std::optional<TGridErrorKind> KindOf(const std::function<void()>& call)
{
  try {
    call();
  } catch (const EGridError& e) {
    return e.Kind();
  }
  return std::nullopt;
}

TEST(CoreWithoutPainter, FittingAndPrintingAreClearErrors)
{
  // If a painter had installed its hooks in this test program, the calls below would really
  // measure and print, so the test stops here.
  ASSERT_EQ(TGridReport::RowFitHook(), nullptr);
  ASSERT_EQ(TGridReport::PrintHook(), nullptr);
  TGridReport report;
  // With three rows, row 1 is valid and reaches the missing hook, while row 5 below is refused for
  // its number.
  report.SetRowCount(3, 0);
  EXPECT_EQ(ErrorOf([&] { report.GetRowFitHeight(1); }),
            "GetRowFitHeight: no row measurer is available (the grid painter installs it)");
  EXPECT_EQ(ErrorOf([&] { report.PrintReport(0, 0); }),
            "PrintReport: no printing is available (the grid painter installs it)");
  EXPECT_EQ(ErrorOf([&] { report.PrintReport(0, 0, "out.pdf"); }),
            "PrintReport: no printing is available (the grid painter installs it)");
  EXPECT_EQ(KindOf([&] { report.GetRowFitHeight(1); }), TGridErrorKind::Unavailable);
  EXPECT_EQ(KindOf([&] { report.PrintReport(0, 0); }), TGridErrorKind::Unavailable);
  // The arguments are still checked first.
  EXPECT_EQ(KindOf([&] { report.GetRowFitHeight(5); }), TGridErrorKind::Argument);
  EXPECT_EQ(KindOf([&] { report.PrintReport(0, 0, "out.ps"); }), TGridErrorKind::Argument);
  EXPECT_NE(ErrorOf([&] { report.GetRowFitHeight(5); }).find("outside the sheet"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { report.PrintReport(0, 0, "out.ps"); }).find("not a PDF file name"), std::string::npos);
}

}  // namespace
