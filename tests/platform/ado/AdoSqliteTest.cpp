/*
 * Runs queries against a fresh SQLite file for each test, holding three rows of pubmoneykind, and
 * checks what the connection and query classes promise. SetUp creates the file, points FConn at it
 * and inserts the rows; a test then makes queries on FConn, opens them and reads the buffered rows
 * through their fields. The tests cover when a connection opens and closes, how the cursor behaves
 * at both ends, how values and Nulls convert, and what an error carries. A query's text and
 * connection must be set before Open, and changing the text of an open query closes it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoQuery.h"
#include "tests/support/db/DbTestSupport.h"

namespace {

// The rows are 11, 12 and 1201, sorted here as text, so '12' comes before '1201'. Two have
// leafflag '0' and one has '1'; the counts and orders expected below depend on this.
class AdoSqlite : public testing::Test {
protected:
  void SetUp() override
  {
    EnsureQtApp();
    FPath = FDir.File("t.db");
    // The file has to exist before the connection is used, because opening a connection does not
    // create one.
    CreateSqliteDatabase(FPath);
    FConn = Create<TADOConnection>(nullptr);
    FConn->SetConnectionString(SqliteConnectionString(FPath));
    ExecAll(*FConn, {
                        "INSERT INTO pubmoneykind (mid, mname, leafflag) VALUES ('11','公共财政预算资金','0')",
                        "INSERT INTO pubmoneykind (mid, mname, leafflag) VALUES ('12','基金预算资金','0')",
                        "INSERT INTO pubmoneykind (mid, mname, leafflag) VALUES ('1201','土地出让','1')",
                    });
  }
  // Runs before the fixture's members are destroyed, so the connection is gone by the time FDir
  // is.
  void TearDown() override { TObject::Free(FConn); }

  // Returns a closed query, so that a test can choose where Open is called and catch what it
  // throws. The query is created with FConn as its argument, and no test frees it.
  TADOQuery* NewQuery(const std::string& sql)
  {
    TADOQuery* q = Create<TADOQuery>(FConn);
    q->SetConnection(FConn);
    q->SQL()->SetText(sql);
    return q;
  }

  TTempDir FDir;
  std::string FPath;
  TADOConnection* FConn = nullptr;
};

}  // namespace

// SQLite's plain open call creates a missing file, which would turn a mistyped path into an empty
// database. The connection has to fail instead, name the path and leave the disk as it was.
TEST_F(AdoSqlite, MissingFileIsAnErrorAndStaysMissing)
{
  std::string missing = FDir.File("absent.db");
  TADOConnection conn(nullptr);
  conn.SetConnectionString(SqliteConnectionString(missing));
  try {
    conn.Open();
    FAIL() << "opened a missing file";
  } catch (const EADOError& e) {
    EXPECT_NE(e.Message().find(missing), std::string::npos) << e.Message();
    // Holds when at least one of the two texts is filled; which one is left open.
    EXPECT_FALSE(e.DatabaseText().empty() && e.DriverText().empty());
  }
  EXPECT_FALSE(conn.Connected());
  EXPECT_FALSE(std::filesystem::exists(missing));
  // Also through a query, which opens the connection itself.
  TADOQuery q(nullptr);
  q.SetConnection(&conn);
  q.SQL()->SetText("select 1");
  EXPECT_THROW(q.Open(), EADOError);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(AdoSqlite, QueryOpensTheConnectionAndBuffersRows)
{
  // SetUp has already run statements through FConn, so it is closed here to let the query's Open
  // do the opening.
  FConn->Close();
  EXPECT_FALSE(FConn->Connected());
  TADOQuery* q = NewQuery(
      "select mid as Id, mname as Name, leafflag, null as nix, 2.5 as half, 7 as seven "
      "from PubMoneyKind where leafflag='0' order by mid");
  q->Open();
  EXPECT_TRUE(FConn->Connected());
  EXPECT_TRUE(q->Active());
  EXPECT_EQ(q->RecordCount(), 2);
  EXPECT_FALSE(q->IsEmpty());
  EXPECT_EQ(q->FieldCount(), 6);
  std::vector<std::string> names;
  // The column was named Name in the statement; field lookup ignores case.
  for (q->First(); !q->Eof(); q->Next()) names.push_back(q->FieldByName("NAME")->AsString());
  EXPECT_EQ(names, (std::vector<std::string>{"公共财政预算资金", "基金预算资金"}));
  // Eof stays on the last row; First goes back.
  EXPECT_EQ(q->FieldByName("id")->AsString(), "12");
  q->First();
  EXPECT_EQ(q->Fields(0)->AsString(), "11");
  // The column is text, and AsInteger converts it on reading: '11' gives 11.
  EXPECT_EQ(q->Fields(0)->AsInteger(), 11);
  EXPECT_TRUE(q->FieldByName("Nix")->IsNull());
  // A Null reads as an empty string or as 0, so only IsNull tells it from a stored '' or 0.
  EXPECT_EQ(q->FieldByName("nix")->AsString(), "");
  EXPECT_EQ(q->FieldByName("nix")->AsInteger(), 0);
  EXPECT_DOUBLE_EQ(q->FieldByName("half")->AsFloat(), 2.5);
  EXPECT_EQ(q->FieldByName("seven")->AsString(), "7");
  EXPECT_FALSE(q->FieldByName("seven")->IsNull());
  // FindField answers an unknown name with nullptr, while FieldByName throws. Use the first when a
  // column may be absent.
  EXPECT_EQ(q->FindField("missing"), nullptr);
  EXPECT_THROW(q->FieldByName("missing"), EDatabaseError);
  // Six fields have the indexes 0 to 5, so 6 is the first one out of range.
  EXPECT_THROW(q->Fields(6), EListError);
  // Text that is no number throws; it does not quietly become 0 as a Null does.
  EXPECT_THROW(q->FieldByName("Name")->AsInteger(), EConvertError);
}

// The names 'total' and 'TOTAL' are equal once case is ignored, and the lower index wins, giving
// 1. The whole name must match: 'tota' finds nothing and 'total2' is a field of its own.
TEST_F(AdoSqlite, OfFieldsNamedAlikeTheFirstIsFound)
{
  TADOQuery* q = NewQuery("select 1 as total, 2 as TOTAL, 3 as Total2");
  q->Open();
  EXPECT_EQ(q->FieldByName("Total")->AsInteger(), 1);
  EXPECT_EQ(q->FieldByName("total2")->AsInteger(), 3);
  EXPECT_EQ(q->FindField("tota"), nullptr);
}

TEST_F(AdoSqlite, EmptyResultAndNavigation)
{
  TADOQuery* q = NewQuery("select mid from pubmoneykind where 1=0");
  q->Open();
  EXPECT_TRUE(q->IsEmpty());
  EXPECT_EQ(q->RecordCount(), 0);
  // Without rows the cursor is at both ends at once. The columns are still known, so Fields(0)
  // exists and reads as Null, and Next does nothing harmful.
  EXPECT_TRUE(q->Eof());
  EXPECT_TRUE(q->Bof());
  EXPECT_TRUE(q->Fields(0)->IsNull());
  q->Next();
  EXPECT_TRUE(q->Eof());

  TADOQuery* all = NewQuery("select mid from pubmoneykind order by mid");
  all->Open();
  all->Last();
  // RecNo counts from 1, so the last of three rows is 3. Prior then goes to row 2, '12', and Eof
  // is false there.
  EXPECT_EQ(all->RecNo(), 3);
  EXPECT_EQ(all->Fields(0)->AsString(), "1201");
  all->Prior();
  EXPECT_EQ(all->Fields(0)->AsString(), "12");
  EXPECT_FALSE(all->Eof());
}

TEST_F(AdoSqlite, EngineErrorsCarryDriverAndDatabaseText)
{
  TADOQuery* q = NewQuery("select nosuchcolumn from pubmoneykind");
  try {
    q->Open();
    FAIL();
  } catch (const EADOError& e) {
    EXPECT_NE(e.DatabaseText().find("nosuchcolumn"), std::string::npos) << e.DatabaseText();
    EXPECT_FALSE(e.DriverText().empty());
    EXPECT_NE(e.Message().find("nosuchcolumn"), std::string::npos);
  }
  EXPECT_FALSE(q->Active());
  TADOQuery* dml = NewQuery("update pubmoneykind set leafflag='0' where 1=0");
  // Open wants a statement that returns rows and throws for an update. The same query object can
  // still run it with ExecSQL, which returns the number of rows changed, 0 here.
  EXPECT_THROW(dml->Open(), EDatabaseError);
  EXPECT_EQ(dml->ExecSQL(), 0);
}

TEST_F(AdoSqlite, ChangingTheTextClosesAndAFreedConnectionIsForgotten)
{
  TADOQuery* q = NewQuery("select mid from pubmoneykind");
  q->Open();
  q->SQL()->SetText("select mname from pubmoneykind");
  // The buffered rows belong to the old text, so they must not stay readable under the new one.
  EXPECT_FALSE(q->Active());
  q->Open();
  EXPECT_EQ(q->Fields(0)->FieldName(), "mname");

  auto* other = Create<TADOConnection>(nullptr);
  other->SetConnectionString(SqliteConnectionString(FPath));
  // This query outlives its connection. Freeing the connection has to clear the query's pointer
  // and close it, or the later calls would reach freed memory.
  TADOQuery standalone(nullptr);
  standalone.SetConnection(other);
  standalone.SQL()->SetText("select 1");
  standalone.Open();
  TObject::Free(other);
  EXPECT_EQ(standalone.Connection(), nullptr);
  EXPECT_FALSE(standalone.Active());
  EXPECT_THROW(standalone.Open(), EDatabaseError);
}

TEST_F(AdoSqlite, ConnectionSetsABoundedPageCache)
{
  TADOQuery* q = NewQuery("PRAGMA cache_size");
  q->Open();
  // SQLite takes a negative cache_size as KiB, so -2000 limits the cache to 2000 KiB whatever the
  // page size.
  EXPECT_EQ(q->Fields(0)->AsInteger(), -2000);
}

TEST_F(AdoSqlite, AWorkerThreadUsesItsOwnClone)
{
  FConn->Open();
  ASSERT_TRUE(FConn->Connected());
  // The starting values are the opposite of what is expected, so a worker that stops early cannot
  // pass the checks by accident.
  int workerCount = -1;
  bool connectedBefore = true, connectedAfter = false;
  std::string error;
  std::thread worker([&] {
    try {
      // Connected answers for the calling thread: false here although the main thread has FConn
      // open. The worker's q.Open then opens a connection for this thread.
      connectedBefore = FConn->Connected();
      TADOQuery q(nullptr);
      q.SetConnection(FConn);
      q.SQL()->SetText("select count(*) from pubmoneykind");
      q.Open();
      workerCount = q.Fields(0)->AsInteger();
      connectedAfter = FConn->Connected();
    } catch (const std::exception& e) {
      // An exception leaving a thread's function ends the program through std::terminate, so its
      // text is carried out and checked after the join.
      error = e.what();
    }
  });
  // The locals written by the worker may be read only after the join.
  worker.join();
  EXPECT_EQ(error, "");
  EXPECT_FALSE(connectedBefore);
  EXPECT_TRUE(connectedAfter);
  EXPECT_EQ(workerCount, 3);
  // The main thread's connection is untouched and still works.
  EXPECT_TRUE(FConn->Connected());
  TADOQuery* q = NewQuery("select count(*) from pubmoneykind");
  q->Open();
  EXPECT_EQ(q->Fields(0)->AsInteger(), 3);
}

TEST_F(AdoSqlite, ChangingTheConnectionStringCloses)
{
  FConn->Open();
  std::string second = FDir.File("second.db");
  CreateSqliteDatabase(second);
  FConn->SetConnectionString(SqliteConnectionString(second));
  EXPECT_FALSE(FConn->Connected());
  TADOQuery* q = NewQuery("select count(*) from pubmoneykind");
  q->Open();
  // The second file has the table but no rows. A count of 3 would mean that the query still reads
  // the first file.
  EXPECT_EQ(q->Fields(0)->AsInteger(), 0);
}

// Each storage class as it arrives, in one row, and Null of each kind.
TEST_F(AdoSqlite, EveryStorageClassKeepsItsValue)
{
  struct TCase {
    const char* expr;
    Variant want;
  };
  // Text with a zero byte is given its length, since a plain literal would stop at the zero. In
  // the invalid UTF-8 case the bytes 41 ff 42 become 41 EF BF BD 42; the literal is split because
  // B is a hex digit and would join the \xBD escape. Blobs arrive as strings, and '' stays
  // distinct from Null.
  const TCase cases[] = {
      {"7", Variant(int64_t(7))},
      {"-9223372036854775808", Variant(INT64_MIN)},
      {"2.5", Variant(2.5)},
      {"1e300", Variant(1e300)},
      {"'abc'", Variant("abc")},
      {"''", Variant("")},
      {"'政府性基金'", Variant("政府性基金")},
      {"char(97,0,98)", Variant(std::string("a\0b", 3))},
      {"x'4142'", Variant("AB")},
      {"x''", Variant("")},
      {"cast(x'41ff42' as text)", Variant("A\xEF\xBF\xBD"
                                          "B")},  // invalid UTF-8: the replacement character
      {"null", Variant::Null()},
  };
  std::string list;
  // Column i of the single row comes from cases[i], so the order of the table is also the order of
  // the fields.
  for (const TCase& c : cases) list += (list.empty() ? "" : ",") + std::string(c.expr);
  TADOQuery* q = NewQuery("select " + list);
  q->Open();
  ASSERT_EQ(q->RecordCount(), 1);
  ASSERT_EQ(q->FieldCount(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < q->FieldCount(); ++i) {
    SCOPED_TRACE(cases[i].expr);
    // The type is checked apart from the value, so a right value of the wrong type shows as its
    // own failure.
    EXPECT_EQ(q->Fields(i)->Value().VarType(), cases[i].want.VarType());
    EXPECT_TRUE(q->Fields(i)->Value() == cases[i].want) << q->Fields(i)->AsString();
  }
}

// Many rows, the first one included, arrive in order; the storage class may
// change from row to row.
TEST_F(AdoSqlite, ManyRowsArriveInOrder)
{
  TADOQuery* q = NewQuery(
      "with recursive n(i) as (select 1 union all select i+1 from n where i<5000) "
      "select i, 'r' || i as t, case when i % 3 = 0 then null when i % 3 = 1 then i/4.0 else i end as x "
      "from n");
  q->Open();
  ASSERT_EQ(q->RecordCount(), 5000);
  int i = 1;
  // The third column cycles through three kinds: row 1 gives 1 / 4.0 = 0.25, row 2 the integer 2,
  // row 3 Null. A reader that fixed the column's type from the first row would fail at row 2.
  for (q->First(); !q->Eof(); q->Next(), ++i) {
    ASSERT_EQ(q->Fields(0)->Value(), Variant(int64_t(i)));
    ASSERT_EQ(q->Fields(1)->AsString(), "r" + std::to_string(i));
    if (i % 3 == 0) ASSERT_TRUE(q->Fields(2)->IsNull()) << i;
    else if (i % 3 == 1) ASSERT_EQ(q->Fields(2)->Value(), Variant(i / 4.0)) << i;
    else ASSERT_EQ(q->Fields(2)->Value(), Variant(int64_t(i))) << i;
  }
  EXPECT_EQ(i, 5001);
  q->Close();
  q->Open();  // the statement runs again from its start
  EXPECT_EQ(q->RecordCount(), 5000);
}

// A statement that fails after its first rows: the error the driver reports
// for a failed fetch, and the query stays closed.
TEST_F(AdoSqlite, AnErrorWhileReadingRaisesTheEngineText)
{
  // The smallest 64-bit integer has no positive counterpart, so abs overflows. That happens only
  // when the third row is computed, after the statement was accepted and two rows were read.
  TADOQuery* q = NewQuery("select 1 as a union all select 2 union all select abs(-9223372036854775808)");
  try {
    q->Open();
    FAIL();
  } catch (const EADOError& e) {
    EXPECT_EQ(e.DriverText(), "Unable to fetch row");
    EXPECT_EQ(e.DatabaseText(), "integer overflow");
    // SQLite's general error code, carried as text.
    EXPECT_EQ(e.NativeError(), "1");
    EXPECT_EQ(e.Message(), "Reading the result failed: integer overflow (Unable to fetch row)");
  }
  // The two rows already read are not offered as a partial result.
  EXPECT_FALSE(q->Active());
  // The connection stays usable.
  TADOQuery* next = NewQuery("select count(*) from pubmoneykind");
  next->Open();
  EXPECT_EQ(next->Fields(0)->AsInteger(), 3);
}
