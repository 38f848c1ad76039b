/*
 * Builds and takes down the surroundings the component tests share: the forms layer, a SQLite file
 * with seven unit rows, and an open connection to it. TearDown drains queued calls before it frees
 * the connection they may still use. ServeUntil waits while it keeps the main thread handling
 * messages.
 */
#include "tests/components/ComponentsTestSupport.h"

bool ServeUntil(const std::function<bool()>& pred, std::chrono::seconds limit)
{
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of zero.
    if (std::chrono::steady_clock::now() > deadline) return false;
    Application->HandleMessage();
  }
  return true;
}

void ComponentsTest::SetUp()
{
  EnsureQtApp();
  FormsInitialization();
  Application->SetServices(&FServices);
  CreateSqliteDatabase(FDir.File("units.db"));
  FConn = Create<TADOConnection>(nullptr);
  FConn->SetConnectionString(SqliteConnectionString(FDir.File("units.db")));
  FConn->SetLoginPrompt(false);
  FConn->Open();
  ExecAll(
      *FConn,
      {"create table unit (id varchar(10), pid varchar(10), name varchar(40), leaf varchar(1), code varchar(10))",
       "insert into unit values ('1', '0', '华东', '0', 'E')", "insert into unit values ('2', '0', '华北', '0', 'N')",
       "insert into unit values ('3', '0', 'O''Brien', '', 'X')",
       "insert into unit values ('11', '1', '上海', '1', 'SH')",
       "insert into unit values ('12', '1', '江苏', '0', 'JS')",
       "insert into unit values ('121', '12', '南京', '1', 'NJ')",
       "insert into unit values ('21', '2', '北京', '1', 'BJ')"});
}

void ComponentsTest::TearDown()
{
  // Threads still queued free themselves here.
  while (CheckSynchronize()) {}
  Application->ProcessMessages();
  TObject::Free(FConn);
  // FServices is a member of the fixture, so the application must let go of it before the fixture
  // is destroyed.
  Application->SetServices(nullptr);
  Application->ProcessMessages();
  FormsFinalization();
}
