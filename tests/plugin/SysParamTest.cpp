/*
 * Exercises the helpers that read system parameters, convert field values and classify
 * departments, against a temporary SQLite host database. The fixture creates pubdept rows; its
 * SignIn builds a host context and points the global PubVariable at that context's variables. The
 * helpers take their settings and connection from that global, so a test has to hold the returned
 * context while it calls them. TearDown clears the global so that the next test starts signed out.
 */
#include <gtest/gtest.h>

#include "host/context/HostContext.h"
#include "plugin/PubVariableState.h"
#include "plugin/untSysParam.h"
#include "tests/support/db/DbTestSupport.h"

namespace {

class SysParam : public testing::Test {
protected:
  void SetUp() override
  {
    EnsureQtApp();
    CreateSqliteDatabase(FDir.File("host.db"));
    TADOConnection conn(nullptr);
    conn.SetConnectionString(SqliteConnectionString(FDir.File("host.db")));
    // The codes are chosen by their first three characters: three rows share 101, two share 109
    // and two share 1'2. The sole-unit test depends on these counts, so a further row under one of
    // the prefixes can turn its result.
    ExecAll(conn,
            {
                "INSERT INTO pubdept (eid, pareid, leafflag, ename, class) VALUES ('101','','0','教育局',0)",
                "INSERT INTO pubdept (eid, pareid, leafflag, ename, class) VALUES ('101001','101','1','教育局',1)",
                "INSERT INTO pubdept (eid, pareid, leafflag, ename, class) VALUES ('101002','101','1','第一中学',1)",
                "INSERT INTO pubdept (eid, pareid, leafflag, ename, class) VALUES ('109','','0','环境保护局',0)",
                "INSERT INTO pubdept (eid, pareid, leafflag, ename, class) VALUES ('109002','109','1','环境监测站',1)",
                "INSERT INTO pubdept (eid, pareid, leafflag, ename, class) VALUES ('1''2','','0','引号局',0)",
                "INSERT INTO pubdept (eid, pareid, leafflag, ename, class) VALUES ('1''2002','1''2','1','引号单位',1)",
            });
  }
  void TearDown() override { PubVariable = nullptr; }

  // A host context signed in as CODE with LEVELFLAG.
  std::unique_ptr<THostContext> SignIn(const std::string& code, const std::string& levelFlag,
                                       std::vector<std::pair<std::string, std::string>> params = {})
  {
    THostContextSettings s;
    s.budgetYear = 2013;
    s.departmentCode = code;
    s.levelFlag = levelFlag;
    s.sysParams = std::move(params);
    s.connections = {{"Def", "Provider=SQLite;Data Source=host.db"}};
    s.settingsDir = FDir.Path().string();
    auto ctx = std::make_unique<THostContext>(s);
    PubVariable = ctx->PubVariable();
    return ctx;
  }
  TTempDir FDir;
};

}  // namespace

TEST_F(SysParam, GetSysParamReadsTheFirstLineOfTheKey)
{
  // The 110 line stands before the 11 lines, so matching by prefix would return "wrong". Of the
  // two lines for 11 the first one wins.
  auto ctx = SignIn("101001", "1", {{"110", "wrong"}, {"11", "/srv/templates/"}, {"11", "second"}, {"2", ""}});
  EXPECT_EQ(GetSysParam(11), "/srv/templates/");
  EXPECT_EQ(GetSysParam(2), "");
  EXPECT_EQ(GetSysParam(12), "");
  auto none = SignIn("101001", "1");
  EXPECT_EQ(GetSysParam(11), "");
  // Without a signed-in host the lookup gives an empty text, the same as for an absent key.
  PubVariable = nullptr;
  EXPECT_EQ(GetSysParam(11), "");
}

TEST_F(SysParam, ValueTextAndValueInt)
{
  // A null or missing field reads as empty text but has no integer value, so ValueInt raises for
  // it just as it does for "abc".
  THostFieldItem null(Variant::Null()), text("101001"), number(int32_t(3)), word("abc");
  EXPECT_EQ(ValueText(&null), "");
  EXPECT_EQ(ValueText(&text), "101001");
  EXPECT_EQ(ValueText(&number), "3");
  EXPECT_EQ(ValueInt(&number), 3);
  EXPECT_EQ(ValueInt(&text), 101001);
  EXPECT_THROW(ValueInt(&null), EVariantTypeCastError);
  EXPECT_THROW(ValueInt(&word), EVariantTypeCastError);
  EXPECT_EQ(ValueText(nullptr), "");
  EXPECT_THROW(ValueInt(nullptr), EVariantTypeCastError);
}

TEST_F(SysParam, DepartmentLevelUsers)
{
  // The one case expected to pass is 101001 with the flag exactly "1"; "01", "0" and an empty flag
  // fail for the same code.
  struct Case {
    const char* code;
    const char* levelFlag;
    bool deptLevel;
  } cases[] = {
      {"101001", "1", true},  {"101002", "1", false}, {"101001", "01", false},
      {"101001", "0", false}, {"101001", "", false},  {"101", "1", false},
  };
  for (const Case& c : cases) {
    // Codes that pubdept lacks still sign in, with a department of their own.
    THostDepartment dept({Variant(c.code), Variant(""), Variant("1"), Variant("x"), Variant(int32_t(1))});
    auto ctx = SignIn(c.code, c.levelFlag);
    EXPECT_EQ(IsDeptLevelUser(&dept), c.deptLevel) << c.code << "/" << c.levelFlag;
  }
  // This code ends in 001 like 101001 but has seven characters, so the ending by itself is not
  // enough.
  THostDepartment seven({Variant("1010001")});
  EXPECT_FALSE(IsDeptLevelUser(&seven));
  THostDepartment nullCode({Variant::Null()});
  EXPECT_FALSE(IsDeptLevelUser(&nullCode));
  EXPECT_FALSE(IsDeptLevelUser(nullptr));
  EXPECT_FALSE(IsSoleUnitOfDept(nullptr));
}

TEST_F(SysParam, SoleUnitsOfTheirDepartment)
{
  struct Case {
    const char* code;
    const char* levelFlag;
    bool sole;
  } cases[] = {
      {"101001", "1", false},  // department level: never sole
      {"101002", "0", false},  // three rows begin with 101
      {"109002", "0", true},   // two rows begin with 109
      {"1'2002", "0", true},   // the quote in the prefix is doubled
  };
  for (const Case& c : cases) {
    auto ctx = SignIn(c.code, c.levelFlag);
    ASSERT_NE(ctx->Department(), nullptr) << ctx->DepartmentError();
    EXPECT_EQ(IsSoleUnitOfDept(PubVariable->Department), c.sole) << c.code;
  }
  // A short code gives the empty prefix: every row counts.
  THostDepartment shortCode({Variant("10")});
  // The empty prefix matches the seven fixture rows, which is more than a sole unit may have.
  auto ctx = SignIn("101002", "0");
  EXPECT_FALSE(IsSoleUnitOfDept(&shortCode));
  // A query that cannot run counts as not sole.
  THostDepartment other({Variant("109002")});
  // 109002 counted as sole in the cases above, so false here comes from the missing database
  // manager and not from the row count.
  PubVariable->DbManager = nullptr;
  EXPECT_FALSE(IsSoleUnitOfDept(&other));
}
