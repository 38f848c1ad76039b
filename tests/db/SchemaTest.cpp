/*
 * Checks that the budget schema behaves alike on SQLite, PostgreSQL and MariaDB. The fixture opens
 * a database for the engine under test and seeds two budget lines; the tests then query it through
 * one shared query object. The first tests compare values, name lookup and refusal of bad amounts,
 * while the later ones read the engine's query plan to prove that report passes stay inside a
 * covering index. The last two run the index script meant for a site's own database, once against
 * the schema's own index list and once on a plainly declared SQLite table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include "data/untDataBase.h"
#include "db/Schema.h"
#include "tests/support/db/DbTestSupport.h"

namespace {

// Fixture run once per engine and test. The seeded amounts 12345 and 10000 are what the expected
// sums below are worked from, so a change to the seed changes those numbers too.
class SchemaOnEngine : public testing::TestWithParam<TSchemaEngine> {
protected:
  void SetUp() override
  {
    EnsureQtApp();
    FConn = std::make_unique<TAdoConn>(nullptr);
    // The skip returns from SetUp, so the inserts below do not run without a database, and the
    // test body is not run either.
    if (!OpenSchemaDatabase(GetParam(), FDir, "s.db", *FConn, FSchema))
      GTEST_SKIP() << "no " << SchemaEngineName(GetParam()) << " test server (TALVENOR_TEST_PG, TALVENOR_TEST_MARIADB)";
    // The two budget lines differ only in adjid and BudgMoney, so a filter on their other columns
    // takes both or neither. In pubdept only 101001 is a leaf; its parent 101 has the same name
    // but class 0.
    ExecAll(*FConn, {
                        "INSERT INTO pubdept (eid, pareid, leafflag, ename, class, specialaccount) VALUES "
                        "('101','','0','教育局',0,'否')",
                        "INSERT INTO pubdept (eid, pareid, leafflag, ename, class, specialaccount) VALUES "
                        "('101001','101','1','教育局',1,'是')",
                        "INSERT INTO pubmoneykind (mid, mname, leafflag) VALUES ('11','公共财政预算资金','0')",
                        "INSERT INTO pubsubject (bid, bname) VALUES ('2050201','学前教育')",
                        "INSERT INTO pubitem (iid, iname) VALUES ('30101','基本工资')",
                        "INSERT INTO busibudgetadj (adjid, datayear, eid, mid, bid, iid, pid, IPid, BKid, BType, "
                        "BTypeChild, status, deptclass, BudgMoney) "
                        "VALUES (1,2013,'101001','11','2050201','30101','10','11','21','0','0','1',1,12345)",
                        "INSERT INTO busibudgetadj (adjid, datayear, eid, mid, bid, iid, pid, IPid, BKid, BType, "
                        "BTypeChild, status, deptclass, BudgMoney) "
                        "VALUES (2,2013,'101001','11','2050201','30101','10','11','21','0','0','1',1,10000)",
                    });
  }
  // The result belongs to the query held in FQuery, which the next call uses again. Read what is
  // needed from one result before opening another.
  TARQuery* Open(const std::string& sql)
  {
    OpenQuery(FConn.get(), sql, FQuery);
    return FQuery->GetQuery();
  }
  // Members are destroyed in reverse order: the query goes before the connection it reads from,
  // and the temporary folder goes last, after what was opened in it. Keep this order when adding
  // members.
  TTempDir FDir;
  std::unique_ptr<TAdoConn> FConn;
  std::unique_ptr<TServerDatabase> FSchema;
  IARQueryPtr FQuery;
};

}  // namespace

TEST_P(SchemaOnEngine, TheViewHasEveryColumnTheStatementsRead)
{
  // Ordering by adjid puts the 12345 line first, and the loop below reads only that row.
  TARQuery* q = Open("select * from vwbudgetadj order by adjid");
  ASSERT_EQ(q->RecordCount(), 2);
  // The same column is listed as ipid and as IPid because statements spell it both ways, and both
  // must find a field.
  struct Col {
    const char* name;
    const char* value;
  } cols[] = {{"BudgMoney", "12345"}, {"datayear", "2013"},
              {"eid", "101001"},      {"ename", "教育局"},
              {"pid", "10"},          {"ipid", "11"},
              {"IPid", "11"},         {"BType", "0"},
              {"BTypeChild", "0"},    {"BKid", "21"},
              {"deptclass", "1"},     {"status", "1"},
              {"mid", "11"},          {"mname", "公共财政预算资金"},
              {"bid", "2050201"},     {"bname", "学前教育"},
              {"iid", "30101"},       {"iname", "基本工资"}};
  for (const Col& c : cols) {
    TField* f = q->FindField(c.name);
    // A missing column ends the test here, before the null pointer would be used below.
    ASSERT_NE(f, nullptr) << c.name;
    // The amount is compared as a number, so the engines may write a decimal as text in different
    // ways. The literal is used here, not the value in the list.
    if (std::string(c.name) == "BudgMoney") EXPECT_DOUBLE_EQ(f->AsFloat(), 12345);
    else EXPECT_EQ(f->AsString(), c.value) << c.name;
  }
}

TEST_P(SchemaOnEngine, SumsDividedBy10000StayFractional)
{
  // deptclass is inserted as the number 1 but filtered as the text '1', as the report statements
  // do, so the engine has to convert one to the other.
  TARQuery* q = Open("select sum(BudgMoney)/10000 as summ from vwbudgetadj where datayear=2013 and deptclass='1'");
  // 12345 + 10000 = 22345, and divided by 10000 that is 2.2345; an integer division would give 2.
  // The alias is summ, so the lookup by SUMM also shows that field names ignore case.
  EXPECT_DOUBLE_EQ(q->FieldByName("SUMM")->AsFloat(), 2.2345);
}

TEST_P(SchemaOnEngine, AnAmountThatIsNoNumberIsRefused)
{
  // The statement stops before the amount, so each use adds its own value and the closing bracket.
  // Both uses carry adjid 3.
  const std::string insert =
      "INSERT INTO busibudgetadj (adjid, datayear, eid, mid, bid, iid, pid, IPid, BKid, BType, BTypeChild, status, "
      "deptclass, BudgMoney) VALUES (3,2013,'101001','11','2050201','30101','10','11','21','0','0','1',1,";
  try {
    FConn->ExecuteSQL(insert + "'12 thousand')");
    FAIL() << "a text amount was stored";
  } catch (const EDatabaseError& e) {
    // SQLite names the column's check, PostgreSQL the value.
    const std::string m = LowerCase(e.Message());
    // The message was put in lower case, so the column is searched for as budgmoney whatever case
    // the engine reports it in.
    EXPECT_TRUE(m.find("budgmoney") != std::string::npos || m.find("12 thousand") != std::string::npos) << m;
  }
  // A number written as text is still a number.
  FConn->ExecuteSQL(insert + "'20000')");
  // 22345 + 20000 = 42345, which gives 4.2345. The exact total also shows that the refused insert
  // left no amount behind.
  EXPECT_DOUBLE_EQ(Open("select sum(BudgMoney)/10000 as summ from vwbudgetadj")->Fields(0)->AsFloat(), 4.2345);
}

TEST_P(SchemaOnEngine, NamesResolveAsTheStatementsSpellThem)
{
  // The table was filled as pubmoneykind and is read here as PubMoneyKind, so this fails on an
  // engine whose table names are case-sensitive unless the schema or connection allows for it.
  TARQuery* q = Open(" select Mid from PubMoneyKind where 1=1 and  MName='公共财政预算资金'");
  EXPECT_EQ(q->Fields(0)->AsString(), "11");
  // Both seeded lines have IPid '11', BKid '21' and a unit under 101, so the count is 2.
  q = Open("select count(*) as n from busibudgetadj where IPid <> '22' and BKid = '21' and eid like '101%'");
  EXPECT_EQ(q->FieldByName("N")->AsInteger(), 2);
  // The alias repeats the column's name inside its own aggregate. The leaf filter leaves only
  // 101001, whose class is 1.
  q = Open("select max(class) as class from pubdept where eid like '101%'  and leafflag='1' ");
  EXPECT_EQ(q->FieldByName("class")->AsInteger(), 1);
  q = Open(" select specialaccount from pubdept where eid='101001'");
  EXPECT_EQ(q->Fields(0)->AsString(), "是");
}

namespace {

// Reads the index script for one engine, chosen by its name in lower case. TALVENOR_SOURCE_DIR
// must be set. A file that cannot be opened reads as an empty string, which the script test
// catches by requiring at least one statement.
std::string IndexScript(TSchemaEngine engine)
{
  std::ifstream in(std::string(std::getenv("TALVENOR_SOURCE_DIR")) + "/db/indexes-" +
                   LowerCase(SchemaEngineName(engine)) + ".sql");
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Keeps the order of the script, because the result is compared element by element with the
// schema's list.
std::vector<std::string> CreateIndexStatements(const std::vector<std::string>& statements)
{
  std::vector<std::string> out;
  for (const std::string& s : statements)
    if (s.starts_with("CREATE INDEX")) out.push_back(s);
  return out;
}

// The filters of the summary, the detail and the fund-nature list, as the
// statements write them.
const char* const kPrefixFilter =
    " where datayear=2013 and eid like '101%'  and pid<>''  and BType='0' and BKid = '21' "
    "and IPid <> '22' and BTypeChild='0'  and deptclass='1' ";
// Unlike the prefix filter, this one fixes mid, which is why its passes are expected on the index
// that has mid before eid.
const char* const kDetailFilter =
    " where 1=1  and datayear=2013 and eid like '101%'  and pid<>'' and status='1'   and "
    "BType='0'  and deptclass='1'  and mid='11'";

}  // namespace

// Every pass of the report statements reads one covering index and never the
// table: on PostgreSQL an index-only scan once the table is vacuumed.
TEST_P(SchemaOnEngine, ReportPassesReadOnlyACoveringIndex)
{
  // Enough lines of other years, units and fund natures that the planner
  // chooses by selectivity, as on a site's data.
  if (GetParam() == TSchemaEngine::MariaDB) FConn->ExecuteSQL("SET SESSION max_recursive_iterations = 10000");
  FConn->ExecuteSQL(
      "INSERT INTO busibudgetadj (adjid, datayear, eid, mid, bid, iid, pid, IPid, BKid, BType, BTypeChild, status, "
      "deptclass, BudgMoney) WITH RECURSIVE n(k) AS (SELECT 3 UNION ALL SELECT k + 1 FROM n WHERE k < 6000) "
      "SELECT k, 2012 + k % 3, CASE k % 5 WHEN 0 THEN '101001' WHEN 1 THEN '102001' ELSE '10' || (3 + k % 7) || '001' "
      "END, "
      "CASE k % 4 WHEN 0 THEN '11' WHEN 1 THEN '12' WHEN 2 THEN '21' ELSE '31' END, '2050201', '30101', '10', '11', "
      "'21', "
      "CASE WHEN k % 2 = 0 THEN '0' ELSE '1' END, '0', '1', 1, k FROM n");
  const std::string eidCover = "ix_busibudgetadj_year_type_eid_cover",
                    midCover = "ix_busibudgetadj_year_type_mid_eid_cover";
  // SQLite's own wording for the columns it searches by. The prefix eid like '101%' appears as a
  // range with two bounds, and columns after a range cannot narrow the search further; they are in
  // the index only to be filtered or summed there.
  const std::string eidKeys = "(datayear=? AND BType=? AND eid>? AND eid<?)";
  const std::string midKeys = "(datayear=? AND BType=? AND mid=? AND eid>? AND eid<?)";
  // This sum reads ipid and pid as well as BudgMoney, so an index that lacks one of them no longer
  // covers the pass.
  const std::string term = "sum(CASE WHEN ipid='11' and pid='10' THEN BudgMoney ELSE 0 END)";
  struct TCase {
    std::string what, sql, index, sqliteKeys;  // index, keys: SQLite's choice
  } cases[] = {
      {"grand total", "select sum(BudgMoney)/10000 as summ," + term + " as jbzj from vwbudgetAdj" + kPrefixFilter,
       eidCover, eidKeys},
      {"fund-nature list", "select distinct mid from busibudgetadj " + std::string(kPrefixFilter), eidCover, eidKeys},
      {"subject rows",
       "select mid,mname,bid,bname,sum(BudgMoney) as summ," + term + " as jbzj from vwbudgetadj" + kPrefixFilter +
           " and mid='11' group by mid,mname,bid,bname",
       midCover, midKeys},
      {"unit rows",
       "select eid,ename,bid,bname,iid,iname,sum(BudgMoney) as summ," + term + " as jbzj from vwbudgetadj" +
           kDetailFilter + " group by eid,ename,bid,bname,iid,iname",
       midCover, midKeys},
  };
  const bool lite = GetParam() == TSchemaEngine::SQLite;
  if (GetParam() == TSchemaEngine::MariaDB) {
    // Every read of the table is a range of a covering index ("Using index":
    // no table rows), and the view's joins the pass reads nothing from are
    // left out.
    FConn->ExecuteSQL("ANALYZE TABLE busibudgetadj");
    for (const TCase& c : cases) {
      TARQuery* q = Open("explain " + c.sql);
      std::string plan;
      int reads = 0;
      for (q->First(); !q->Eof(); q->Next()) {
        const std::string table = q->FieldByName("table")->AsString(), key = q->FieldByName("key")->AsString();
        plan += table + " " + q->FieldByName("type")->AsString() + " " + key + " " +
                q->FieldByName("Extra")->AsString() + "\n";
        // Rows for the joined tables are skipped. The budget table appears as a when read through
        // the view and under its own name when read directly.
        if (table != "a" && table != "busibudgetadj") continue;
        ++reads;
        EXPECT_TRUE(key == eidCover || key == midCover) << c.what << "\n" << plan;
        EXPECT_EQ(q->FieldByName("type")->AsString(), "range") << c.what << "\n" << plan;
        EXPECT_NE(q->FieldByName("Extra")->AsString().find("Using index"), std::string::npos) << c.what << "\n" << plan;
      }
      // Without this count the checks above would pass on a plan that never names the budget
      // table.
      EXPECT_GT(reads, 0) << c.what << "\n" << plan;
      if (c.what != "subject rows" && c.what != "unit rows") {
        // Each plan line starts with a table's name, so this looks for a joined table d. The
        // subject and unit rows are exempt because they select names that come from the joins.
        EXPECT_EQ(plan.find("\nd "), std::string::npos) << c.what << "\n" << plan;
      }
    }
    return;
  }
  if (lite) FConn->ExecuteSQL("ANALYZE");
  else {
    // Whether this vacuum may mark the pages all-visible depends on the other
    // sessions on the server, so the planner is told they are, as after a
    // vacuum on a quiet server; then a pass is an index-only scan exactly
    // where an index covers it. Scans of the whole table and bitmap scans are
    // left out: at 6,000 lines they cost the same (docs/performance.md shows
    // the plans at a site's size).
    ExecAll(*FConn, {"VACUUM ANALYZE busibudgetadj",
                     "UPDATE pg_class SET relallvisible = relpages WHERE oid = 'busibudgetadj'::regclass",
                     "SET enable_bitmapscan = off", "SET enable_seqscan = off"});
  }
  for (const TCase& c : cases) {
    TARQuery* q = Open((lite ? "explain query plan " : "explain (costs off) ") + c.sql);
    std::string plan;
    // Both engines return the plan as one text per row, only under different column names.
    for (q->First(); !q->Eof(); q->Next()) plan += q->FieldByName(lite ? "detail" : "QUERY PLAN")->AsString() + "\n";
    if (lite) {
      // The index name and its keys must stand together, so a plan that merely walks through the
      // covering index without searching it fails.
      EXPECT_NE(plan.find("USING COVERING INDEX " + c.index + " " + c.sqliteKeys), std::string::npos) << c.what << "\n"
                                                                                                      << plan;
    } else {
      // Every read of the table is an index-only scan with the prefix as its range.
      auto count = [&](const std::string& part) {
        size_t n = 0;
        // Counts each place where the text occurs, moving on one character after a match.
        for (size_t at = plan.find(part); at != std::string::npos; at = plan.find(part, at + 1)) ++n;
        return n;
      };
      // Guards the comparison below, which would also hold if both counts were zero.
      EXPECT_GT(count(" on busibudgetadj"), 0u) << c.what << "\n" << plan;
      EXPECT_EQ(count("Index Only Scan using ix_busibudgetadj_year_type_"), count(" on busibudgetadj"))
          << c.what << "\n"
          << plan;
      // This is PostgreSQL's operator for comparing text by character rather than by locale.
      // Seeing it shows that the LIKE prefix became a lower bound on the index instead of a filter
      // applied afterwards.
      EXPECT_NE(plan.find("~>=~"), std::string::npos) << c.what << "\n" << plan;
    }
  }
}

// The script for a site's own database creates exactly the schema's indexes,
// can run again, and leaves the report's passes on them.
TEST_P(SchemaOnEngine, SiteIndexScriptMatchesTheSchemaAndRunsTwice)
{
  const std::vector<std::string> script = ScriptStatements(IndexScript(GetParam()));
  const std::vector<std::string> created = CreateIndexStatements(script);
  ASSERT_FALSE(created.empty());
  std::vector<std::string> schema = SchemaStatements(GetParam(), TSchemaPart::Indexes);
  // Only our own table has adjid, which keeps the earlier order of the lines.
  for (std::string& s : schema)
    if (size_t at = s.find(", adjid"); at != std::string::npos) s.erase(at, 7);
  // Texts and order must both agree, so a changed index has to be changed in the schema and in the
  // script alike.
  EXPECT_EQ(created, schema);
  for (const std::string& s : created) {
    // The index name runs from the end of this opening to the next space, so the statements must
    // be written with IF NOT EXISTS. The same words let the script run twice.
    const size_t at = std::string("CREATE INDEX IF NOT EXISTS ").size();
    // The indexes are dropped first so that the first run really creates them and the second finds
    // them present. MariaDB also needs the table's name to drop an index.
    FConn->ExecuteSQL("DROP INDEX " + s.substr(at, s.find(' ', at) - at) +
                      (GetParam() == TSchemaEngine::MariaDB ? " ON busibudgetadj" : ""));
  }
  ExecAll(*FConn, script);
  ExecAll(*FConn, script);
  // MariaDB's statistics table has a row for each column of an index, hence the distinct count
  // there.
  TARQuery* q = Open(
      GetParam() == TSchemaEngine::SQLite ? "select count(*) as n from sqlite_master where type='index' and name like "
                                            "'ix_%'"
      : GetParam() == TSchemaEngine::MariaDB
          ? "select count(distinct index_name) as n from information_schema.statistics where "
            "table_schema=database() and index_name like 'ix_%'"
          : "select count(*) as n from pg_indexes where schemaname=current_schema() and indexname like 'ix_%'");
  EXPECT_EQ(q->FieldByName("n")->AsInteger(), static_cast<int>(created.size()));
}

// A site's table need not declare eid COLLATE NOCASE: the index's own
// collation still lets SQLite's LIKE search the prefix.
TEST(SiteIndexScript, SqlitePrefixSearchWithoutACaseInsensitiveColumn)
{
  EnsureQtApp();
  TTempDir dir;
  TAdoConn conn(nullptr);
  CreateSqliteDatabase(dir.File("site.db"));
  conn.SetConnectionString(SqliteConnectionString(dir.File("site.db")));
  // Dropping the table takes its indexes with it, so the plan below can only use what the script
  // creates on the plain varchar columns.
  ExecAll(conn,
          {"DROP VIEW vwbudgetadj", "DROP TABLE busibudgetadj",
           "CREATE TABLE busibudgetadj (adjid integer primary key, datayear int, eid varchar(30), mid varchar(10), "
           "bid varchar(20), iid varchar(20), pid varchar(10), IPid varchar(10), BKid varchar(10), BType char(1), "
           "BTypeChild char(1), status char(1), deptclass int, BudgMoney decimal(18,2))"});
  ExecAll(conn, ScriptStatements(IndexScript(TSchemaEngine::SQLite)));
  IARQueryPtr q;
  // The new table is empty and has no statistics, so the plan follows from the index definitions
  // alone.
  OpenQuery(&conn, "explain query plan select sum(BudgMoney) from busibudgetadj" + std::string(kPrefixFilter), q);
  EXPECT_NE(
      q->GetQuery()->FieldByName("detail")->AsString().find(
          "USING COVERING INDEX ix_busibudgetadj_year_type_eid_cover (datayear=? AND BType=? AND eid>? AND eid<?)"),
      std::string::npos)
      << q->GetQuery()->FieldByName("detail")->AsString();
}

// The engine's name becomes the end of each test's name, where GoogleTest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, SchemaOnEngine,
                         testing::Values(TSchemaEngine::SQLite, TSchemaEngine::PostgreSQL, TSchemaEngine::MariaDB),
                         [](const auto& info) { return std::string(SchemaEngineName(info.param)); });
