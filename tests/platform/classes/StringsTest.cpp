/*
 * Checks the string list's lookup rules through its public calls. Searching ignores letter case
 * both in plain and in sorted lists, and SetText accepts mixed line ends. A name=value line is
 * split at its first equals sign, so "2=x=y" gives the value "x=y".
 */
#include <gtest/gtest.h>

#include "platform/classes/Strings.h"

TEST(StringListTest, UnsortedByDefaultKeepsDuplicatesAndIgnoresLetterCase)
{
  TStringList l;
  l.Add("b");
  l.Add("A");
  l.Add("a");
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l[0], "b");
  EXPECT_EQ(l.IndexOf("a"), 1);
  l.Delete(1);
  EXPECT_EQ(l.IndexOf("A"), 1);
}

TEST(StringListTest, NameValueLines)
{
  TStringList l;
  // The name 11 occurs twice and Values must answer with the earlier line.
  l.SetText("11=/srv/templates/\n2=x=y\r\nplain\n11=second");
  EXPECT_EQ(l.Count(), 4);
  EXPECT_EQ(l.Values("11"), "/srv/templates/");
  EXPECT_EQ(l.Values("2"), "x=y");
  EXPECT_EQ(l.Values("plain"), "");
  EXPECT_EQ(l.Names(1), "2");
  l.SetValue("12", "new");
  EXPECT_EQ(l.Values("12"), "new");
}

TEST(StringListTest, SortedListFindsAndRefusesDuplicatesWhenAsked)
{
  TStringList l;
  l.SetSorted(true);
  l.SetDuplicates(dupError);
  l.Add("c");
  l.Add("a");
  l.Add("b");
  EXPECT_EQ(l[0], "a");
  EXPECT_EQ(l.IndexOf("C"), 2);
  EXPECT_THROW(l.Add("B"), EListError);
}

TEST(StringListTest, OutOfRangeIndexIsAnError)
{
  TStringList l;
  EXPECT_THROW(l.Get(0), EListError);
  EXPECT_THROW(l.Delete(-1), EListError);
}
