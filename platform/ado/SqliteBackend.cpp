// SQLite through Qt's QSQLITE driver and libsqlite3.
#include <sqlite3.h>

#include <QByteArrayView>
#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>

#include "platform/ado/AdoBackend.h"
#include "platform/ado/AdoPrivate.h"

namespace {

// SQLite URI file names: only these three characters are special.
QString SqliteUri(const std::string& path)
{
  std::string out = "file:";
  for (char c : path) {
    if (c == '%') out += "%25";
    else if (c == '?') out += "%3f";
    else if (c == '#') out += "%23";
    else out += c;
  }
  // mode=rw: a missing file is an error, never a new empty database.
  out += "?mode=rw";
  return QString::fromStdString(out);
}

bool IsFileKey(std::string_view k)
{
  for (const char* f : Route(TAdoEngine::SQLite).FileKeys)
    if (SameText(k, f)) return true;
  return false;
}

// SQLite. Qt's exec has stepped the statement onto its first row (or run it
// to completion and reset it); the rest is stepped here, reading each value
// as the Qt driver would, without its UTF-16 round trip.
bool ReadSqlite(QSqlQuery& q, const QSqlDatabase& db, int cols, std::vector<Variant>& cells,
                const std::vector<std::string>& secrets)
{
  auto* st = DriverHandle<sqlite3_stmt*>(q.result()->handle());
  auto* handle = DriverHandle<sqlite3*>(db.driver()->handle());
  if (!st || !handle || sqlite3_db_handle(st) != handle || sqlite3_column_count(st) != cols) return false;
  bool onRow = sqlite3_stmt_busy(st) && sqlite3_data_count(st) == cols;
  while (onRow) {
    for (int i = 0; i < cols; ++i) {
      switch (sqlite3_column_type(st, i)) {
        case SQLITE_INTEGER: cells.emplace_back(static_cast<int64_t>(sqlite3_column_int64(st, i))); break;
        case SQLITE_FLOAT: cells.emplace_back(sqlite3_column_double(st, i)); break;
        case SQLITE_NULL: cells.push_back(Variant::Null()); break;
        case SQLITE_BLOB: {
          const char* b = static_cast<const char*>(sqlite3_column_blob(st, i));
          cells.emplace_back(b ? std::string(b, static_cast<size_t>(sqlite3_column_bytes(st, i))) : std::string());
          break;
        }
        default: {
          const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
          const auto n = static_cast<qsizetype>(sqlite3_column_bytes(st, i));
          if (QByteArrayView(t, n).isValidUtf8()) {
            cells.emplace_back(std::string(t, static_cast<size_t>(n)));
          } else {
            // Invalid UTF-8 keeps the form the Qt driver's conversion gives it.
            const void* w = sqlite3_column_text16(st, i);
            const auto wn = static_cast<qsizetype>(sqlite3_column_bytes16(st, i)) / 2;
            cells.emplace_back(QString(static_cast<const QChar*>(w), wn).toStdString());
          }
        }
      }
    }
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) continue;
    if (rc == SQLITE_DONE) break;
    // The error the Qt driver itself reports for a failed step.
    QSqlError error(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                    QString(static_cast<const QChar*>(sqlite3_errmsg16(handle))), QSqlError::ConnectionError,
                    QString::number(rc));
    sqlite3_reset(st);
    RaiseAdoError("Reading the result failed", error, secrets);
  }
  return true;
}
class TSqliteBackend final : public TAdoBackend {
public:
  TAdoEngine Engine() const override { return TAdoEngine::SQLite; }
  // Its file only.
  bool KnowsKey(std::string_view k) const override { return IsFileKey(k); }
  bool MapsKey(std::string_view k) const override { return IsFileKey(k); }
  std::string Configure(QSqlDatabase& db, const TConnectionString& cs, int, std::string&) const override
  {
    std::string path;
    for (const char* f : Route(TAdoEngine::SQLite).FileKeys)
      if (cs.Has(f)) {
        path = cs.Value(f);
        break;
      }
    if (path.empty()) throw EDatabaseError("SQLite connection string has no Data Source");
    db.setDatabaseName(SqliteUri(path));
    db.setConnectOptions("QSQLITE_OPEN_URI");
    return "SQLite database '" + path + "'";
  }
  bool ForwardOnly() const override { return true; }
  bool ReadRows(QSqlQuery& q, const QSqlDatabase& db, int cols, std::vector<Variant>& cells,
                const std::vector<std::string>& secrets) const override
  {
    return ReadSqlite(q, db, cols, cells, secrets);
  }
  std::string DbmsName(const QSqlDatabase&) const override { return "SQLite"; }
};

}  // namespace

const TAdoBackend& SqliteBackend()
{
  static const TSqliteBackend backend;
  return backend;
}
