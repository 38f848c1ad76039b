#include "tests/support/db/OracleStandIn.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <cstdlib>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "db/Schema.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoQuery.h"
#include "tests/support/db/DbTestSupport.h"

namespace talvenor_schema {
extern const std::string_view OracleStandInSql;
}

namespace {

// Oracle's rules for the session: its functions and operators, and the
// empty text literal as NULL.
const char* const kOracleMode = "SET sql_mode='ORACLE,EMPTY_STRING_IS_NULL'";

std::string Value(const std::string& params, const std::string& key)
{
  std::istringstream in(params);
  for (std::string pair; in >> pair;)
    if (pair.compare(0, key.size() + 1, key + "=") == 0) return pair.substr(key.size() + 1);
  return std::string();
}

// Rows per INSERT: one statement carries many rows' parameters.
constexpr int kRowsPerInsert = 200;

[[noreturn]] void Fail(const std::string& what, const QSqlError& e)
{
  throw std::runtime_error("Oracle stand-in: " + what + ": " + e.text().toStdString());
}

// The bound value of a cell: an empty text as NULL, as Oracle stores it.
QVariant Bound(const Variant& v)
{
  switch (v.VarType()) {
    case Variant::Type::Empty:
    case Variant::Type::Null: return QVariant(QMetaType::fromType<QString>());
    case Variant::Type::Integer: return QVariant(qlonglong(std::stoll(v.AsText())));
    case Variant::Type::Double: return QVariant(v.AsDouble());
    default: break;
  }
  // UTF-8 bytes: Qt binds a QString with its terminating zero counted,
  // which the MariaDB driver stores as part of the text.
  const std::string text = v.AsText();
  return text.empty() ? QVariant(QMetaType::fromType<QString>())
                      : QVariant(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace

std::optional<std::string> MariaDbTestServer()
{
  const char* v = std::getenv("TALVENOR_TEST_MARIADB");
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

TOracleStandIn::TOracleStandIn(const std::string& server)
    : FHost(Value(server, "host")),
      FPort(Value(server, "port")),
      FUser(Value(server, "user")),
      FPassword(Value(server, "password"))
{
  EnsureQtApp();
  static std::atomic<int> counter{0};
  std::random_device rd;
  FDatabase = "talvenor_ora_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
              std::to_string(rd() % 100000);
  {
    TADOConnection admin(nullptr);
    admin.SetConnectionString("Provider=MSDASQL;" + Odbc(""));
    admin.ExecuteSQL("CREATE DATABASE " + FDatabase + " CHARACTER SET utf8mb4 COLLATE utf8mb4_bin");
  }
  FConnectionString = "Provider=OraOLEDB.Oracle;" + Odbc(FDatabase);
  TADOConnection conn(nullptr);
  conn.SetConnectionString(FConnectionString);
  ExecAll(conn, ScriptStatements(talvenor_schema::OracleStandInSql));
  for (const std::string& s : SchemaStatements(TSchemaEngine::PostgreSQL, TSchemaPart::Tables))
    if (s.starts_with("CREATE VIEW")) conn.ExecuteSQL(s);
}

TOracleStandIn::~TOracleStandIn()
{
  try {
    TADOConnection admin(nullptr);
    admin.SetConnectionString("Provider=MSDASQL;" + Odbc(""));
    admin.ExecuteSQL("DROP DATABASE IF EXISTS " + FDatabase);
  } catch (const std::exception&) {
    // The server's folder goes with the test server.
  }
}

std::string TOracleStandIn::Odbc(const std::string& database) const
{
  TConnectionString cs;
  cs.Set("Driver", "MariaDB Unicode");
  cs.Set("Server", FHost);
  cs.Set("Port", FPort);
  if (!database.empty()) cs.Set("Database", database);
  cs.Set("UID", FUser);
  cs.Set("PWD", FPassword);
  cs.Set("InitStmt", kOracleMode);
  return cs.ToString();
}

void TOracleStandIn::LoadFrom(const std::string& sqliteFile)
{
  TADOConnection source(nullptr);
  source.SetConnectionString(SqliteConnectionString(sqliteFile));

  const QString name = QString::fromStdString("oracle-standin-load-" + FDatabase);
  // Qt's list of connections forgets this one once its handle is gone, also
  // after a failure (the uncommitted rows go with the session).
  struct TForget {
    QString name;
    ~TForget() { QSqlDatabase::removeDatabase(name); }
  } forget{name};
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QODBC", name);
    db.setDatabaseName(QString::fromStdString(TConnectionString::Parse(Odbc(FDatabase)).ToString(true)));
    if (!db.open()) Fail("cannot connect", db.lastError());
    if (!db.transaction()) Fail("cannot begin", db.lastError());
    for (const std::string& table : SchemaObjects()) {
      if (table == "vwbudgetadj") continue;
      TADOQuery q(nullptr);
      q.SetConnection(&source);
      q.SQL()->SetText("select * from " + table);
      q.Open();
      const int columns = q.FieldCount();
      std::string names, row;
      for (int c = 0; c < columns; ++c) {
        names += (c ? "," : "") + q.Fields(c)->FieldName();
        row += c ? ",?" : "(?";
      }
      row += ")";
      std::vector<QVariant> values;
      auto flush = [&](int rows) {
        if (rows == 0) return;
        // Prepared anew each time: run again, the MariaDB driver cuts a text
        // to the length its parameter had before.
        QSqlQuery insert(db);
        std::string sql = "INSERT INTO " + table + " (" + names + ") VALUES " + row;
        for (int r = 1; r < rows; ++r) sql += "," + row;
        if (!insert.prepare(QString::fromStdString(sql))) Fail("cannot prepare " + table, insert.lastError());
        for (const QVariant& v : values) insert.addBindValue(v);
        if (!insert.exec()) Fail("cannot insert into " + table, insert.lastError());
        values.clear();
      };
      int rows = 0;
      for (q.First(); !q.Eof(); q.Next()) {
        for (int c = 0; c < columns; ++c) values.push_back(Bound(q.Fields(c)->Value()));
        if (++rows == kRowsPerInsert) {
          flush(rows);
          rows = 0;
        }
      }
      flush(rows);
    }
    if (!db.commit()) Fail("cannot commit", db.lastError());
  }
}
