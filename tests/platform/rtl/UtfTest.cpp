/*
 * Checks the conversions between UTF-8 and UTF-16 both ways, and that malformed input turns into
 * U+FFFD instead of failing.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Utf.h"

namespace {

struct TUtfCase {
  const char* name;
  std::string utf8;
  std::u16string wide;
};

TEST(Utf, WideAndUtf8RoundTrip)
{
  const TUtfCase cases[] = {
      {"ascii", "Def", u"Def"},
      {"two bytes", "\xC3\xA9", u"\u00E9"},
      {"CJK", "支付范围", u"支付范围"},
      {"outside the BMP", "\xF0\x9F\x93\x8A", u"\U0001F4CA"},
      {"empty", "", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.name;
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.name;
    EXPECT_TRUE(ValidUtf8(c.utf8)) << c.name;
  }
}

TEST(Utf, MalformedInputBecomesReplacementCharacters)
{
  const std::string replacement = "\xEF\xBF\xBD";
  // The literal is split because a hex escape takes every hex digit after it: "\xFFb" would be
  // read as one escape.
  EXPECT_EQ(Utf8ToWide("a\xFF"
                       "b"),
            u"a\uFFFDb");
  // Each of the two bytes gets its own replacement character.
  EXPECT_EQ(Utf8ToWide("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
  EXPECT_FALSE(ValidUtf8("\xED\xA0\x80"));             // a surrogate written as UTF-8
  EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800))), replacement);
  EXPECT_EQ(WideToUtf8(u"x" + std::u16string(1, char16_t(0xDC00)) + u"y"), "x" + replacement + "y");
}

}  // namespace
