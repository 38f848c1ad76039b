// PostgreSQL through Qt's QPSQL driver and libpq.
#include <libpq-fe.h>
#include <poll.h>

#include <QSqlDriver>
#include <QSqlResult>
#include <charconv>

#include <algorithm>

#include "platform/ado/AdoBackend.h"
#include "platform/ado/AdoPrivate.h"

namespace {

// libpq's own option names (sslmode, sslrootcert, service, passfile, ...),
// as the installed client knows them.
bool IsLibpqOption(const std::string& lowerKey)
{
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    if (PQconninfoOption* opts = PQconndefaults()) {
      for (PQconninfoOption* o = opts; o->keyword; ++o) out.emplace_back(o->keyword);
      PQconninfoFree(opts);
    }
    return out;
  }();
  return std::find(names.begin(), names.end(), lowerKey) != names.end();
}

std::string LibpqQuote(const std::string& v)
{
  std::string out = "'";
  for (char c : v) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string ConfigurePostgres(QSqlDatabase& db, const TConnectionString& cs, int timeout)
{
  const TServerLogin login = ServerLogin(cs, "PostgreSQL");
  db.setHostName(QString::fromStdString(login.Host));
  if (login.Port > 0) db.setPort(login.Port);
  db.setDatabaseName(QString::fromStdString(login.Database));
  db.setUserName(QString::fromStdString(login.User));
  db.setPassword(QString::fromStdString(login.Password));
  std::string opts = "connect_timeout=" + std::to_string(timeout);
  for (size_t i = 0; i < cs.Pairs().size(); ++i) {
    const auto& [k, v] = cs.Pairs()[i];
    if (IsAdoOnlyKey(k) || IsServerLoginKey(k)) continue;
    // Qt joins the options with ';', so a value cannot hold one.
    if (v.find(';') != std::string::npos)
      throw EDatabaseError("PostgreSQL connection option " + cs.PartName(i) + " holds a ';'");
    opts += ";" + LowerCase(k) + "=" + LibpqQuote(v);
  }
  db.setConnectOptions(QString::fromStdString(opts));
  return "PostgreSQL database '" + login.Database + "' on '" +
         (login.Host.empty() ? std::string("local socket") : login.Host) + "'";
}

// PostgreSQL. The Qt driver keeps a scrollable result whole in one PGresult
// and converts every value from its text anew (numbers through a slow
// parser); reading the text directly gives the same values. Columns of other
// types, and any value that does not parse, still go through Qt.
enum class TPgColumn { Qt, Bool, Integer, Double, Text };

TPgColumn PgColumnKind(Oid type, bool utf8)
{
  switch (type) {
    case 16: return TPgColumn::Bool;                           // bool
    case 20:                                                   // int8
    case 21:                                                   // int2
    case 23: return TPgColumn::Integer;                        // int4
    case 700:                                                  // float4
    case 701:                                                  // float8
    case 1700: return TPgColumn::Double;                       // numeric (a double at Qt's default precision policy)
    case 19:                                                   // name
    case 25:                                                   // text
    case 1042:                                                 // bpchar
    case 1043: return utf8 ? TPgColumn::Text : TPgColumn::Qt;  // varchar
    default: return TPgColumn::Qt;
  }
}

bool ReadPostgres(QSqlQuery& q, const QSqlDatabase& db, int cols, std::vector<Variant>& cells)
{
  if (q.isForwardOnly()) return false;
  auto* res = DriverHandle<PGresult*>(q.result()->handle());
  auto* conn = DriverHandle<PGconn*>(db.driver()->handle());
  if (!res || !conn || PQnfields(res) != cols || PQntuples(res) != q.size()) return false;
  // The Qt driver decodes text as UTF-8 only when the session speaks it.
  const bool utf8 = std::string_view(pg_encoding_to_char(PQclientEncoding(conn))) == "UTF8";
  std::vector<TPgColumn> kinds(static_cast<size_t>(cols));
  for (int i = 0; i < cols; ++i) kinds[static_cast<size_t>(i)] = PgColumnKind(PQftype(res, i), utf8);
  const int rows = PQntuples(res);
  cells.reserve(static_cast<size_t>(rows) * static_cast<size_t>(cols));
  int qtRow = -1;
  auto throughQt = [&](int row, int col) {
    if (qtRow != row && q.seek(row)) qtRow = row;
    return qtRow == row ? CellFromQt(q.value(col)) : Variant::Null();
  };
  for (int r = 0; r < rows; ++r) {
    for (int i = 0; i < cols; ++i) {
      if (PQgetisnull(res, r, i)) {
        cells.push_back(Variant::Null());
        continue;
      }
      const char* text = PQgetvalue(res, r, i);
      const char* end = text + PQgetlength(res, r, i);
      switch (kinds[static_cast<size_t>(i)]) {
        case TPgColumn::Bool: cells.emplace_back(text[0] == 't'); break;
        case TPgColumn::Integer: {
          int64_t v;
          auto [p, ec] = std::from_chars(text, end, v);
          if (ec == std::errc() && p == end) cells.emplace_back(v);
          else cells.push_back(throughQt(r, i));
          break;
        }
        case TPgColumn::Double: {
          // Correctly rounded like Qt's parser; NaN and the infinities too.
          double v;
          auto [p, ec] = std::from_chars(text, end, v);
          if (ec == std::errc() && p == end) cells.emplace_back(v);
          else cells.push_back(throughQt(r, i));
          break;
        }
        case TPgColumn::Text: cells.emplace_back(std::string(text, end)); break;
        case TPgColumn::Qt: cells.push_back(throughQt(r, i)); break;
      }
    }
  }
  return true;
}
bool HadSession(const QSqlDatabase& db) { return DriverHandle<PGconn*>(db.driver()->handle()) != nullptr; }

// Whether the session behind DB is gone: broken under an earlier statement,
// or ended by the server since (its last words and the end of the stream
// wait unread on the socket).
bool SessionLost(const QSqlDatabase& db)
{
  auto* pg = DriverHandle<PGconn*>(db.driver()->handle());
  if (!pg) return false;
  if (PQstatus(pg) == CONNECTION_BAD) return true;
  if (PQtransactionStatus(pg) != PQTRANS_IDLE) return false;
  // Reads only what has arrived: nothing from an idle session; from an
  // ended one its last message (not printed on stderr) and the end of the
  // stream, after which libpq counts it as broken.
  PQnoticeReceiver previous = PQsetNoticeReceiver(
      pg, [](void*, const PGresult*) {}, nullptr);
  pollfd fd{PQsocket(pg), POLLIN, 0};
  for (int i = 0; i < 4 && PQstatus(pg) != CONNECTION_BAD && ::poll(&fd, 1, 0) > 0; ++i)
    if (PQconsumeInput(pg) == 0) break;
  // libpq's own receiver, which the Qt driver keeps, takes no argument.
  PQsetNoticeReceiver(pg, previous, nullptr);
  return PQstatus(pg) == CONNECTION_BAD;
}

class TPostgresBackend final : public TAdoBackend {
public:
  TAdoEngine Engine() const override { return TAdoEngine::PostgreSQL; }
  // ADO's names of the login and libpq's own options.
  bool KnowsKey(std::string_view k) const override
  {
    return IsServerLoginKey(k) || IsLibpqOption(LowerCase(std::string(k)));
  }
  bool MapsKey(std::string_view k) const override { return IsServerLoginKey(k); }
  void CheckValues(const TConnectionString& cs) const override { ServerLogin(cs, "PostgreSQL"); }
  std::string Configure(QSqlDatabase& db, const TConnectionString& cs, int timeout, std::string&) const override
  {
    return ConfigurePostgres(db, cs, timeout);
  }
  bool ForwardOnly() const override { return false; }
  bool ReadRows(QSqlQuery& q, const QSqlDatabase& db, int cols, std::vector<Variant>& cells,
                const std::vector<std::string>&) const override
  {
    return ReadPostgres(q, db, cols, cells);
  }
  bool HadSession(const QSqlDatabase& db) const override { return ::HadSession(db); }
  bool SessionLost(const QSqlDatabase& db) const override { return ::SessionLost(db); }
  std::string DbmsName(const QSqlDatabase&) const override { return "PostgreSQL"; }
};

}  // namespace

const TAdoBackend& PostgresBackend()
{
  static const TPostgresBackend backend;
  return backend;
}
