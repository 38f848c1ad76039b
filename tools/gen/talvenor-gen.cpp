// talvenor-gen: creates the host database schema and fills it with
// deterministic demo data, on a SQLite file, a PostgreSQL or a MariaDB database.
#include <libpq-fe.h>
#include <mysql.h>
#include <sqlite3.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/Schema.h"
#include "platform/grid/SafeFile.h"
#include "platform/rtl/ExitStatus.h"
#include "tools/gen/DemoData.h"

namespace {

// Goes to stdout for --help and to stderr after a usage error. The ranges and defaults quoted here
// are fixed text, so they must be kept in step with ParseArgs and the kMaxOffice constants.
const char* const kUsage =
    "usage: talvenor-gen --lines N [--seed S] [--departments D [--units U]]\n"
    "                    (--sqlite FILE | --postgres CONNINFO | --mariadb CONNINFO) [--force]\n"
    "  --lines N      budget-adjustment lines to create (0 to 100000000)\n"
    "  --seed S       seed of the generator (default 1); the same arguments give the same data\n"
    "  --departments D  a bureau of D generated departments (1 to 899, codes 101 on) instead of\n"
    "                 the nine demo departments\n"
    "  --units U      units per generated department, its own office included (1 to 999, default 10)\n"
    "  --sqlite FILE  create the SQLite database FILE\n"
    "  --postgres CI  fill the PostgreSQL database of the libpq parameters CI\n"
    "  --mariadb CI   fill the MariaDB (MySQL) database of the parameters CI, written as for\n"
    "                 --postgres: \"host=H port=P dbname=D user=U password=W\" (or socket=PATH);\n"
    "                 its tables are dropped first, so a failure leaves them incomplete\n"
    "  --force        replace an existing database file or existing schema objects\n";

// Thrown by ParseArgs, it makes main print the usage text and return kExitUsage. The MariaDB
// target throws it too, after the arguments have been read, and main then reports it like any
// other failure.
struct TUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The -1 values mean "not given", which lets ParseArgs tell a missing option from a real number; 0
// is a valid count of lines.
struct TOptions {
  int64_t lines = -1;
  uint64_t seed = 1;
  int departments = 0;  // 0: the demo departments
  int units = -1;
  std::string sqlite, postgres, mariadb;
  bool force = false;
};

// Accepts plain digits only, with a minus for signed types: from_chars takes no leading blank or
// plus sign and ignores the locale. A value too large for T is reported through ec and refused
// just like one outside min and max.
template <class T>
T ParseNumber(const std::string& opt, const std::string& text, T max, T min = 0)
{
  T v{};
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The pointer test refuses text with a tail: for "12x" the parse succeeds but stops at the x.
  if (text.empty() || ec != std::errc() || p != text.data() + text.size() || v < min || v > max)
    throw TUsageError(opt + " needs a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                      ", not '" + text + "'");
  return v;
}

TOptions ParseArgs(int argc, char** argv)
{
  TOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i onto the value, so the loop does not read it as an option. Each option may call it
    // only once, and whatever follows is taken, even if it starts with dashes.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw TUsageError(a + " needs a value");
      return argv[++i];
    };
    if (a == "--lines") o.lines = ParseNumber<int64_t>(a, value(), 100000000);
    else if (a == "--seed") o.seed = ParseNumber<uint64_t>(a, value(), UINT64_MAX);
    else if (a == "--departments") o.departments = ParseNumber<int>(a, value(), kMaxOfficeDepartments, 1);
    else if (a == "--units") o.units = ParseNumber<int>(a, value(), kMaxOfficeUnits, 1);
    else if (a == "--sqlite") o.sqlite = value();
    else if (a == "--postgres") o.postgres = value();
    else if (a == "--mariadb") o.mariadb = value();
    else if (a == "--force") o.force = true;
    else if (a == "--help" || a == "-h") {
      fputs(kUsage, stdout);
      // Leaves before the checks below, so --help works without --lines or a target.
      exit(kExitDone);
    } else throw TUsageError("unknown argument '" + a + "'");
  }
  if (o.lines < 0) throw TUsageError("--lines is missing");
  // Must come before the default is filled in, while -1 still shows that --units was absent.
  if (o.departments == 0 && o.units >= 0) throw TUsageError("--units goes with --departments");
  if (o.units < 0) o.units = 10;
  // Each empty() adds 0 or 1, so a sum of 2 means that exactly one target was named. An empty
  // value counts as not given.
  if (o.sqlite.empty() + o.postgres.empty() + o.mariadb.empty() != 2)
    throw TUsageError("give exactly one of --sqlite, --postgres and --mariadb");
  return o;
}

// ---- targets ----------------------------------------------------------------------

class TTarget {
public:
  // main owns the target through a pointer to this base. Fill calls Begin, Exec, Insert and
  // Commit, then AddLine with Flush and Commit, and at last Analyze; Finish comes after Fill.
  virtual ~TTarget() = default;
  // Runs one statement and throws if it fails. Insert and the default Begin, Commit and Analyze
  // all go through here.
  virtual void Exec(const std::string& sql) = 0;
  virtual void Begin() { Exec("BEGIN"); }
  virtual void Commit() { Exec("COMMIT"); }
  // A target may hold lines back in a batch, so Flush has to run before a Commit that is meant to
  // include them.
  virtual void AddLine(const TDemoLine& l) = 0;
  virtual void Flush() {}
  // Statistics for the planner, once the indexes are there.
  virtual void Analyze() { Exec("ANALYZE"); }
  // Makes the filled database the target; until then the old one stands.
  virtual void Finish() = 0;
  // Rows of the small tables, as literal SQL values.
  void Insert(const std::string& table, const std::string& columns, const std::vector<std::vector<std::string>>& rows)
  {
    // The values go into the statement as they are, so text must have passed through Lit. An empty
    // text is then still two quotes, which is why v.empty() reliably marks the first field.
    for (const auto& r : rows) {
      std::string v;
      for (const std::string& f : r) v += (v.empty() ? "" : ",") + f;
      Exec("INSERT INTO " + table + " (" + columns + ") VALUES (" + v + ")");
    }
  }
};

// Doubles each single quote, so it's becomes 'it''s'. Backslashes are left alone, which on MariaDB
// relies on the NO_BACKSLASH_ESCAPES mode set when connecting.
std::string Lit(const std::string& s)
{
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

class TSqliteTarget : public TTarget {
public:
  TSqliteTarget(const std::string& path, bool force) : FPath(path)
  {
    std::error_code ec;
    // Checked before any work is done, so a missing --force costs no filling time.
    if (std::filesystem::exists(path, ec) && !force)
      throw std::runtime_error("'" + path + "' exists already; give --force to replace it");
    // A fresh clone has no demo/ folder yet.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // is_directory is asked first because create_directories also returns false when the folder is
    // there already.
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec) &&
        !std::filesystem::create_directories(parent, ec))
      throw std::runtime_error("cannot create the folder '" + parent.string() + "': " + ec.message());
    // Built under a hidden name beside the target and renamed into place only
    // when complete: a kill or a full disk leaves the old database as it was,
    // and a half-built one never carries the target's name.
    FFile = std::make_unique<grid::TSafeFile>(path);
    if (sqlite3_open_v2(FFile->TempPath().c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error("cannot create '" + path + "': " + sqlite3_errmsg(FDb));
    // A half-written file is never renamed into place, so no journal is needed.
    Exec("PRAGMA journal_mode=OFF");
    // Does not wait for the disk after writes.
    Exec("PRAGMA synchronous=OFF");
    // A negative size is in KiB: 262144 KiB are 256 MiB of page cache.
    Exec("PRAGMA cache_size=-262144");
  }
  ~TSqliteTarget() override
  {
    // The statement goes first, since sqlite3_close refuses to close a connection that still has
    // one. After Finish both pointers are null and closing does nothing.
    if (FInsert) sqlite3_finalize(FInsert);
    sqlite3_close(FDb);
  }
  // The order matters: the statement is finalized, the connection closed so that the file is
  // complete, and only then is the file moved to its final name.
  void Finish() override
  {
    Exec("PRAGMA journal_mode=DELETE");
    if (FInsert) sqlite3_finalize(FInsert);
    // Cleared so that the destructor does not finalize it a second time.
    FInsert = nullptr;
    if (sqlite3_close(FDb) != SQLITE_OK)
      throw std::runtime_error("cannot finish '" + FPath + "': " + sqlite3_errmsg(FDb));
    FDb = nullptr;
    FFile->Commit();
    // Journals beside the target belonged to the database it replaced.
    std::error_code ec;
    // Removed only after the rename, because until then they may still be needed by the old
    // database. Left in place, they could be applied to the new one. A missing file is no error
    // here, as ec is ignored.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) std::filesystem::remove(FPath + suffix, ec);
  }
  void Exec(const std::string& sql) override
  {
    char* err = nullptr;
    if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      // Copied first, since the message belongs to SQLite and is freed on the next line.
      std::string m = err ? err : "unknown error";
      sqlite3_free(err);
      throw std::runtime_error("SQLite: " + m + " in: " + sql.substr(0, 200));
    }
  }
  void AddLine(const TDemoLine& l) override
  {
    // Prepared at the first line rather than in the constructor, because the table does not exist
    // until Fill has created it.
    if (!FInsert) {
      const char* sql =
          "INSERT INTO busibudgetadj (adjid, datayear, eid, mid, bid, iid, pid, IPid, BKid, BType, BTypeChild, status, "
          "deptclass, BudgMoney) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
      if (sqlite3_prepare_v2(FDb, sql, -1, &FInsert, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(FDb));
    }
    sqlite3_bind_int64(FInsert, 1, l.adjid);
    sqlite3_bind_int(FInsert, 2, l.datayear);
    // In the order of the column list, as the loop binds them by position: eid is parameter 3 and
    // status parameter 12.
    const std::string* texts[] = {&l.eid,  &l.mid,  &l.bid,   &l.iid,        &l.pid,
                                  &l.ipid, &l.bkid, &l.btype, &l.btypechild, &l.status};
    for (int i = 0; i < 10; ++i)
      sqlite3_bind_text(FInsert, 3 + i, texts[i]->c_str(), static_cast<int>(texts[i]->size()), SQLITE_STATIC);
    sqlite3_bind_int(FInsert, 13, l.deptclass);
    // 123405 fen are stored as 1234.05 yuan, in the nearest double.
    sqlite3_bind_double(FInsert, 14, static_cast<double>(l.cents) / 100.0);
    if (sqlite3_step(FInsert) != SQLITE_DONE) throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(FDb));
    // Makes the statement ready for the next line. The old bindings stay, but each call sets all
    // 14 again before stepping; the texts, bound without a copy, need to live only as long as l.
    sqlite3_reset(FInsert);
  }

private:
  std::string FPath;
  std::unique_ptr<grid::TSafeFile> FFile;
  sqlite3* FDb = nullptr;
  sqlite3_stmt* FInsert = nullptr;
};

class TPostgresTarget : public TTarget {
public:
  // 1000 rows of 14 columns take 14000 parameters; one PostgreSQL statement allows 65535, so the
  // batch must stay below 4682 rows.
  static constexpr int kBatch = 1000;
  static constexpr int kColumns = 14;

  TPostgresTarget(const std::string& conninfo, bool force)
  {
    FConn = PQconnectdb(conninfo.c_str());
    if (PQstatus(FConn) != CONNECTION_OK) throw std::runtime_error(std::string("PostgreSQL: ") + PQerrorMessage(FConn));
    // The names in the demo data are sent as UTF-8, whatever encoding the client would use by
    // default.
    PQsetClientEncoding(FConn, "UTF8");
    // Silences the notices that DROP ... IF EXISTS gives for absent objects.
    Exec("SET client_min_messages = warning");
    // One transaction from the drops to the last index: a kill or a failure
    // leaves the old tables as they were.
    Exec("BEGIN");
    std::string names;
    for (const std::string& o : SchemaObjects()) names += (names.empty() ? "" : ",") + Lit(o);
    PGresult* r = PQexec(FConn, ("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                 "WHERE n.nspname = current_schema() AND c.relname IN (" +
                                 names + ")")
                                    .c_str());
    // Not cleared here, because the count is read from the result next.
    Check(r, PGRES_TUPLES_OK);
    bool exists = std::string(PQgetvalue(r, 0, 0)) != "0";
    PQclear(r);
    if (exists) {
      if (!force) throw std::runtime_error("the database holds the demo tables already; give --force to replace them");
      // The view needs its own statement, as DROP TABLE fails on a view. CASCADE below also
      // removes other objects that depend on the tables.
      Exec("DROP VIEW IF EXISTS vwbudgetadj");
      for (const std::string& o : SchemaObjects())
        if (o != "vwbudgetadj") Exec("DROP TABLE IF EXISTS " + o + " CASCADE");
    }
  }
  // Closing the connection with the transaction still open makes the server roll it back, which is
  // how a failed run keeps the old tables.
  ~TPostgresTarget() override { PQfinish(FConn); }
  // The fill's own transactions are parts of the one that Finish commits.
  void Begin() override {}
  void Commit() override {}
  // VACUUM runs in no transaction: after the commit, when the new tables are
  // whole. The vacuum also sets the visibility map, without which no
  // index-only scan skips the table. Only the tables made here: a vacuum of
  // the whole database would wait on, and deadlock with, other schemas'
  // work on a shared server.
  void Analyze() override {}
  void Finish() override
  {
    // Sent through Exec because Commit is overridden to do nothing. If the vacuum below fails, the
    // new tables are already in place.
    Exec("COMMIT");
    std::string tables;
    for (const std::string& o : SchemaObjects())
      if (o != "vwbudgetadj") tables += (tables.empty() ? "" : ", ") + o;
    Exec("VACUUM ANALYZE " + tables);
  }
  // Expects a command without rows, so a SELECT would be reported as a failure; the constructor's
  // query calls PQexec itself.
  void Exec(const std::string& sql) override { Check(PQexec(FConn, sql.c_str()), PGRES_COMMAND_OK, true); }
  void AddLine(const TDemoLine& l) override
  {
    FPending.push_back(l);
    if (FPending.size() == kBatch) Flush();
  }
  // Prepares one statement per batch size and reuses it. 2500 lines run ins1000 twice and then
  // ins500 once for the rest.
  void Flush() override
  {
    if (FPending.empty()) return;
    const int n = static_cast<int>(FPending.size());
    std::string name = "ins" + std::to_string(n);
    // The commas on both sides keep ins100 from being found inside ins1000.
    if (FPrepared.find("," + name + ",") == std::string::npos) {
      std::string sql =
          "INSERT INTO busibudgetadj (adjid, datayear, eid, mid, bid, iid, pid, IPid, BKid, BType, BTypeChild, status, "
          "deptclass, BudgMoney) VALUES ";
      for (int r = 0; r < n; ++r) {
        sql += r ? ",(" : "(";
        // Numbers run on across rows: the first column of the second row is 1 * 14 + 0 + 1, or
        // $15.
        for (int c = 0; c < kColumns; ++c) sql += (c ? ",$" : "$") + std::to_string(r * kColumns + c + 1);
        sql += ")";
      }
      Check(PQprepare(FConn, name.c_str(), sql.c_str(), 0, nullptr), PGRES_COMMAND_OK, true);
      FPrepared += "," + name + ",";
    }
    std::vector<std::string> values;
    values.reserve(static_cast<size_t>(n) * kColumns);
    for (const TDemoLine& l : FPending) {
      values.push_back(std::to_string(l.adjid));
      values.push_back(std::to_string(l.datayear));
      for (const std::string* s :
           {&l.eid, &l.mid, &l.bid, &l.iid, &l.pid, &l.ipid, &l.bkid, &l.btype, &l.btypechild, &l.status})
        values.push_back(*s);
      values.push_back(std::to_string(l.deptclass));
      // Sent as decimal text, so the amount does not pass through a floating-point value.
      values.push_back(YuanText(l.cents));
    }
    std::vector<const char*> ptrs;
    // Taken only when values is complete, as growing the vector could move the strings and leave
    // the pointers dangling.
    for (const std::string& v : values) ptrs.push_back(v.c_str());
    // The null arrays mean that types are inferred and all values are text. An empty string
    // arrives as an empty string; only a null pointer would be NULL.
    Check(PQexecPrepared(FConn, name.c_str(), static_cast<int>(ptrs.size()), ptrs.data(), nullptr, nullptr, 0),
          PGRES_COMMAND_OK, true);
    FPending.clear();
  }

private:
  // On failure it frees the result itself before throwing. On success the caller still owns it
  // unless clear is set.
  void Check(PGresult* r, ExecStatusType want, bool clear = false)
  {
    if (PQresultStatus(r) != want) {
      std::string m = PQresultErrorMessage(r);
      PQclear(r);
      throw std::runtime_error("PostgreSQL: " + m);
    }
    if (clear) PQclear(r);
  }
  PGconn* FConn = nullptr;
  std::vector<TDemoLine> FPending;
  std::string FPrepared;
};

// "key=value key='quoted value'" parameters, as libpq writes them.
std::vector<std::pair<std::string, std::string>> ParseParameters(const std::string& text)
{
  // Reads host=db password='a b' as two pairs. The key is everything up to the equals sign, so a
  // blank before that sign stays part of the key.
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    const size_t eq = text.find('=', i);
    if (eq == std::string::npos) throw TUsageError("--mariadb: '" + text.substr(i) + "' is no key=value");
    std::string key = text.substr(i, eq - i), value;
    i = eq + 1;
    if (i < text.size() && text[i] == '\'') {
      // Inside quotes a backslash takes the next character as it is, so 'it\'s' yields it's. An
      // unquoted value ends at the first blank and keeps its backslashes.
      for (++i; i < text.size() && text[i] != '\''; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i];
      }
      if (i >= text.size()) throw TUsageError("--mariadb: the value of " + key + " has no closing quote");
      ++i;
    } else {
      while (i < text.size() && text[i] != ' ') value += text[i++];
    }
    out.emplace_back(key, value);
  }
  return out;
}

class TMariaDbTarget : public TTarget {
public:
  static constexpr int kBatch = 1000;

  TMariaDbTarget(const std::string& conninfo, bool force)
  {
    std::string host, user, password, dbname, socket;
    unsigned port = 0;
    // A key given twice takes its last value.
    for (const auto& [k, v] : ParseParameters(conninfo)) {
      if (k == "host") host = v;
      else if (k == "port") port = ParseNumber<unsigned>("--mariadb port", v, 65535, 1);
      else if (k == "user") user = v;
      else if (k == "password") password = v;
      else if (k == "dbname") dbname = v;
      else if (k == "socket") socket = v;
      else throw TUsageError("--mariadb: unknown parameter '" + k + "'");
    }
    if (dbname.empty()) throw TUsageError("--mariadb needs dbname=");
    FConn = mysql_init(nullptr);
    if (!FConn) throw std::runtime_error("MariaDB: out of memory");
    // Has to be set before connecting, as the character set is agreed on during the handshake.
    mysql_options(FConn, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // A null host or socket and port 0 leave the choice to the client library's defaults.
    if (!mysql_real_connect(FConn, host.empty() ? nullptr : host.c_str(), user.c_str(), password.c_str(),
                            dbname.c_str(), port, socket.empty() ? nullptr : socket.c_str(), 0))
      throw std::runtime_error(std::string("MariaDB: ") + mysql_error(FConn));
    // The statements' forms, as the MariaDB route sets them up.
    Exec(
        "SET SESSION sql_mode='PIPES_AS_CONCAT,NO_BACKSLASH_ESCAPES,STRICT_TRANS_TABLES,"
        "ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION'");
    std::string names;
    for (const std::string& o : SchemaObjects()) names += (names.empty() ? "" : ",") + Lit(o);
    // Count gives -1 when no number comes back; being unequal to 0, that is treated like existing
    // tables.
    if (Count("SELECT count(*) FROM information_schema.tables WHERE table_schema = database() AND table_name IN (" +
              names + ")") != 0) {
      if (!force) throw std::runtime_error("the database holds the demo tables already; give --force to replace them");
      // Its DDL commits at once: no transaction keeps the old tables.
      Exec("DROP VIEW IF EXISTS vwbudgetadj");
      for (const std::string& o : SchemaObjects())
        if (o != "vwbudgetadj") Exec("DROP TABLE IF EXISTS " + o);
    }
  }
  ~TMariaDbTarget() override { mysql_close(FConn); }
  void Analyze() override
  {
    // ANALYZE TABLE wants its tables named, so the default statement does not fit. The view is
    // left out, as it holds no rows of its own.
    std::string tables;
    for (const std::string& o : SchemaObjects())
      if (o != "vwbudgetadj") tables += (tables.empty() ? "" : ", ") + o;
    Exec("ANALYZE TABLE " + tables);
  }
  // Nothing is left to put in place: the tables were filled under their final names and Fill has
  // committed the last lines.
  void Finish() override {}
  // The result must be fetched and freed even though nobody reads it, or the connection would
  // refuse the next statement as out of sync.
  void Exec(const std::string& sql) override
  {
    if (mysql_real_query(FConn, sql.data(), sql.size()) != 0)
      throw std::runtime_error(std::string("MariaDB: ") + mysql_error(FConn) + " in: " + sql.substr(0, 200));
    // Statements such as ANALYZE TABLE answer with rows.
    if (MYSQL_RES* r = mysql_store_result(FConn)) mysql_free_result(r);
  }
  void AddLine(const TDemoLine& l) override
  {
    // Builds the VALUES list as text, one bracketed row per line. Amounts go in as unquoted
    // decimal literals, so they stay exact.
    FPending += FPending.empty() ? "(" : ",(";
    FPending += std::to_string(l.adjid) + "," + std::to_string(l.datayear);
    for (const std::string* s :
         {&l.eid, &l.mid, &l.bid, &l.iid, &l.pid, &l.ipid, &l.bkid, &l.btype, &l.btypechild, &l.status})
      FPending += "," + Lit(*s);
    FPending += "," + std::to_string(l.deptclass) + "," + YuanText(l.cents) + ")";
    if (++FRows == kBatch) Flush();
  }
  void Flush() override
  {
    // An INSERT with an empty VALUES list is a syntax error, and Fill also flushes when nothing is
    // pending.
    if (FRows == 0) return;
    Exec(
        "INSERT INTO busibudgetadj (adjid, datayear, eid, mid, bid, iid, pid, IPid, BKid, BType, BTypeChild, status, "
        "deptclass, BudgMoney) VALUES " +
        FPending);
    FPending.clear();
    FRows = 0;
  }

private:
  long long Count(const std::string& sql)
  {
    if (mysql_real_query(FConn, sql.data(), sql.size()) != 0)
      throw std::runtime_error(std::string("MariaDB: ") + mysql_error(FConn));
    MYSQL_RES* r = mysql_store_result(FConn);
    MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr;
    // Read before the result is freed, since row points into it.
    long long n = row && row[0] ? std::atoll(row[0]) : -1;
    if (r) mysql_free_result(r);
    return n;
  }
  MYSQL* FConn = nullptr;
  std::string FPending;
  int FRows = 0;
};

// Works in a fixed order: tables, small reference tables, lines, indexes, statistics. Building the
// indexes over the full table costs less than updating them with each insert. Putting the result
// in place is left to Finish.
void Fill(TTarget& t, TSchemaEngine engine, const std::vector<TDemoUnit>& units, int64_t lines, uint64_t seed)
{
  t.Begin();
  for (const std::string& s : SchemaStatements(engine, TSchemaPart::Tables)) t.Exec(s);
  std::vector<std::vector<std::string>> rows;
  for (const TDemoUnit& u : units)
    rows.push_back(
        {Lit(u.eid), Lit(u.pareid), Lit(u.leafflag), Lit(u.ename), std::to_string(u.cls), Lit(u.specialaccount)});
  t.Insert("pubdept", "eid, pareid, leafflag, ename, class, specialaccount", rows);
  // The same list serves all four small tables, so it is emptied before each refill.
  rows.clear();
  for (const TDemoMoneyKind& m : DemoMoneyKinds())
    rows.push_back({Lit(m.mid), Lit(m.mname), Lit(m.leafflag), Lit(m.parmid)});
  t.Insert("pubmoneykind", "mid, mname, leafflag, parmid", rows);
  rows.clear();
  for (const TDemoCode& s : DemoSubjects()) rows.push_back({Lit(s.code), Lit(s.name)});
  t.Insert("pubsubject", "bid, bname", rows);
  rows.clear();
  for (const TDemoCode& i : DemoItems()) rows.push_back({Lit(i.code), Lit(i.name)});
  t.Insert("pubitem", "iid, iname", rows);
  t.Commit();

  const bool tty = isatty(STDERR_FILENO);
  const int64_t chunk = 250000;  // lines per transaction
  // Reports every twentieth of the work: 200000 lines give a step of 10000. Below 100000 lines the
  // step is 0, which turns progress off.
  const int64_t step = lines >= 100000 ? lines / 20 : 0;
  // Keeps pointers into units, which the caller holds until Fill returns.
  TLineGenerator gen(seed, units);
  t.Begin();
  for (int64_t i = 0; i < lines; ++i) {
    t.AddLine(gen.Line(i));
    if ((i + 1) % chunk == 0) {
      // Before the commit, so that lines still pending belong to the transaction being closed.
      t.Flush();
      t.Commit();
      t.Begin();
    }
    if (step && (i + 1) % step == 0) {
      // On a terminal the carriage return overwrites the previous report; in a log each report
      // gets its own line.
      fprintf(
          stderr, tty ? "\rtalvenor-gen: %lld of %lld lines (%lld%%)" : "talvenor-gen: %lld of %lld lines (%lld%%)\n",
          static_cast<long long>(i + 1), static_cast<long long>(lines), static_cast<long long>((i + 1) * 100 / lines));
      fflush(stderr);
    }
  }
  // Writes the last, partly filled batch and closes the transaction opened above, which is empty
  // when the line count is a multiple of chunk.
  t.Flush();
  t.Commit();
  // Ends the line that the progress reports kept overwriting.
  if (tty && step) fputc('\n', stderr);
  fprintf(stderr, "talvenor-gen: creating indexes\n");
  for (const std::string& s : SchemaStatements(engine, TSchemaPart::Indexes)) t.Exec(s);
  t.Analyze();
}

}  // namespace

int main(int argc, char** argv)
{
  TOptions o;
  // Kept apart from the work below so that only errors in the arguments print the usage text and
  // return kExitUsage.
  try {
    o = ParseArgs(argc, argv);
  } catch (const TUsageError& e) {
    fprintf(stderr, "talvenor-gen: %s\n%s", e.what(), kUsage);
    return kExitUsage;
  }
  try {
    std::unique_ptr<TTarget> t;
    TSchemaEngine engine = !o.sqlite.empty()     ? TSchemaEngine::SQLite
                           : !o.postgres.empty() ? TSchemaEngine::PostgreSQL
                                                 : TSchemaEngine::MariaDB;
    if (engine == TSchemaEngine::SQLite) t = std::make_unique<TSqliteTarget>(o.sqlite, o.force);
    else if (engine == TSchemaEngine::PostgreSQL) t = std::make_unique<TPostgresTarget>(o.postgres, o.force);
    else t = std::make_unique<TMariaDbTarget>(o.mariadb, o.force);
    // A local vector in both cases, with the demo units copied, so it outlives the generator that
    // points into it.
    const std::vector<TDemoUnit> units = o.departments ? OfficeUnits(o.departments, o.units) : DemoUnits();
    Fill(*t, engine, units, o.lines, o.seed);
    // Without this call the SQLite file never gets its final name and the PostgreSQL transaction
    // is rolled back. An exception from Fill skips it and destroys the target before the handler
    // runs.
    t->Finish();
    fprintf(stderr, "talvenor-gen: %lld lines written to %s\n", static_cast<long long>(o.lines),
            engine == TSchemaEngine::SQLite       ? o.sqlite.c_str()
            : engine == TSchemaEngine::PostgreSQL ? "the PostgreSQL database"
                                                  : "the MariaDB database");
    return kExitDone;
  } catch (const std::exception& e) {
    fprintf(stderr, "talvenor-gen: %s\n", e.what());
    return kExitStopped;
  }
}
