#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "data/untDataBase.h"
#include "tests/support/db/DbTestSupport.h"

namespace {

class SchemaOnEngine : public testing::TestWithParam<TSchemaEngine> {
protected:
  void SetUp() override
  {
    EnsureQtApp();
    FConn = std::make_unique<TAdoConn>(nullptr);
    if (!OpenSchemaDatabase(GetParam(), FDir, "s.db", *FConn, FSchema))
      GTEST_SKIP() << "TALVENOR_TEST_PG is not set: no PostgreSQL server for this test";
    ExecAll(*FConn, {
      "INSERT INTO pubdept (eid, pareid, leafflag, ename, class, specialaccount) VALUES ('101','','0','教育局',0,'否')",
      "INSERT INTO pubdept (eid, pareid, leafflag, ename, class, specialaccount) VALUES ('101001','101','1','教育局',1,'是')",
      "INSERT INTO pubmoneykind (mid, mname, leafflag) VALUES ('11','公共财政预算资金','0')",
      "INSERT INTO pubsubject (bid, bname) VALUES ('2050201','学前教育')",
      "INSERT INTO pubitem (iid, iname) VALUES ('30101','基本工资')",
      "INSERT INTO busibudgetadj (adjid, datayear, eid, mid, bid, iid, pid, IPid, BKid, BType, BTypeChild, status, deptclass, BudgMoney) "
      "VALUES (1,2013,'101001','11','2050201','30101','10','11','21','0','0','1',1,12345)",
      "INSERT INTO busibudgetadj (adjid, datayear, eid, mid, bid, iid, pid, IPid, BKid, BType, BTypeChild, status, deptclass, BudgMoney) "
      "VALUES (2,2013,'101001','11','2050201','30101','10','11','21','0','0','1',1,10000)",
    });
  }
  TARQuery* Open(const std::string& sql)
  {
    OpenQuery(FConn.get(), sql, FQuery);
    return FQuery->GetQuery();
  }
  TTempDir FDir;
  std::unique_ptr<TAdoConn> FConn;
  std::unique_ptr<TPgSchema> FSchema;
  IARQueryPtr FQuery;
};

}  // namespace

TEST_P(SchemaOnEngine, TheViewHasEveryColumnTheStatementsRead)
{
  TARQuery* q = Open("select * from vwbudgetadj");
  ASSERT_EQ(q->RecordCount(), 2);
  struct Col {
    const char* name;
    const char* value;
  } cols[] = {{"BudgMoney", "12345"}, {"datayear", "2013"}, {"eid", "101001"},   {"ename", "教育局"},
              {"pid", "10"},          {"ipid", "11"},       {"IPid", "11"},       {"BType", "0"},
              {"BTypeChild", "0"},    {"BKid", "21"},       {"deptclass", "1"},   {"status", "1"},
              {"mid", "11"},          {"mname", "公共财政预算资金"}, {"bid", "2050201"}, {"bname", "学前教育"},
              {"iid", "30101"},       {"iname", "基本工资"}};
  for (const Col& c : cols) {
    TField* f = q->FindField(c.name);
    ASSERT_NE(f, nullptr) << c.name;
    if (std::string(c.name) == "BudgMoney") EXPECT_DOUBLE_EQ(f->AsFloat(), 12345);
    else EXPECT_EQ(f->AsString(), c.value) << c.name;
  }
}

TEST_P(SchemaOnEngine, SumsDividedBy10000StayFractional)
{
  TARQuery* q = Open("select sum(BudgMoney)/10000 as summ from vwbudgetadj where datayear=2013 and deptclass='1'");
  EXPECT_DOUBLE_EQ(q->FieldByName("SUMM")->AsFloat(), 2.2345);
}

TEST_P(SchemaOnEngine, AnAmountThatIsNoNumberIsRefused)
{
  const std::string insert =
      "INSERT INTO busibudgetadj (adjid, datayear, eid, mid, bid, iid, pid, IPid, BKid, BType, BTypeChild, status, "
      "deptclass, BudgMoney) VALUES (3,2013,'101001','11','2050201','30101','10','11','21','0','0','1',1,";
  try {
    FConn->ExecuteSQL(insert + "'12 thousand')");
    FAIL() << "a text amount was stored";
  } catch (const EDatabaseError& e) {
    // SQLite names the column's check, PostgreSQL the value.
    const std::string m = LowerCase(e.Message());
    EXPECT_TRUE(m.find("budgmoney") != std::string::npos || m.find("12 thousand") != std::string::npos) << m;
  }
  // A number written as text is still a number.
  FConn->ExecuteSQL(insert + "'20000')");
  EXPECT_DOUBLE_EQ(Open("select sum(BudgMoney)/10000 as summ from vwbudgetadj")->Fields(0)->AsFloat(), 4.2345);
}

TEST_P(SchemaOnEngine, NamesResolveAsTheStatementsSpellThem)
{
  TARQuery* q = Open(" select Mid from PubMoneyKind where 1=1 and  MName='公共财政预算资金'");
  EXPECT_EQ(q->Fields(0)->AsString(), "11");
  q = Open("select count(*) as n from busibudgetadj where IPid <> '22' and BKid = '21' and eid like '101%'");
  EXPECT_EQ(q->FieldByName("N")->AsInteger(), 2);
  q = Open("select max(class) as class from pubdept where eid like '101%'  and leafflag='1' ");
  EXPECT_EQ(q->FieldByName("class")->AsInteger(), 1);
  q = Open(" select specialaccount from pubdept where eid='101001'");
  EXPECT_EQ(q->Fields(0)->AsString(), "是");
}

TEST_P(SchemaOnEngine, UnitPrefixFiltersUseAnIndex)
{
  if (GetParam() == TSchemaEngine::SQLite) {
    TARQuery* q = Open("explain query plan select count(*) from busibudgetadj where datayear=2013 and BType='0' and eid like '101%'");
    std::string plan;
    for (q->First(); !q->Eof(); q->Next()) plan += q->FieldByName("detail")->AsString() + "\n";
    EXPECT_NE(plan.find("INDEX ix_busibudgetadj_year_type_eid (datayear=? AND BType=? AND eid>? AND eid<?)"),
              std::string::npos) << plan;
  } else {
    FConn->ExecuteSQL("SET enable_seqscan = off");
    TARQuery* q = Open("explain select count(*) from busibudgetadj where datayear=2013 and BType='0' and eid like '101%'");
    std::string plan;
    for (q->First(); !q->Eof(); q->Next()) plan += q->Fields(0)->AsString() + "\n";
    EXPECT_NE(plan.find("ix_busibudgetadj_year_type_eid"), std::string::npos) << plan;
    EXPECT_NE(plan.find("~>=~"), std::string::npos) << plan;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaOnEngine, testing::Values(TSchemaEngine::SQLite, TSchemaEngine::PostgreSQL),
                         [](const auto& info) { return info.param == TSchemaEngine::SQLite ? "SQLite" : "PostgreSQL"; });
