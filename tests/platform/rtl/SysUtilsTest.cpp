/*
 * Checks that EndsText folds only ASCII letters when it compares a text's end, so "Ä" and "ä"
 * differ, and that an empty ending matches.
 */
#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"

namespace {

TEST(SysUtils, EndsTextIgnoresAsciiLetterCaseOnly)
{
  struct {
    const char *sub, *text;
    bool ends;
  } cases[] = {
      {".pdf", "printed.pdf", true},  {".pdf", "PRINTED.PDF", true},
      {".xlsx", "表.XlSx", true},     {".xlsx", "表.xls", false},
      {".pdf", "pdf", false},         {"", "x", true},
      {"表.xls", "汇总表.xls", true}, {"Ä", "ä", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EndsText(c.sub, c.text), c.ends) << c.sub << " / " << c.text;
}

}  // namespace
