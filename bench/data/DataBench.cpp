// The report's statements through OpenDefQuery and the client buffer, beside
// the same statements read with the engine's own C client on the same data.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <mysql.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "bench/data/ReportStatements.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoQuery.h"
#include "platform/ado/ConnectionString.h"
#include "platform/rtl/Utf.h"
#include "plugin/PubVariableState.h"

namespace {

// An unset variable and an empty one both give the compiled-in default. The path carries no
// trailing slash; callers add their own.
std::string DataDir()
{
  const char* d = std::getenv("TALVENOR_BENCH_DATA");
  return d && *d ? d : TALVENOR_BENCH_DATA_DEFAULT;
}

// Throws on a nonzero exit status. The calls come from the setup in main, which catches nothing,
// so a failed generator ends the program before any benchmark runs.
void Run(const std::string& cmd)
{
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("failed: " + cmd);
}

// Demo data of LINES lines, made once and kept in the data folder.
std::string SqliteFile(int lines)
{
  std::filesystem::create_directories(DataDir());
  std::string path = DataDir() + "/lines" + std::to_string(lines) + ".db";
  // The file's existence is the only test: an existing lines100000.db is reused as it is, and must
  // be deleted to be generated anew. The seed is the same for the three engines, so they are
  // filled from the same generator settings.
  if (!std::filesystem::exists(path))
    Run(std::string(TALVENOR_GEN) + " --lines " + std::to_string(lines) + " --seed 1 --sqlite '" + path + "'");
  return path;
}

// Gives each size its own schema, such as bench_100000 for 100000 lines, and fills it on first
// use. The name returned goes into the search_path of the connections that read it.
std::string PgSchemaFor(const std::string& conninfo, int lines)
{
  std::string schema = "bench_" + std::to_string(lines);
  PGconn* c = PQconnectdb(conninfo.c_str());
  if (PQstatus(c) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(c));
  // Looks for the table rather than the schema, since a schema that exists but holds no table
  // still has to be filled. The count comes back as text, hence the comparison with "0".
  PGresult* r = PQexec(c, ("select count(*) from pg_class k join pg_namespace n on n.oid=k.relnamespace "
                           "where n.nspname='" +
                           schema + "' and k.relname='busibudgetadj'")
                              .c_str());
  bool exists = std::string(PQgetvalue(r, 0, 0)) != "0";
  PQclear(r);
  // The schema has to exist before the generator connects with it as its search_path; an existing
  // one is left untouched. The result of the statement is needed only to be freed.
  PQclear(PQexec(c, ("create schema if not exists " + schema).c_str()));
  PQfinish(c);
  if (!exists)
    Run(std::string(TALVENOR_GEN) + " --lines " + std::to_string(lines) + " --seed 1 --postgres \"" + conninfo +
        " options='-c search_path=" + schema + "'\"");
  return schema;
}

// Rewrites a libpq connection string for the data layer: "host=h port=5432" becomes
// "Provider=PostgreSQL;Host=h;Port=5432" followed by the options. Keys other than the five below
// are dropped, and values may not contain spaces, because a space ends a token.
std::string PgAdo(const std::string& conninfo, const std::string& schema)
{
  std::string s = "Provider=PostgreSQL";
  size_t p = 0;
  while (p < conninfo.size()) {
    size_t e = conninfo.find(' ', p);
    if (e == std::string::npos) e = conninfo.size();
    std::string tok = conninfo.substr(p, e - p);
    // Steps over the space. After the last token p is one past the size, which ends the loop; a
    // doubled space only yields an empty token, skipped below for want of an '='.
    p = e + 1;
    auto eq = tok.find('=');
    if (eq == std::string::npos) continue;
    std::string k = tok.substr(0, eq), v = tok.substr(eq + 1);
    if (k == "host") s += ";Host=" + v;
    else if (k == "port") s += ";Port=" + v;
    else if (k == "dbname") s += ";Database=" + v;
    else if (k == "user") s += ";User ID=" + v;
    else if (k == "password") s += ";Password=" + v;
  }
  // The search_path lets the statements name tables and views without a schema, as LinesStatement
  // does.
  return s + ";options=\"-c search_path=" + schema + "\"";
}

// "host=H port=P user=U password=W" of TALVENOR_TEST_MARIADB, as a map.
std::map<std::string, std::string> Parameters(const std::string& conninfo)
{
  std::map<std::string, std::string> out;
  size_t p = 0;
  while (p < conninfo.size()) {
    size_t e = conninfo.find(' ', p);
    if (e == std::string::npos) e = conninfo.size();
    std::string tok = conninfo.substr(p, e - p);
    p = e + 1;
    auto eq = tok.find('=');
    // Only the first '=' separates, so a value may contain more of them; of a repeated key the
    // last value stays.
    if (eq != std::string::npos) out[tok.substr(0, eq)] = tok.substr(eq + 1);
  }
  return out;
}

// An empty DB connects without a default database, which MariaDbFor needs while the database may
// not exist yet. The caller closes the handle.
MYSQL* MariaDbConnect(const std::string& conninfo, const std::string& db)
{
  // Looking up an absent key yields an empty string, so a missing port becomes 0, which the client
  // library takes as its default port.
  auto p = Parameters(conninfo);
  MYSQL* c = mysql_init(nullptr);
  // Character set options apply when the connection is made, so this has to come before
  // mysql_real_connect.
  mysql_options(c, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (!mysql_real_connect(c, p["host"].c_str(), p["user"].c_str(), p["password"].c_str(),
                          db.empty() ? nullptr : db.c_str(), static_cast<unsigned>(std::atoi(p["port"].c_str())),
                          nullptr, 0))
    throw std::runtime_error(mysql_error(c));
  return c;
}

// The database of LINES lines of demo data on the MariaDB server, made once.
std::string MariaDbFor(const std::string& conninfo, int lines)
{
  std::string db = "bench_" + std::to_string(lines);
  MYSQL* c = MariaDbConnect(conninfo, "");
  std::string q =
      "select count(*) from information_schema.tables where table_schema='" + db + "' and table_name='busibudgetadj'";
  mysql_real_query(c, q.data(), q.size());
  MYSQL_RES* r = mysql_store_result(c);
  // Without a result set the table counts as absent and the generator runs. The result is fetched
  // and freed before the next statement, as the connection cannot take another one while rows are
  // pending.
  bool exists = r && std::string(mysql_fetch_row(r)[0]) != "0";
  if (r) mysql_free_result(r);
  // The binary collation compares and sorts texts by code point, so upper and lower case differ.
  q = "create database if not exists " + db + " character set utf8mb4 collate utf8mb4_bin";
  mysql_real_query(c, q.data(), q.size());
  mysql_close(c);
  if (!exists)
    Run(std::string(TALVENOR_GEN) + " --lines " + std::to_string(lines) + " --seed 1 --mariadb \"" + conninfo +
        " dbname=" + db + "\"");
  return db;
}

std::string MariaDbAdo(const std::string& conninfo, const std::string& db)
{
  auto p = Parameters(conninfo);
  return "Provider=MariaDB;Host=" + p["host"] + ";Port=" + p["port"] + ";Database=" + db + ";User ID=" + p["user"] +
         ";Password=" + p["password"];
}

// Every line of the department prefix, as stored: many rows of every column
// type, where reading the rows is the cost.
std::string LinesStatement() { return "select * from vwbudgetadj where datayear=2013 and eid like '101%'"; }

// Both statements cover department prefix 101 and the default year 2013, the same range as
// LinesStatement; the detail one is narrowed further to one fund nature.
TReportFilter Filter(bool detail)
{
  TReportFilter f;
  f.deptPrefix = "101";
  f.deptName = "教育局";
  f.fundNature = detail ? "11" : "";
  return f;
}

// The data layer: one "Def" connection per data set, kept open.
struct TAdoSide {
  // Declared before context, so it is destroyed after the object that holds its bare address.
  std::unique_ptr<TDbManager> manager;
  TPubVariable context{};
  explicit TAdoSide(const std::string& connectionString) : manager(new TDbManager(nullptr))
  {
    manager->ConnectionString = Utf8ToWide(connectionString);
    context.DbManager = manager.get();
  }
};

// Touches every field of every row, so the cost of converting values is measured along with
// fetching them. Text adds its length, anything else is read as a number.
void ReadAll(TARQuery* q, benchmark::State& state)
{
  double sum = 0;
  size_t bytes = 0;
  for (q->First(); !q->Eof(); q->Next())
    for (int i = 0; i < q->FieldCount(); ++i) {
      TField* f = q->Fields(i);
      if (f->Value().VarType() == Variant::Type::Text) bytes += f->AsString().size();
      else sum += f->AsFloat();
    }
  benchmark::DoNotOptimize(sum);
  benchmark::DoNotOptimize(bytes);
  state.counters["rows"] = q->RecordCount();
}

void BenchAdo(benchmark::State& state, std::shared_ptr<TAdoSide> side, bool detail)
{
  // The global points at this side's context while the benchmark runs, set before DefConnection
  // and OpenDefQuery are called and cleared at the end. The statement is composed once, outside
  // the timed loop.
  PubVariable = &side->context;
  TAdoConn* def = DefConnection();
  std::string sql = detail ? DetailStatement(def, Filter(true)) : SummaryStatement(def, Filter(false));
  for (auto _ : state) {
    // Declared inside the loop, so releasing the query and its rows is part of each measured
    // iteration.
    IARQueryPtr q;
    if (!OpenDefQuery(sql, q)) throw std::runtime_error("OpenDefQuery failed");
    ReadAll(q->GetQuery(), state);
  }
  PubVariable = nullptr;
}

void BenchSqliteC(benchmark::State& state, std::string path, std::string provider, bool detail)
{
  sqlite3* db = nullptr;
  // Without the create flag a missing file is not replaced by a new empty database.
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(db, "PRAGMA cache_size=-2000", nullptr, nullptr, nullptr);  // as the data layer does
  // Serves only to tell the statement builders which engine to compose for; the rows are read
  // through db.
  TAdoConn conn(nullptr);
  conn.SetConnectionString(provider);
  std::string sql = detail ? DetailStatement(&conn, Filter(true)) : SummaryStatement(&conn, Filter(false));
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
    // SQLite's text pointers last only until the next step, so the values are copied out, which
    // also gives this baseline a client-side buffer to fill.
    std::vector<std::string> texts;
    std::vector<double> numbers;
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++rows;
      for (int i = 0, n = sqlite3_column_count(st); i < n; ++i) {
        // SQLite types belong to the value, not the column, so each is asked anew. A null falls to
        // the number branch and is stored as 0, whereas the libpq and MariaDB loops skip nulls.
        if (sqlite3_column_type(st, i) == SQLITE_TEXT)
          texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
        else numbers.push_back(sqlite3_column_double(st, i));
      }
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(texts.data());
    state.counters["rows"] = rows;
  }
  sqlite3_close(db);
}

void BenchLibpq(benchmark::State& state, std::string conninfo, std::string schema, bool detail)
{
  // The session starts in the schema's search_path and with just-in-time compilation off, so
  // compiling expressions does not enter the timings.
  PGconn* c = PQconnectdb((conninfo + " options='-c search_path=" + schema + " -c jit=off'").c_str());
  TAdoConn conn(nullptr);
  conn.SetConnectionString("Provider=PostgreSQL");
  std::string sql = detail ? DetailStatement(&conn, Filter(true)) : SummaryStatement(&conn, Filter(false));
  for (auto _ : state) {
    // PQexec returns once the whole result is in client memory; the loops below only read from it.
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) throw std::runtime_error(PQresultErrorMessage(r));
    std::vector<std::string> texts;
    int rows = PQntuples(r), cols = PQnfields(r);
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) {
        if (PQgetisnull(r, i, j)) continue;
        Oid t = PQftype(r, j);
        // Values arrive in text form, so numbers are parsed here to match the conversion the data
        // layer does.
        if (t == 25 /* text */) texts.emplace_back(PQgetvalue(r, i, j), PQgetlength(r, i, j));
        else benchmark::DoNotOptimize(std::strtod(PQgetvalue(r, i, j), nullptr));
      }
    PQclear(r);
    state.counters["rows"] = rows;
  }
  PQfinish(c);
}

// The statement through TADOQuery, its rows read by the engine's client
// (CLIENT) or through Qt's value conversions.
void BenchQuery(benchmark::State& state, std::string connection, std::string sql, bool client)
{
  TADOConnection conn(nullptr);
  conn.SetConnectionString(connection);
  for (auto _ : state) {
    // A new query each time over the one connection: opening and reading are measured, connecting
    // is not.
    TADOQuery q(nullptr);
    q.SetConnection(&conn);
    // The reader is chosen before Open; the check after it stops the run if the other one was
    // used, so the "ado" and "qt" figures cannot be mixed up.
    q.SetClientReader(client);
    q.SQL()->SetText(sql);
    q.Open();
    if (q.ReadByClient() != client) throw std::runtime_error("not read as asked");
    double sum = 0;
    size_t bytes = 0;
    for (q.First(); !q.Eof(); q.Next())
      for (int i = 0; i < q.FieldCount(); ++i) {
        TField* f = q.Fields(i);
        if (f->Value().VarType() == Variant::Type::Text) bytes += f->AsString().size();
        else sum += f->AsFloat();
      }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(bytes);
    state.counters["rows"] = q.RecordCount();
  }
}

void BenchMariaDbC(benchmark::State& state, std::string conninfo, std::string db, std::string sql)
{
  MYSQL* c = MariaDbConnect(conninfo, db);
  // The first mode makes || join strings instead of meaning OR, the second makes a backslash in a
  // literal an ordinary character. Both last for the session, so once before the loop is enough.
  const char* mode = "SET SESSION sql_mode='PIPES_AS_CONCAT,NO_BACKSLASH_ESCAPES'";  // as the route sets it up
  mysql_real_query(c, mode, std::strlen(mode));
  for (auto _ : state) {
    if (mysql_real_query(c, sql.data(), sql.size()) != 0) throw std::runtime_error(mysql_error(c));
    MYSQL_RES* r = mysql_store_result(c);
    const unsigned cols = mysql_num_fields(r);
    const MYSQL_FIELD* fields = mysql_fetch_fields(r);
    std::vector<std::string> texts;
    int rows = 0;
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
      ++rows;
      // The lengths belong to the row fetched last and have to be asked for again after each
      // fetch.
      const unsigned long* len = mysql_fetch_lengths(r);
      for (unsigned i = 0; i < cols; ++i) {
        if (!row[i]) continue;
        if (IS_NUM(fields[i].type)) benchmark::DoNotOptimize(std::strtod(row[i], nullptr));
        else texts.emplace_back(row[i], len[i]);
      }
    }
    mysql_free_result(r);
    benchmark::DoNotOptimize(texts.data());
    state.counters["rows"] = rows;
  }
  mysql_close(c);
}

// The same data through the ODBC bridge and Debian's drivers.
std::string OdbcSqlite(const std::string& path) { return "Provider=MSDASQL;Driver={SQLite3};Database=" + path; }

// Borrows PgAdo and the connection string parser to pick out the parts. The braces let a password
// contain a semicolon, and the schema is selected by a statement run on connecting.
std::string OdbcPostgres(const std::string& conninfo, const std::string& schema)
{
  const TConnectionString ado = TConnectionString::Parse(PgAdo(conninfo, schema));
  return "Provider=MSDASQL;Driver={PostgreSQL Unicode};Server=" + ado.Value("Host") + ";Port=" + ado.Value("Port") +
         ";Database=" + ado.Value("Database") + ";UID=" + ado.Value("User ID") + ";PWD={" + ado.Value("Password") +
         "};ConnSettings={SET search_path TO " + schema + "}";
}

std::string OdbcMariaDb(const std::string& conninfo, const std::string& db)
{
  auto p = Parameters(conninfo);
  return "Provider=MSDASQL;Driver={MariaDB Unicode};Server=" + p["host"] + ";Port=" + p["port"] + ";Database=" + db +
         ";UID=" + p["user"] + ";PWD={" + p["password"] + "}";
}

// Registers names such as "ODBC/SQLite/lines/100000". Passing true means BenchQuery throws unless
// the rows are read by the client reader.
void RegisterOdbc(const std::string& engine, const std::string& connection, int lines, int iters)
{
  benchmark::RegisterBenchmark(("ODBC/" + engine + "/lines/" + std::to_string(lines)).c_str(), BenchQuery, connection,
                               LinesStatement(), true)
      ->Iterations(iters)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

// Generates the data and registers the benchmarks first, then runs them. Registered arguments are
// kept as copies, so the strings local to the loop may go out of scope before the run. A benchmark
// filter limits what runs, not which data is made.
int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  std::vector<int> sizes = {100000, 1000000};
  // Replaces both default sizes by a single one.
  if (const char* s = std::getenv("TALVENOR_BENCH_LINES")) sizes = {std::atoi(s)};
  for (int lines : sizes) {
    int iters = lines >= 1000000 ? 3 : 10;
    std::string path = SqliteFile(lines);
    std::string ado = "Provider=SQLite;Data Source=" + path;
    // Shared by the summary and detail benchmarks of this size, which keep it alive after the loop
    // has moved on.
    auto side = std::make_shared<TAdoSide>(ado);
    for (bool detail : {false, true}) {
      std::string name = std::string(detail ? "detail" : "summary") + "/" + std::to_string(lines);
      benchmark::RegisterBenchmark(("SQLite/ado/" + name).c_str(), BenchAdo, side, detail)
          ->Iterations(iters)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("SQLite/capi/" + name).c_str(), BenchSqliteC, path, std::string("Provider=SQLite"),
                                   detail)
          ->Iterations(iters)
          ->Unit(benchmark::kMillisecond);
    }
    RegisterOdbc("SQLite", OdbcSqlite(path), lines, iters);
    // The server engines take part only when their variable is set and not empty; SQLite needs no
    // server and is measured in every run.
    if (const char* pg = std::getenv("TALVENOR_TEST_PG"); pg && *pg) {
      std::string schema = PgSchemaFor(pg, lines);
      auto pside = std::make_shared<TAdoSide>(PgAdo(pg, schema));
      for (bool detail : {false, true}) {
        std::string name = std::string(detail ? "detail" : "summary") + "/" + std::to_string(lines);
        benchmark::RegisterBenchmark(("PostgreSQL/ado/" + name).c_str(), BenchAdo, pside, detail)
            ->Iterations(iters)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("PostgreSQL/libpq/" + name).c_str(), BenchLibpq, std::string(pg), schema, detail)
            ->Iterations(iters)
            ->Unit(benchmark::kMillisecond);
      }
      RegisterOdbc("PostgreSQL", OdbcPostgres(pg, schema), lines, iters);
    }
    if (const char* my = std::getenv("TALVENOR_TEST_MARIADB"); my && *my) {
      const std::string db = MariaDbFor(my, lines);
      const std::string ado = MariaDbAdo(my, db);
      // Names the engine for the statement builders. The statements are composed here because
      // BenchQuery and BenchMariaDbC take finished SQL, unlike BenchAdo, and so all three routes
      // get identical text.
      TAdoConn kind(nullptr);
      kind.SetConnectionString("Provider=MariaDB");
      const std::pair<const char*, std::string> statements[] = {{"summary", SummaryStatement(&kind, Filter(false))},
                                                                {"detail", DetailStatement(&kind, Filter(true))},
                                                                {"lines", LinesStatement()}};
      for (const auto& [what, sql] : statements) {
        std::string name = std::string(what) + "/" + std::to_string(lines);
        benchmark::RegisterBenchmark(("MariaDB/ado/" + name).c_str(), BenchQuery, ado, sql, true)
            ->Iterations(iters)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("MariaDB/qt/" + name).c_str(), BenchQuery, ado, sql, false)
            ->Iterations(iters)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("MariaDB/capi/" + name).c_str(), BenchMariaDbC, std::string(my), db, sql)
            ->Iterations(iters)
            ->Unit(benchmark::kMillisecond);
      }
      RegisterOdbc("MariaDB", OdbcMariaDb(my, db), lines, iters);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
