/*
 * Creates and drops the databases that tests run against: a SQLite file, or a schema or database
 * with a generated name on a server that an environment variable describes. OpenSchemaDatabase
 * picks among them by engine, points the caller's connection at the result and creates the host
 * schema there. Server parameters arrive as key=value words and are turned into ADO-style strings,
 * which OdbcBridgeString can rewrite for the ODBC provider. The server fixtures create in the
 * constructor and drop in the destructor, each time over a short-lived connection of their own, so
 * a fixture must outlive the connections that use its database.
 */
#include "tests/support/db/DbTestSupport.h"

#include <QCoreApplication>
#include <atomic>
#include <cstdlib>
#include <random>
#include <sstream>
#include <unistd.h>

#include "platform/ado/AdoConnection.h"

void EnsureQtApp()
{
  if (QCoreApplication::instance()) return;
  // QCoreApplication keeps referring to argc and argv after its constructor returns, so both are
  // static. The object is never deleted and lasts until the process ends.
  static int argc = 1;
  static char name[] = "talvenor-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

TTempDir::TTempDir()
{
  // mkdtemp overwrites the six X in place, so it needs a writable string, and tmpl holds the real
  // folder name afterwards.
  std::string tmpl = (std::filesystem::temp_directory_path() / "talvenor-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  FPath = tmpl;
}

TTempDir::~TTempDir()
{
  // The overload with an error code reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

std::string SqliteConnectionString(const std::string& path) { return "Provider=SQLite;Data Source=\"" + path + "\""; }

void ExecAll(TADOConnection& conn, const std::vector<std::string>& statements)
{
  for (const std::string& s : statements) conn.ExecuteSQL(s);
}

void CreateSchema(TADOConnection& conn, TSchemaEngine engine) { ExecAll(conn, SchemaStatements(engine)); }

// Opening with "wb" truncates, so an existing file at this path loses its content before the
// schema is created.
void CreateSqliteDatabase(const std::string& path)
{
  // An empty file is a valid empty SQLite database.
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path);
  fclose(f);
  TADOConnection conn(nullptr);
  conn.SetConnectionString(SqliteConnectionString(path));
  CreateSchema(conn, TSchemaEngine::SQLite);
}

std::string OdbcBridgeString(const std::string& adoString)
{
  const TConnectionString ado = TConnectionString::Parse(adoString);
  TConnectionString odbc;
  odbc.Set("Provider", "MSDASQL");
  if (RouteOf(ado.Value("Provider")).Engine == TAdoEngine::SQLite) {
    odbc.Set("Driver", "SQLite3");
    odbc.Set("Database", ado.Value("Data Source"));
    return odbc.ToString();
  }
  if (RouteOf(ado.Value("Provider")).Engine == TAdoEngine::MariaDB) {
    odbc.Set("Driver", "MariaDB Unicode");
    odbc.Set("Server", ado.Value("Host"));
    odbc.Set("Port", ado.Value("Port"));
    odbc.Set("Database", ado.Value("Database"));
    odbc.Set("UID", ado.Value("User ID"));
    odbc.Set("PWD", ado.Value("Password"));
    return odbc.ToString();
  }
  // Whatever is neither SQLite nor MariaDB is treated as PostgreSQL.
  odbc.Set("Driver", "PostgreSQL Unicode");
  odbc.Set("Server", ado.Value("Host"));
  odbc.Set("Port", ado.Value("Port"));
  odbc.Set("Database", ado.Value("Database"));
  odbc.Set("UID", ado.Value("User ID"));
  odbc.Set("PWD", ado.Value("Password"));
  // "-c search_path=NAME": the schema of the test.
  const std::string options = ado.Value("options");
  // The name is what follows the first '=': "-c search_path=t_7_1_42" becomes "SET search_path TO
  // t_7_1_42". Without a '=', npos + 1 wraps to 0 and the whole text is used.
  if (!options.empty()) odbc.Set("ConnSettings", "SET search_path TO " + options.substr(options.find('=') + 1));
  return odbc.ToString();
}

// When this returns false, neither conn nor schema has been touched. For SQLite schema also stays
// as it was, since the file is removed with dir.
bool OpenSchemaDatabase(TSchemaEngine engine, const TTempDir& dir, const std::string& name, TADOConnection& conn,
                        std::unique_ptr<TServerDatabase>& schema)
{
  if (engine == TSchemaEngine::SQLite) {
    CreateSqliteDatabase(dir.File(name));
    conn.SetConnectionString(SqliteConnectionString(dir.File(name)));
    return true;
  }
  if (engine == TSchemaEngine::MariaDB) {
    auto my = MariaDbConnInfo();
    if (!my) return false;
    schema = std::make_unique<TMariaDbDatabase>(*my);
    conn.SetConnectionString(schema->ConnectionString());
    CreateSchema(conn, TSchemaEngine::MariaDB);
    return true;
  }
  auto pg = PgConnInfo();
  if (!pg) return false;
  schema = std::make_unique<TPgSchema>(*pg);
  conn.SetConnectionString(schema->ConnectionString());
  CreateSchema(conn, TSchemaEngine::PostgreSQL);
  return true;
}

const char* SchemaEngineName(TSchemaEngine engine)
{
  switch (engine) {
    case TSchemaEngine::SQLite: return "SQLite";
    case TSchemaEngine::PostgreSQL: return "PostgreSQL";
    // With no default label, a compiler can warn when an engine is added but not named here.
    case TSchemaEngine::MariaDB: break;
  }
  return "MariaDB";
}

std::optional<std::string> MariaDbConnInfo()
{
  const char* v = std::getenv("TALVENOR_TEST_MARIADB");
  // A variable that is set but empty counts as not set.
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> PgConnInfo()
{
  const char* v = std::getenv("TALVENOR_TEST_PG");
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

namespace {

// Splits at whitespace and then at the first '=', so "password=a=b" gives "password" and "a=b". A
// value cannot hold a space, and words without '=' are dropped.
std::vector<std::pair<std::string, std::string>> ParseConnInfo(const std::string& conninfo)
{
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(conninfo);
  std::string tok;
  while (in >> tok) {
    auto eq = tok.find('=');
    if (eq == std::string::npos) continue;
    out.emplace_back(tok.substr(0, eq), tok.substr(eq + 1));
  }
  return out;
}

}  // namespace

std::string PgAdoString(const std::string& conninfo, const std::string& searchPath)
{
  std::string s = "Provider=PostgreSQL";
  // Keys not listed here are left out of the result.
  for (auto& [k, v] : ParseConnInfo(conninfo)) {
    if (k == "host") s += ";Host=" + v;
    else if (k == "port") s += ";Port=" + v;
    else if (k == "dbname") s += ";Database=" + v;
    else if (k == "user") s += ";User ID=" + v;
    else if (k == "password") s += ";Password=\"" + v + "\"";
    else if (k == "sslmode") s += ";sslmode=" + v;
  }
  if (!searchPath.empty()) s += ";options=\"-c search_path=" + searchPath + "\"";
  return s;
}

TPgSchema::TPgSchema(const std::string& conninfo) : FConnInfo(conninfo)
{
  static std::atomic<int> serial{0};
  std::random_device rd;
  // The process id keeps parallel binaries apart, the counter keeps objects within one process
  // apart, and the random part makes a clash with a leftover schema unlikely. A name looks like
  // t_4711_1_90210, which needs no quoting in SQL.
  FName = "t_" + std::to_string(getpid()) + "_" + std::to_string(++serial) + "_" + std::to_string(rd() % 100000);
  TADOConnection conn(nullptr);
  conn.SetConnectionString(PgAdoString(conninfo));
  conn.ExecuteSQL("CREATE SCHEMA " + FName);
}

TPgSchema::~TPgSchema()
{
  // An exception leaving a destructor would end the test binary, so a failed drop is swallowed and
  // the schema stays on the server. CASCADE is needed because PostgreSQL refuses to drop a schema
  // that still holds objects.
  try {
    TADOConnection conn(nullptr);
    conn.SetConnectionString(PgAdoString(FConnInfo));
    conn.ExecuteSQL("DROP SCHEMA " + FName + " CASCADE");
  } catch (...) {
  }
}

std::string TPgSchema::ConnInfo() const { return FConnInfo + " options='-c search_path=" + FName + "'"; }

std::string MariaDbAdoString(const std::string& conninfo, const std::string& database)
{
  std::string s = "Provider=MariaDB";
  for (auto& [k, v] : ParseConnInfo(conninfo)) {
    if (k == "host") s += ";Host=" + v;
    else if (k == "port") s += ";Port=" + v;
    else if (k == "user") s += ";User ID=" + v;
    else if (k == "password") s += ";Password=\"" + v + "\"";
  }
  // The database comes from the argument alone; a dbname in conninfo is ignored. The fixture
  // passes an empty name to connect while its database does not exist yet, and again to drop it.
  if (!database.empty()) s += ";Database=" + database;
  return s;
}

TMariaDbDatabase::TMariaDbDatabase(const std::string& conninfo) : FConnInfo(conninfo)
{
  static std::atomic<int> serial{0};
  std::random_device rd;
  FName = "t_" + std::to_string(getpid()) + "_" + std::to_string(++serial) + "_" + std::to_string(rd() % 100000);
  TADOConnection conn(nullptr);
  conn.SetConnectionString(MariaDbAdoString(conninfo, ""));
  // The _bin collation compares by character code, so 'a' and 'A' are different values in
  // comparisons and unique keys.
  conn.ExecuteSQL("CREATE DATABASE " + FName + " CHARACTER SET utf8mb4 COLLATE utf8mb4_bin");
}

TMariaDbDatabase::~TMariaDbDatabase()
{
  try {
    TADOConnection conn(nullptr);
    conn.SetConnectionString(MariaDbAdoString(FConnInfo, ""));
    conn.ExecuteSQL("DROP DATABASE " + FName);
  } catch (...) {
  }
}
