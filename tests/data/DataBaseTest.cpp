/*
 * Checks the database layer, mostly against a SQLite file: a manager with a list of named
 * connections, a default connection made on demand, and queries that free themselves with their
 * last reference. The helpers find the manager through the global PubVariable, which the fixture
 * points at its own context and some tests redirect for a while. OpenDefQuery reports failure as
 * false and keeps the message for TakeDefQueryFailure, while OpenQuery lets the exception through.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "data/untDataBase.h"
#include "platform/classes/ClassInfo.h"
#include "platform/rtl/Utf.h"
#include "plugin/PubVariableState.h"
#include "tests/support/db/DbTestSupport.h"

namespace {

// Records which watched components were destroyed, optionally touching the
// query's references while it goes.
class TWatcher : public TComponent {
public:
  explicit TWatcher(TComponent* owner) : TComponent(owner) {}
  void Notification(TComponent* c, TOperation op) override
  {
    if (op == opRemove) {
      ++Removed;
      // On a query with no other reference, this takes the count from zero to one and back, the
      // very step that normally makes a query free itself.
      if (auto* q = dynamic_cast<TARQuery*>(c); q && TouchReferences) {
        IARQueryPtr ref(static_cast<IARQuery*>(q));
        ref = nullptr;
      }
    }
    TComponent::Notification(c, op);
  }
  int Removed = 0;
  bool TouchReferences = false;
};

class DataBase : public testing::Test {
protected:
  void SetUp() override
  {
    EnsureQtApp();
    FPath = FDir.File("host.db");
    CreateSqliteDatabase(FPath);
    FManager = Create<TDbManager>(nullptr);
    FManager->ConnectionString = Utf8ToWide(SqliteConnectionString(FPath));
    FContext = TPubVariable{2013, FManager, nullptr, 0, nullptr, nullptr};
    PubVariable = &FContext;
    // This first call also creates and registers the default connection, so in tests on FManager
    // "Def" already holds index 0.
    DefConnection()->ExecuteSQL(
        "INSERT INTO pubdept (eid, ename, class) VALUES ('101','教育局',0),('101001','教育局',1)");
  }
  void TearDown() override
  {
    // Cleared before the manager is freed, so that the global does not lead to a destroyed object.
    PubVariable = nullptr;
    TObject::Free(FManager);
  }
  TTempDir FDir;
  std::string FPath;
  TDbManager* FManager = nullptr;
  TPubVariable FContext{};
};

}  // namespace

TEST_F(DataBase, DefConnectionIsCreatedOnceWithTheManagersSettings)
{
  // A separate manager is needed to watch the first creation, because the fixture's already has
  // its default connection.
  TDbManager manager(nullptr);
  manager.LoginPrompt = true;
  manager.ConnectionString = u"Provider=SQLite;Data Source=nowhere.db";
  TPubVariable ctx{2013, &manager, nullptr, 0, nullptr, nullptr};
  PubVariable = &ctx;
  TAdoConn* def = DefConnection();
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->ConnectionString(), "Provider=SQLite;Data Source=nowhere.db");
  EXPECT_TRUE(def->LoginPrompt());
  // The settings are only copied over: DefConnection does not open the connection, so a database
  // that does not exist causes no error here.
  EXPECT_FALSE(def->Connected());
  EXPECT_EQ(def->Owner(), nullptr);
  EXPECT_EQ(manager.Connections->Count(), 1);
  EXPECT_EQ(manager.Connections->Strings(0), "Def");
  EXPECT_EQ(DefConnection(), def);
  // Names are compared without regard to case: "DEF" and "def" both find "Def", and none of the
  // lookups adds an entry.
  EXPECT_EQ(manager.GetConnection("DEF"), def);
  EXPECT_EQ(manager.IndexOfConnection("def"), 0);
  EXPECT_EQ(manager.IndexOfConnection("Other"), -1);
  EXPECT_EQ(manager.Connections->Count(), 1);
  // ctx and manager are locals that end with this test, so the global must point back to the
  // fixture's context.
  PubVariable = &FContext;
}

TEST_F(DataBase, AddConnectionRefusesARegisteredName)
{
  TAdoConn* def = DefConnection();
  // NewConnection only creates the object; it enters the list through AddConnection.
  TAdoConn* second = FManager->NewConnection(nullptr);
  try {
    FManager->AddConnection(second, "DEF");
    FAIL();
  } catch (const TExceptDbManager& e) {
    EXPECT_EQ(e.Message(), "一个名为DEF的TAdoConn对象已经存在！");
  }
  EXPECT_EQ(FManager->Connections->Count(), 1);
  EXPECT_EQ(FManager->Connections->Objects(0), def);
  // The refused connection must not be tied to the manager. It has no owner either, so the test
  // frees it itself.
  EXPECT_FALSE(second->HasFreeNotification(FManager));
  TObject::Free(second);
}

TEST_F(DataBase, ADestroyedConnectionLeavesTheList)
{
  auto* owner = Create<TComponent>(nullptr);
  TAdoConn* conn = FManager->NewConnection(owner);
  FManager->AddConnection(conn, "Other");
  EXPECT_EQ(FManager->IndexOfConnection("Other"), 1);
  // The owner destroys its connection, and the manager removes the entry without a call from the
  // test.
  TObject::Free(owner);
  EXPECT_EQ(FManager->IndexOfConnection("Other"), -1);
}

TEST_F(DataBase, QueriesFreeThemselvesWithTheirLastReference)
{
  TWatcher watcher(nullptr);
  IARQueryPtr q;
  ASSERT_TRUE(OpenDefQuery("select eid, ename from pubdept order by eid", q));
  TARQuery* obj = q->GetQuery();
  EXPECT_EQ(obj->RefCount(), 1);
  EXPECT_TRUE(obj->Active());
  EXPECT_EQ(obj->RecordCount(), 2);
  obj->FreeNotification(&watcher);
  {
    IARQueryPtr copy = q;
    EXPECT_EQ(obj->RefCount(), 2);
  }
  EXPECT_EQ(watcher.Removed, 0);
  void* viaQi = nullptr;
  EXPECT_EQ(obj->QueryInterface(IID_IARQuery, &viaQi), S_OK);
  EXPECT_EQ(viaQi, static_cast<IARQuery*>(obj));
  EXPECT_EQ(obj->QueryInterface(IID_IInterface, &viaQi), S_OK);
  // A successful QueryInterface adds a reference, so the two calls raise the count from 1 to 3.
  // viaQi is a plain pointer that releases nothing, hence the two calls of _Release.
  EXPECT_EQ(obj->RefCount(), 3);
  obj->_Release();
  obj->_Release();
  const TGUID other{0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  EXPECT_EQ(obj->QueryInterface(other, &viaQi), E_NOINTERFACE);
  // An unknown interface also clears the pointer left by the previous call and adds no reference.
  EXPECT_EQ(viaQi, nullptr);
  // With the count back at 1, this drops the last reference, and the watcher hears of the
  // destruction exactly once.
  q = nullptr;
  EXPECT_EQ(watcher.Removed, 1);
}

TEST_F(DataBase, ReleaseQueryFreesOnlyAnUnreferencedQuery)
{
  TWatcher watcher(nullptr);
  IARQueryPtr held;
  ASSERT_TRUE(OpenDefQuery("select * from pubdept", held));
  held->GetQuery()->FreeNotification(&watcher);
  held->GetQuery()->Close();
  // held still counts as one reference, so the query must survive this call, even though it is
  // closed.
  ReleaseQuery(held->GetQuery());
  EXPECT_EQ(watcher.Removed, 0);
  EXPECT_EQ(held->GetQuery()->RefCount(), 1);

  // This query was never put into an IARQueryPtr, so nothing references it and ReleaseQuery
  // destroys it.
  TARQuery* loose = Create<TARQuery>(nullptr);
  loose->FreeNotification(&watcher);
  ReleaseQuery(loose);
  EXPECT_EQ(watcher.Removed, 1);
  // Null is accepted and does nothing.
  ReleaseQuery(nullptr);
}

TEST_F(DataBase, ReferencesDroppedDuringDestructionStartNoSecondOne)
{
  TWatcher watcher(nullptr);
  watcher.TouchReferences = true;
  TARQuery* q = Create<TARQuery>(nullptr);
  q->FreeNotification(&watcher);
  TObject::Free(q);  // the watcher takes and drops a reference meanwhile
  // Had the dropped reference started another destruction, the watcher would have counted more
  // than one.
  EXPECT_EQ(watcher.Removed, 1);
}

TEST_F(DataBase, OpenDefQueryFailsQuietlyAndKeepsTheCallersReference)
{
  IARQueryPtr q;
  ASSERT_TRUE(OpenDefQuery("select eid from pubdept where eid='101'", q));
  TARQuery* before = q->GetQuery();
  EXPECT_FALSE(OpenDefQuery("select nosuchcolumn from pubdept", q));
  // The caller's reference is replaced only on success. The old query stays open with its count of
  // 1 and still delivers "101".
  EXPECT_EQ(q->GetQuery(), before);
  EXPECT_EQ(before->RefCount(), 1);
  EXPECT_EQ(q->GetQuery()->Fields(0)->AsString(), "101");
  EXPECT_FALSE(OpenDefQuery("", q));
  EXPECT_EQ(q->GetQuery(), before);

  // Without a context there is no manager to ask; this too gives false instead of an exception.
  PubVariable = nullptr;
  EXPECT_FALSE(OpenDefQuery("select 1", q));
  EXPECT_EQ(q->GetQuery(), before);
}

TEST_F(DataBase, OpenQueryClearsTheReferenceAndPassesErrorsOn)
{
  TWatcher watcher(nullptr);
  IARQueryPtr q;
  ASSERT_TRUE(OpenDefQuery("select 1", q));
  q->GetQuery()->FreeNotification(&watcher);
  // Unlike OpenDefQuery, this gives up the caller's query even when the new statement fails. q
  // held its last reference, so the old query is destroyed.
  EXPECT_THROW(OpenQuery(DefConnection(), "select nosuchcolumn from pubdept", q), EADOError);
  EXPECT_FALSE(q);
  EXPECT_EQ(watcher.Removed, 1);
}

TEST_F(DataBase, AMissingOrDeadDatabaseMakesOpenDefQueryFalse)
{
  struct Case {
    const char* what;
    std::string connection;
  } cases[] = {
      {"missing SQLite file", SqliteConnectionString(FDir.File("missing.db"))},
      {"closed PostgreSQL port", "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=x;User ID=x;Connect Timeout=2"},
      {"unknown ODBC driver", "Provider=SQLOLEDB;Driver={No Such Driver};Server=x"},
      {"unreadable string", "Provider=SQLite;Data Source=\"open"},
  };
  for (const Case& c : cases) {
    // Each case needs a new manager, since a manager creates its default connection once and would
    // keep the first case's string.
    TDbManager manager(nullptr);
    manager.ConnectionString = Utf8ToWide(c.connection);
    TPubVariable ctx{2013, &manager, nullptr, 0, nullptr, nullptr};
    PubVariable = &ctx;
    IARQueryPtr q;
    EXPECT_FALSE(OpenDefQuery("select 1", q)) << c.what;
    EXPECT_FALSE(q) << c.what;
  }
  // SQLite by default creates a file that is missing, so this proves that the failed open left
  // none behind.
  EXPECT_FALSE(std::filesystem::exists(FDir.File("missing.db")));
  PubVariable = &FContext;
}

TEST_F(DataBase, AFailedOpenDefQueryKeepsTheEnginesMessageUntilItIsTaken)
{
  // Discards a message that an earlier failure may have left.
  TakeDefQueryFailure();
  IARQueryPtr q;
  EXPECT_FALSE(OpenDefQuery("select nosuchcolumn from pubdept", q));
  ASSERT_TRUE(OpenDefQuery("select 1", q));  // a later success does not hide it
  EXPECT_NE(TakeDefQueryFailure().find("no such column: nosuchcolumn"), std::string::npos);
  // Taking the message also empties it, so a second call returns an empty string.
  EXPECT_EQ(TakeDefQueryFailure(), "");

  struct Case {
    const char* what;
    std::string connection, part;
  } cases[] = {
      {"missing SQLite file", SqliteConnectionString(FDir.File("missing.db")), "missing.db"},
      {"closed PostgreSQL port",
       "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=x;User ID=x;Password=Geheim42;Connect Timeout=2",
       "Connection refused"},
  };
  for (const Case& c : cases) {
    TDbManager manager(nullptr);
    manager.ConnectionString = Utf8ToWide(c.connection);
    TPubVariable ctx{2013, &manager, nullptr, 0, nullptr, nullptr};
    PubVariable = &ctx;
    EXPECT_FALSE(OpenDefQuery("select 1", q)) << c.what;
    const std::string message = TakeDefQueryFailure();
    EXPECT_NE(message.find(c.part), std::string::npos) << c.what << ": " << message;
    // The engine's message must not repeat the password from the connection string.
    EXPECT_EQ(message.find("Geheim42"), std::string::npos) << c.what << ": " << message;
  }
  PubVariable = nullptr;
  EXPECT_FALSE(OpenDefQuery("select 1", q));
  // A missing manager leaves a message as well, so the caller can tell it from an engine error.
  EXPECT_EQ(TakeDefQueryFailure(), "没有数据库连接管理器！");
  PubVariable = &FContext;
}
