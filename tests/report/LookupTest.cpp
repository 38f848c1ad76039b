// The lookup and list utilities on a real database.
#include <gtest/gtest.h>

#include "data/untDataBase.h"
#include "platform/forms/StdCtrls.h"
#include "plugin/PubVariableState.h"
#include "report/untLookup.h"
#include "tests/report/ReportFixture.h"

namespace {

// Runs the single-value lookup, the search for a fund nature's code by name and the two combo box
// fillers against a real database on three engines. SetUp opens the fixture database, signs in and
// makes a combo box whose handler counts changes; each test then calls the functions directly and
// compares both the returned result and the text or entries left behind. Output strings start as
// "stale" and the box with an old entry, so a function that fails without clearing its output is
// caught. Expected values come from the fixture's units and fund natures.
class Lookup : public testing::TestWithParam<TSchemaEngine> {
protected:
  void SetUp() override
  {
    FDb = std::make_unique<TReportDb>(GetParam());
    if (FDb->Skipped())
      GTEST_SKIP() << "no " << SchemaEngineName(GetParam()) << " test server (TALVENOR_TEST_PG, TALVENOR_TEST_MARIADB)";
    FCtx = FDb->SignIn("101001");
    FCombo = new TComboBox(nullptr);
    FCombo->OnChange = [this](TObject*) { ++FChanges; };
  }
  void TearDown() override
  {
    // TearDown also runs after a skip in SetUp, when the box was never made. It has no owner, so
    // it is freed here.
    if (FCombo) TObject::Free(FCombo);
    // The sign-in goes before the database it was made on.
    FCtx.reset();
    FDb.reset();
  }
  std::vector<std::string> Items() const
  {
    std::vector<std::string> v;
    for (int i = 0; i < FCombo->Items()->Count(); ++i) v.push_back(FCombo->Items()->Strings(i));
    return v;
  }
  std::unique_ptr<TReportDb> FDb;
  std::unique_ptr<THostContext> FCtx;
  TComboBox* FCombo = nullptr;
  int FChanges = 0;
};

TEST_P(Lookup, LookupValueWithAndWithoutCondition)
{
  // Spaces around a condition do not matter, and a blank one means no condition. A missing row, an
  // unknown table and a broken condition all end alike: false and an empty value, with no
  // exception.
  struct Case {
    const char *table, *column, *condition;
    bool found;
    const char* value;
  } cases[] = {
      {"pubdept", "ename", "eid='101001'", true, "教育局机关"},
      {"pubdept", "ename", "  eid='101001'  ", true, "教育局机关"},
      {"pubdept", "count(*)", "", true, "12"},
      {"pubdept", "count(*)", "   ", true, "12"},
      {"pubdept", "ename", "eid='1''9001'", true, "引号单位"},
      {"pubdept", "ename", "eid='999'", false, ""},
      {"nosuchtable", "ename", "", false, ""},
      {"pubdept", "ename", "eid=", false, ""},
  };
  for (const Case& c : cases) {
    std::string value = "stale";
    EXPECT_EQ(LookupValue(c.table, c.column, c.condition, value), c.found) << c.column << " " << c.condition;
    EXPECT_EQ(value, c.value) << c.condition;
  }
}

TEST_P(Lookup, MoneyKindIdByName)
{
  // Names are matched as plain text after trimming. A quote inside a name must be found as part of
  // it, and the last name, which would match every row if pasted into the SQL unescaped, must find
  // nothing.
  struct Case {
    const char* name;
    bool found;
    const char* id;
  } cases[] = {
      {"基金预算资金", true, "12"},
      {"  国有资本经营预算资金 ", true, "31"},
      {"其他'资金", true, "51"},
      {"<全部>", false, ""},
      {"", false, ""},
      {"' or '1'='1", false, ""},
  };
  for (const Case& c : cases) {
    std::string id = "stale";
    EXPECT_EQ(MoneyKindIdByName(c.name, id), c.found) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
  }
  // A database that cannot be reached gives nothing either.
  PubVariable->DbManager = nullptr;
  std::string id = "stale";
  EXPECT_FALSE(MoneyKindIdByName("基金预算资金", id));
  EXPECT_EQ(id, "");
}

TEST_P(Lookup, FillComboBoxWithAndWithoutRows)
{
  const std::string sql = "select eid as id, ename as name from pubdept where eid like '101%' order by eid";
  const std::vector<std::string> names = {"教育局", "教育局机关", "第一中学", "一中分校", "分校教学点"};
  // ROWS counts what the query returned, without the "<全部>" entry: five rows with ADDALL give six
  // items. With no rows, or a failing query, that entry is left out too and the box stays empty.
  struct Case {
    std::string sql;
    bool addAll;
    int rows;
    std::vector<std::string> items;
  } cases[] = {
      {sql, true, 5, {}},
      {sql, false, 5, names},
      {"select ename as name from pubdept where eid='1''9001'", true, 1, {"<全部>", "引号单位"}},
      {"select ename as name from pubdept where 1=0", true, 0, {}},
      {"select ename as name from pubdept where 1=0", false, 0, {}},
      {"select name from nosuchtable", true, 0, {}},
  };
  cases[0].items = names;
  cases[0].items.insert(cases[0].items.begin(), "<全部>");
  for (const Case& c : cases) {
    // A selected old entry shows that filling replaces both the items and the selection, down to
    // index -1 when nothing is loaded.
    FCombo->Items()->Clear();
    FCombo->Items()->Add("old entry");
    FCombo->SetItemIndex(0);
    EXPECT_EQ(FillComboBox(FCombo, c.sql, c.addAll), c.rows) << c.sql;
    EXPECT_EQ(Items(), c.items) << c.sql;
    EXPECT_EQ(FCombo->ItemIndex(), c.items.empty() ? -1 : 0) << c.sql;
    EXPECT_EQ(FCombo->Text(), c.items.empty() ? std::string() : c.items[0]) << c.sql;
  }
  // Counted over all cases: neither filling nor setting the index from code may fire OnChange.
  EXPECT_EQ(FChanges, 0);
}

TEST_P(Lookup, FillMoneyKindComboTakesTopLevelKinds)
{
  EXPECT_EQ(FillMoneyKindCombo(FCombo, "", true), 5);
  auto items = Items();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0], "<全部>");
  // Only the first entry has a fixed place; the rest are sorted on both sides, so the engine's
  // order does not matter.
  std::sort(items.begin() + 1, items.end());
  std::vector<std::string> expected = {"公共财政预算资金", "基金预算资金", "财政专户管理资金", "国有资本经营预算资金",
                                       "其他'资金"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(std::vector<std::string>(items.begin() + 1, items.end()), expected);
  // The condition is a tail that begins with "and". Of the two codes only the top-level 21 yields
  // an entry.
  EXPECT_EQ(FillMoneyKindCombo(FCombo, " and mid in ('21','1101')", false), 1);
  EXPECT_EQ(Items(), std::vector<std::string>{"财政专户管理资金"});
  EXPECT_EQ(FillMoneyKindCombo(FCombo, " and mid='99'", true), 0);
  EXPECT_TRUE(Items().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, Lookup,
                         testing::Values(TSchemaEngine::SQLite, TSchemaEngine::PostgreSQL, TSchemaEngine::MariaDB),
                         EngineName);

}  // namespace
