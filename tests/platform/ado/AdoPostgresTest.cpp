#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoQuery.h"
#include "tests/support/db/DbTestSupport.h"

TEST(AdoPostgres, BuffersRowsAndFoldedNamesAreFoundInAnyCase)
{
  EnsureQtApp();
  SKIP_WITHOUT_PG(conninfo);
  TPgSchema schema(conninfo);
  TADOConnection conn(nullptr);
  conn.SetConnectionString(schema.ConnectionString());
  CreateSchema(conn, TSchemaEngine::PostgreSQL);
  ExecAll(conn, {"INSERT INTO pubmoneykind (mid, mname, leafflag) VALUES "
                 "('11','公共财政预算资金','0'),('12','基金预算资金','0')"});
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

// Every column type the buffer reads, as each value arrives (the Qt driver's
// forms), and a Null of every type in the second row.
TEST(AdoPostgres, EveryColumnTypeKeepsItsValueAndNull)
{
  EnsureQtApp();
  SKIP_WITHOUT_PG(conninfo);
  struct TCase {
    const char* expr;
    const char* type;
    Variant want;
  };
  const TCase cases[] = {
      {"true", "bool", Variant(true)},
      {"false", "bool", Variant(false)},
      {"7", "int2", Variant(int64_t(7))},
      {"(-2147483648)", "int4", Variant(int64_t(INT32_MIN))},
      {"9007199254740993", "int8", Variant(int64_t(9007199254740993))},
      {"(-9223372036854775808)", "int8", Variant(INT64_MIN)},
      {"12", "oid", Variant("12")},  // the Qt driver gives oid as text
      {"12345", "numeric", Variant(12345.0)},
      {"123456789.12::numeric/10000", "numeric", Variant(12345.678912)},
      {"1::numeric/3", "numeric", Variant(0.33333333333333333333)},
      {"-0.5", "numeric", Variant(-0.5)},
      {"1e300", "float8", Variant(1e300)},
      {"0.1", "float8", Variant(0.1)},
      {"1.5", "float4", Variant(1.5)},
      {"'abc'", "text", Variant("abc")},
      {"''", "text", Variant("")},
      {"'政府性基金'", "varchar(10)", Variant("政府性基金")},
      {"'ab'", "char(4)", Variant("ab  ")},
      {"'pg_class'", "name", Variant("pg_class")},
      {"'2013-05-06'", "date", Variant("2013-05-06")},
      {"'\\x4142'", "bytea", Variant("AB")},
      {"'{1,2}'", "int4[]", Variant("{1,2}")},
      {"'{\"a\": 1}'", "json", Variant("{\"a\": 1}")},
  };
  std::string first, second;
  int n = 0;
  for (const TCase& c : cases) {
    std::string col = "c" + std::to_string(n++);
    first += (first.empty() ? "" : ",") + std::string(c.expr) + "::" + c.type + " as " + col;
    second += (second.empty() ? "" : ",") + std::string("null::") + c.type;
  }
  TADOConnection conn(nullptr);
  conn.SetConnectionString(PgAdoString(conninfo));
  TADOQuery q(nullptr);
  q.SetConnection(&conn);
  q.SQL()->SetText("select " + first + " union all select " + second);
  q.Open();
  ASSERT_EQ(q.RecordCount(), 2);
  ASSERT_EQ(q.FieldCount(), n);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(std::string(cases[i].expr) + "::" + cases[i].type);
    EXPECT_EQ(q.Fields(i)->FieldName(), "c" + std::to_string(i));
    EXPECT_EQ(q.Fields(i)->Value().VarType(), cases[i].want.VarType());
    EXPECT_TRUE(q.Fields(i)->Value() == cases[i].want) << q.Fields(i)->AsString();
  }
  q.Next();
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(std::string("null::") + cases[i].type);
    EXPECT_TRUE(q.Fields(i)->IsNull());
    EXPECT_EQ(q.Fields(i)->AsString(), "");
  }
}

// The special values of the floating and numeric types.
TEST(AdoPostgres, NotANumberAndInfinitiesArriveAsDoubles)
{
  EnsureQtApp();
  SKIP_WITHOUT_PG(conninfo);
  TADOConnection conn(nullptr);
  conn.SetConnectionString(PgAdoString(conninfo));
  TADOQuery q(nullptr);
  q.SetConnection(&conn);
  q.SQL()->SetText("select 'NaN'::numeric, 'NaN'::float8, 'Infinity'::float8, '-Infinity'::float8, 'Infinity'::float4");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(std::isnan(q.Fields(0)->AsFloat()));
  EXPECT_TRUE(std::isnan(q.Fields(1)->AsFloat()));
  EXPECT_EQ(q.Fields(2)->AsFloat(), inf);
  EXPECT_EQ(q.Fields(3)->AsFloat(), -inf);
  EXPECT_EQ(q.Fields(4)->AsFloat(), inf);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(q.Fields(i)->Value().VarType(), Variant::Type::Double) << i;
}

// Many rows of mixed columns: every row arrives, in order, Nulls included.
TEST(AdoPostgres, ManyRowsArriveInOrder)
{
  EnsureQtApp();
  SKIP_WITHOUT_PG(conninfo);
  TADOConnection conn(nullptr);
  conn.SetConnectionString(PgAdoString(conninfo));
  TADOQuery q(nullptr);
  q.SetConnection(&conn);
  q.SQL()->SetText(
      "select i, 'r' || i as t, case when i % 3 = 0 then null else i::numeric/4 end as x "
      "from generate_series(1, 5000) i order by i");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 5000);
  int i = 1;
  for (q.First(); !q.Eof(); q.Next(), ++i) {
    ASSERT_EQ(q.Fields(0)->AsInteger(), i);
    ASSERT_EQ(q.Fields(1)->AsString(), "r" + std::to_string(i));
    if (i % 3 == 0) ASSERT_TRUE(q.Fields(2)->IsNull()) << i;
    else ASSERT_EQ(q.Fields(2)->AsFloat(), i / 4.0) << i;
  }
  EXPECT_EQ(i, 5001);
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

namespace {

// A value of the test server's libpq parameters.
std::string ConnValue(const std::string& conninfo, const std::string& key)
{
  const std::string all = " " + conninfo;
  size_t at = all.find(" " + key + "=");
  if (at == std::string::npos) return std::string();
  at += key.size() + 2;
  return all.substr(at, all.find(' ', at) - at);
}

void WriteFile(const std::string& path, const std::string& text, std::filesystem::perms mode)
{
  std::ofstream(path) << text;
  std::filesystem::permissions(path, mode);
}

// Whether the session of CONN runs over TLS, and as whom.
std::string SessionTls(TADOConnection& conn)
{
  TADOQuery q(nullptr);
  q.SetConnection(&conn);
  q.SQL()->SetText("select current_user || ' ' || ssl::text from pg_stat_ssl where pid = pg_backend_pid()");
  q.Open();
  return q.Fields(0)->AsString();
}

}  // namespace

// No password in the connection string: libpq's password file and service
// file serve it as they serve psql; a password file that others may read is
// ignored, as libpq ignores it.
TEST(AdoPostgres, PasswordFileAndServiceFileServeAStringWithoutPassword)
{
  EnsureQtApp();
  SKIP_WITHOUT_PG(conninfo);
  using std::filesystem::perms;
  TTempDir dir;
  const std::string host = ConnValue(conninfo, "host"), port = ConnValue(conninfo, "port");
  const std::string user = ConnValue(conninfo, "user"), db = ConnValue(conninfo, "dbname");
  const std::string passfile = dir.File("pgpass");
  WriteFile(passfile, host + ":" + port + ":*:" + user + ":" + ConnValue(conninfo, "password") + "\n",
            perms::owner_read | perms::owner_write);
  WriteFile(dir.File("pg_service.conf"),
            "[talvenor_desk]\nhost=" + host + "\nport=" + port + "\nuser=" + user + "\ndbname=" + db + "\n",
            perms::owner_read | perms::owner_write);
  setenv("PGPASSFILE", passfile.c_str(), 1);
  setenv("PGSERVICEFILE", dir.File("pg_service.conf").c_str(), 1);
  const std::string direct = "Provider=PostgreSQL;Host=" + host + ";Port=" + port + ";Database=" + db +
                             ";User ID=" + user + ";sslmode=disable";
  for (const std::string& text : {direct, std::string("Provider=PostgreSQL;Service=talvenor_desk;sslmode=disable")}) {
    TADOConnection conn(nullptr);
    conn.SetConnectionString(text);
    EXPECT_EQ(SessionTls(conn), user + " false") << text;
  }
  // The password file named in the string itself.
  unsetenv("PGPASSFILE");
  TADOConnection named(nullptr);
  named.SetConnectionString(direct + ";passfile=\"" + passfile + "\"");
  EXPECT_EQ(SessionTls(named), user + " false");
  // Readable by others: libpq takes no password from it.
  std::filesystem::permissions(passfile, perms::owner_read | perms::owner_write | perms::others_read);
  TADOConnection shared(nullptr);
  shared.SetConnectionString(direct + ";passfile=\"" + passfile + "\"");
  EXPECT_THROW(shared.Open(), EADOError);
}

// TLS for a server on the network: sslmode and sslrootcert pass through. The
// server's certificate verifies against its own CA and not against another
// one made here.
TEST(AdoPostgres, TlsVerifiesTheServerAgainstTheGivenCertificate)
{
  EnsureQtApp();
  SKIP_WITHOUT_PG(conninfo);
  const char* ca = std::getenv("TALVENOR_TEST_PG_CA");
  if (!ca || !*ca) GTEST_SKIP() << "TALVENOR_TEST_PG_CA is not set: the test server takes no TLS";
  TTempDir dir;
  const std::string other = dir.File("other-ca.crt");
  const std::string make =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
      "-subj /CN=other -keyout '" +
      dir.File("other.key") + "' -out '" + other + "' 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  TConnectionString cs = TConnectionString::Parse(PgAdoString(conninfo));
  cs.Remove("sslmode");
  for (const char* host : {"127.0.0.1", "localhost"}) {
    cs.Set("Host", host);
    TConnectionString tls = cs;
    tls.Set("sslmode", "verify-full");
    tls.Set("sslrootcert", ca);
    TADOConnection conn(nullptr);
    conn.SetConnectionString(tls.ToString());
    EXPECT_EQ(SessionTls(conn), ConnValue(conninfo, "user") + " true") << host;
  }
  cs.Set("sslmode", "verify-ca");
  cs.Set("sslrootcert", other);
  TADOConnection wrong(nullptr);
  wrong.SetConnectionString(cs.ToString());
  try {
    wrong.Open();
    FAIL();
  } catch (const EADOError& e) {
    EXPECT_NE(std::string(e.what()).find("certificate verify failed"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find(cs.Value("Password")), std::string::npos);
  }
}

// A session the server ended while the connection was idle is opened again
// for the first statement of the next command (once the event loop has run),
// and said; inside a command the statement meets the ended session and fails,
// and the one after it finds a new session.
TEST(AdoPostgres, AnEndedSessionIsOpenedAgainForTheNextCommand)
{
  EnsureQtApp();
  SKIP_WITHOUT_PG(conninfo);
  TADOConnection conn(nullptr), admin(nullptr);
  conn.SetConnectionString(PgAdoString(conninfo));
  admin.SetConnectionString(PgAdoString(conninfo));
  std::vector<std::string> events;
  conn.OnReconnect = [&](TADOConnection*, const std::string& what) { events.push_back(what); };
  auto backend = [&] {
    TADOQuery q(nullptr);
    q.SetConnection(&conn);
    q.SQL()->SetText("select pg_backend_pid()");
    q.Open();
    return q.Fields(0)->AsString();
  };
  auto terminate = [&](const std::string& pid) {
    admin.ExecuteSQL("select pg_terminate_backend(" + pid + ", 10000)");
    // The process is gone before its last words reach the client: a margin.
    usleep(300000);
  };
  const std::string first = backend();
  EXPECT_TRUE(events.empty());
  // Between two commands.
  terminate(first);
  QCoreApplication::processEvents();
  const std::string second = backend();
  EXPECT_NE(second, first);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find("PostgreSQL database"), std::string::npos) << events[0];
  // Inside a command: that statement fails, the next one reconnects.
  terminate(second);
  EXPECT_THROW(backend(), EADOError);
  EXPECT_EQ(events.size(), 1u);
  const std::string third = backend();
  EXPECT_NE(third, second);
  EXPECT_EQ(events.size(), 2u);
  // Broken under its own statement, the same.
  EXPECT_THROW(conn.ExecuteSQL("select pg_terminate_backend(pg_backend_pid())"), EADOError);
  EXPECT_NE(backend(), third);
  EXPECT_EQ(events.size(), 3u);
  // An open session is left as it is.
  QCoreApplication::processEvents();
  backend();
  EXPECT_EQ(events.size(), 3u);
}

// Kept sessions: the next connection of the same string takes the session
// that a freed one left, brought back to its start; another string, or
// keeping off, gets a session of its own, and dropping ends the kept ones.
TEST(AdoPostgres, AKeptSessionIsResetAndHandedOnlyToTheSameString)
{
  EnsureQtApp();
  SKIP_WITHOUT_PG(conninfo);
  const std::string str = PgAdoString(conninfo);
  auto value = [](TADOConnection& c, const char* sql) {
    TADOQuery q(nullptr);
    q.SetConnection(&c);
    q.SQL()->SetText(sql);
    q.Open();
    return q.Fields(0)->AsString();
  };
  // A session with state of its own; its backend's pid.
  auto leave = [&](const std::string& s) {
    TADOConnection c(nullptr);
    c.SetConnectionString(s);
    c.ExecuteSQL("set application_name = 'kept-test'");
    c.ExecuteSQL("set jit = on");
    c.ExecuteSQL("create temp table kept_t (x int)");
    return value(c, "select pg_backend_pid()");
  };
  TADOConnection::KeepSessions(true);
  const std::string first = leave(str);
  {
    TADOConnection next(nullptr);
    next.SetConnectionString(str);
    EXPECT_EQ(value(next, "select pg_backend_pid()"), first);
    EXPECT_NE(value(next, "show application_name"), "kept-test");
    EXPECT_EQ(value(next, "select coalesce(to_regclass('pg_temp.kept_t')::text, 'none')"), "none");
    EXPECT_EQ(value(next, "show jit"), "off");  // set up again
    TADOConnection other(nullptr);
    other.SetConnectionString(str + ";Connect Timeout=7");
    EXPECT_NE(value(other, "select pg_backend_pid()"), first);
  }
  TADOConnection::DropKeptSessions();
  TADOConnection admin(nullptr);
  admin.SetConnectionString(str);
  const std::string mine = value(admin, "select pg_backend_pid()");
  EXPECT_NE(mine, first);
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i, usleep(20000))
    gone = value(admin, ("select count(*) from pg_stat_activity where pid = " + first).c_str()) == "0";
  EXPECT_TRUE(gone) << "the dropped session is still on the server";
  TADOConnection::KeepSessions(false);
  EXPECT_NE(leave(str), leave(str));
}
