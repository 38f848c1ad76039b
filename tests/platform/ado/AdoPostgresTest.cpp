#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoQuery.h"
#include "tests/platform/ado/support/DbTestSupport.h"

TEST(AdoPostgres, BuffersRowsAndFoldedNamesAreFoundInAnyCase)
{
  EnsureQtApp();
  SKIP_WITHOUT_PG(conninfo);
  TPgSchema schema(conninfo);
  TADOConnection conn(nullptr);
  conn.SetConnectionString(schema.ConnectionString());
  CreateSchema(conn, TSchemaEngine::PostgreSQL);
  ExecAll(conn, {"INSERT INTO pubmoneykind (mid, mname, leafflag) VALUES ('11','公共财政预算资金','0'),('12','基金预算资金','0')"});
  TADOQuery q(nullptr);
  q.SetConnection(&conn);
  q.SQL()->SetText("select Mid as Id, MName, null as Nix, 12345::numeric/10000 as part from PubMoneyKind order by mid");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 2);
  EXPECT_EQ(q.Fields(0)->FieldName(), "id");  // PostgreSQL folds unquoted names
  EXPECT_EQ(q.FieldByName("ID")->AsString(), "11");
  EXPECT_EQ(q.FieldByName("mname")->AsString(), "公共财政预算资金");
  EXPECT_TRUE(q.FieldByName("NIX")->IsNull());
  EXPECT_DOUBLE_EQ(q.FieldByName("Part")->AsFloat(), 1.2345);
  q.Next();
  EXPECT_EQ(q.FieldByName("MNAME")->AsString(), "基金预算资金");
  q.Next();
  EXPECT_TRUE(q.Eof());
}

TEST(AdoPostgres, SessionsRunWithoutJit)
{
  EnsureQtApp();
  SKIP_WITHOUT_PG(conninfo);
  TADOConnection conn(nullptr);
  conn.SetConnectionString(PgAdoString(conninfo));
  TADOQuery q(nullptr);
  q.SetConnection(&conn);
  q.SQL()->SetText("show jit");
  q.Open();
  EXPECT_EQ(q.Fields(0)->AsString(), "off");
}

TEST(AdoPostgres, ErrorsCarrySqlstateAndNeverThePassword)
{
  EnsureQtApp();
  SKIP_WITHOUT_PG(conninfo);
  std::string ado = PgAdoString(conninfo);
  std::string password = TConnectionString::Parse(ado).Value("Password");
  TADOConnection conn(nullptr);
  conn.SetConnectionString(ado);
  TADOQuery q(nullptr);
  q.SetConnection(&conn);
  q.SQL()->SetText("select nosuchcolumn from pg_class");
  try {
    q.Open();
    FAIL();
  } catch (const EADOError& e) {
    EXPECT_EQ(e.NativeError(), "42703");
    EXPECT_NE(e.DatabaseText().find("nosuchcolumn"), std::string::npos);
    if (!password.empty()) {
      EXPECT_EQ(e.Message().find(password), std::string::npos);
    }
  }
  // A wrong password: the server refuses (when it asks for passwords at
  // all), and the text never repeats what was tried.
  TConnectionString wrong = TConnectionString::Parse(ado);
  wrong.Set("Password", "Wr0ngPassw0rd-xyz");
  wrong.Set("Database", "no_such_database_xyz");
  TADOConnection bad(nullptr);
  bad.SetConnectionString(wrong.ToString());
  try {
    bad.Open();
    FAIL();
  } catch (const EADOError& e) {
    EXPECT_EQ(std::string(e.what()).find("Wr0ngPassw0rd-xyz"), std::string::npos) << e.what();
    EXPECT_EQ(e.DriverText().find("Wr0ngPassw0rd-xyz"), std::string::npos);
    EXPECT_EQ(e.DatabaseText().find("Wr0ngPassw0rd-xyz"), std::string::npos);
  }
}

// A server that accepts the TCP connection and never answers: the connect
// time-out must end the attempt.
TEST(AdoPostgres, ASilentServerEndsAtTheConnectTimeout)
{
  EnsureQtApp();
  int s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(s, 4), 0);
  socklen_t len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  TADOConnection conn(nullptr);
  conn.SetConnectionString("Provider=PostgreSQL;Host=127.0.0.1;Port=" + std::to_string(port) +
                           ";Database=x;User ID=x;Password=secretvalue;Connect Timeout=2;sslmode=disable");
  try {
    conn.Open();
    FAIL();
  } catch (const EADOError& e) {
    EXPECT_EQ(std::string(e.what()).find("secretvalue"), std::string::npos);
  }
  EXPECT_FALSE(conn.Connected());
  close(s);
}
