/*
 * Checks the text FormatFloat makes from a picture and a number, mainly through one table of
 * cases, then for values that are not finite and for pictures it must refuse.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/rtl/FormatFloat.h"
#include "platform/rtl/SysUtils.h"

namespace {

struct Case {
  const char* Picture;
  double Value;
  const char* Expected;
};

// Ties round away from zero, judged on the decimal form: 1.005 is stored slightly below the half,
// yet its 15 digits read 1.00500000000000, so two places give 1.01. A carry may open a new group,
// as 999.995 gives 1,000.00. The four places after the comma in "#,###0.00" still group by threes.
TEST(FormatFloat, PicturesAndRounding)
{
  const Case cases[] = {
      // the amounts pattern of the tables
      {"#,###0.00", 1234.5, "1,234.50"},
      {"#,###0.00", 0, "0.00"},
      {"#,###0.00", 0.5, "0.50"},
      {"#,###0.00", 100, "100.00"},
      {"#,###0.00", 1000, "1,000.00"},
      {"#,###0.00", 12345.678, "12,345.68"},
      {"#,###0.00", 1234567.891, "1,234,567.89"},
      {"#,###0.00", -1234567.891, "-1,234,567.89"},
      {"#,###0.00", 123456789012.345, "123,456,789,012.35"},
      {"#,###0.00", 1e20, "100,000,000,000,000,000,000.00"},
      // binary fractions below the half are taken at their 15-digit decimal form
      {"#,###0.00", 1.005, "1.01"},
      {"#,###0.00", 2.675, "2.68"},
      {"#,###0.00", 0.125, "0.13"},
      {"#,###0.00", -1.005, "-1.01"},
      {"#,###0.00", 999.995, "1,000.00"},
      {"#,###0.00", 0.001, "0.00"},
      // no minus sign on a value that rounds to zero
      {"#,###0.00", -0.004, "0.00"},
      {"#,###0.00", -0.005, "-0.01"},
      {"#,###0.00", -0.0, "0.00"},
      {"#,##0.00", 1234.5, "1,234.50"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0", -0.4, "0"},
      {"#,##0", 999.5, "1,000"},
      {"0.0#", 1.2, "1.2"},
      {"0.0#", 1.234, "1.23"},
      {"#.##", 0.5, ".5"},
      {"000", 7, "007"},
      {"¥#,##0.00", 5, "¥5.00"},
      {"General", 0.1, "0.1"},
      {"", 1234.5, "1234.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.Picture, c.Value), c.Expected) << c.Picture << " " << c.Value;
}

// The picture plays no part here: neither separators nor decimals appear in the result.
TEST(FormatFloat, NotFiniteValues)
{
  EXPECT_EQ(FormatFloat("#,###0.00", std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(FormatFloat("#,###0.00", -INFINITY), "-INF");
}

TEST(FormatFloat, BadPicturesRaise)
{
  // Each picture must raise by itself, and the failure text names the one that did not.
  for (const char* p : {"0.0.0", "abc", "0.0,0", "0x0"}) EXPECT_THROW(FormatFloat(p, 1), EConvertError) << p;
}

}  // namespace
