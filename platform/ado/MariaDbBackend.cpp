// MariaDB and the MySQL family through Qt's QMYSQL driver and the MariaDB
// client library.
#include <mysql.h>
#include <poll.h>
#include <sys/socket.h>

#include <QSqlDriver>
#include <QSqlResult>
#include <charconv>

#include "platform/ado/AdoBackend.h"
#include "platform/ado/AdoPrivate.h"

namespace {

// Besides ADO's names of the login, the client's local socket.
bool IsMariaDbKey(std::string_view k) { return IsServerLoginKey(k) || SameText(k, "Socket"); }

std::string ConfigureMariaDb(QSqlDatabase& db, const TConnectionString& cs, int timeout)
{
  const TServerLogin login = ServerLogin(cs, "MariaDB");
  const std::string socket = cs.FirstOf({"Socket"});
  db.setHostName(QString::fromStdString(login.Host));
  if (login.Port > 0) db.setPort(login.Port);
  db.setDatabaseName(QString::fromStdString(login.Database));
  db.setUserName(QString::fromStdString(login.User));
  db.setPassword(QString::fromStdString(login.Password));
  // Qt joins the options with ';', so a value cannot hold one.
  if (socket.find(';') != std::string::npos) throw EDatabaseError("MariaDB connection option Socket holds a ';'");
  std::string opts = "MYSQL_OPT_CONNECT_TIMEOUT=" + std::to_string(timeout);
  if (!socket.empty()) opts += ";UNIX_SOCKET=" + socket;
  db.setConnectOptions(QString::fromStdString(opts));
  return "MariaDB database '" + login.Database + "' on '" +
         (login.Host.empty() ? std::string("local socket") : login.Host) + "'";
}

// The Qt driver keeps a result whole in the client's MYSQL_RES and converts
// every value from its text anew; reading the text directly gives the same
// values. Columns of other types, and any value that does not parse, still
// go through Qt.
enum class TMyColumn { Qt, Integer, Double, Text };

TMyColumn MyColumnKind(const MYSQL_FIELD& f)
{
  switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG: return TMyColumn::Integer;
    case MYSQL_TYPE_LONGLONG: return (f.flags & UNSIGNED_FLAG) ? TMyColumn::Qt : TMyColumn::Integer;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE: return TMyColumn::Double;
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB: return TMyColumn::Text;  // binary ones are bytes either way
    default: return TMyColumn::Qt;                 // dates, bits, years, enums
  }
}

bool ReadMariaDb(QSqlQuery& q, int cols, std::vector<Variant>& cells)
{
  auto* res = DriverHandle<MYSQL_RES*>(q.result()->handle());
  if (!res || static_cast<int>(mysql_num_fields(res)) != cols || q.size() < 0 ||
      mysql_num_rows(res) != static_cast<my_ulonglong>(q.size()) || q.at() != QSql::BeforeFirstRow)
    return false;
  const MYSQL_FIELD* fields = mysql_fetch_fields(res);
  std::vector<TMyColumn> kinds(static_cast<size_t>(cols));
  for (int i = 0; i < cols; ++i) kinds[static_cast<size_t>(i)] = MyColumnKind(fields[i]);
  const size_t rows = static_cast<size_t>(q.size());
  cells.reserve(rows * static_cast<size_t>(cols));
  // Values Qt converts, filled in after the pass (Qt moves the client's row
  // cursor when it seeks).
  std::vector<std::pair<size_t, int>> throughQt;
  mysql_data_seek(res, 0);
  for (size_t r = 0; r < rows; ++r) {
    MYSQL_ROW row = mysql_fetch_row(res);
    const unsigned long* lengths = row ? mysql_fetch_lengths(res) : nullptr;
    if (!row || !lengths) return false;  // before any cell is kept: Qt reads them all
    for (int i = 0; i < cols; ++i) {
      const char* text = row[i];
      if (!text) {
        cells.push_back(Variant::Null());
        continue;
      }
      const char* end = text + lengths[i];
      switch (kinds[static_cast<size_t>(i)]) {
        case TMyColumn::Integer: {
          int64_t v;
          auto [p, ec] = std::from_chars(text, end, v);
          if (ec == std::errc() && p == end) cells.emplace_back(v);
          else throughQt.emplace_back(cells.size(), i), cells.push_back(Variant::Null());
          break;
        }
        case TMyColumn::Double: {
          double v;
          auto [p, ec] = std::from_chars(text, end, v);
          if (ec == std::errc() && p == end) cells.emplace_back(v);
          else throughQt.emplace_back(cells.size(), i), cells.push_back(Variant::Null());
          break;
        }
        case TMyColumn::Text: cells.emplace_back(std::string(text, end)); break;
        case TMyColumn::Qt:
          throughQt.emplace_back(cells.size(), i);
          cells.push_back(Variant::Null());
          break;
      }
    }
  }
  for (const auto& [cell, col] : throughQt)
    if (q.seek(static_cast<int>(cell / static_cast<size_t>(cols)))) cells[cell] = CellFromQt(q.value(col));
  return true;
}

MYSQL* Client(const QSqlDatabase& db) { return DriverHandle<MYSQL*>(db.driver()->handle()); }

// Whether the idle session behind DB is gone: a server that ends a session
// (killed, timed out, shut down) sends its last words and closes the socket,
// which an idle client never reads otherwise.
bool SessionLost(const QSqlDatabase& db)
{
  MYSQL* my = Client(db);
  if (!my) return false;
  const int fd = static_cast<int>(mysql_get_socket(my));
  if (fd < 0) return true;
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

class TMariaDbBackend final : public TAdoBackend {
public:
  TAdoEngine Engine() const override { return TAdoEngine::MariaDB; }
  bool KnowsKey(std::string_view k) const override { return IsMariaDbKey(k); }
  // The socket's path is the client's as it stands.
  bool MapsKey(std::string_view k) const override { return IsServerLoginKey(k); }
  void CheckValues(const TConnectionString& cs) const override { ServerLogin(cs, "MariaDB"); }
  std::string Configure(QSqlDatabase& db, const TConnectionString& cs, int timeout, std::string&) const override
  {
    return ConfigureMariaDb(db, cs, timeout);
  }
  // The client holds every row of a result either way.
  bool ForwardOnly() const override { return false; }
  bool ReadRows(QSqlQuery& q, const QSqlDatabase&, int cols, std::vector<Variant>& cells,
                const std::vector<std::string>&) const override
  {
    return ReadMariaDb(q, cols, cells);
  }
  bool HadSession(const QSqlDatabase& db) const override { return Client(db) != nullptr; }
  bool SessionLost(const QSqlDatabase& db) const override { return ::SessionLost(db); }
  std::string DbmsName(const QSqlDatabase&) const override { return "MariaDB"; }
};

}  // namespace

const TAdoBackend& MariaDbBackend()
{
  static const TMariaDbBackend backend;
  return backend;
}
