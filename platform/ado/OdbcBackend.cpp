// Every other provider through Qt's QODBC driver and unixODBC.
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <charconv>

#include "platform/ado/AdoBackend.h"
#include "platform/ado/AdoPrivate.h"
#include "platform/rtl/Utf.h"

namespace {

// An entry of unixODBC's data-source (odbc.ini) or driver (odbcinst.ini) lists.
std::string OdbcIniValue(const std::string& section, const char* key, const char* file)
{
  char buf[1024] = {};
  if (SQLGetPrivateProfileString(section.c_str(), key, "", buf, static_cast<int>(sizeof buf), file) <= 0)
    return std::string();
  return buf;
}

// The driver a string names, directly or through its data source.
std::string OdbcDriverOf(const TConnectionString& cs)
{
  if (cs.Has("Driver")) return cs.Value("Driver");
  if (cs.Has("DSN")) return OdbcIniValue(cs.Value("DSN"), "Driver", "odbc.ini");
  return std::string();
}

// By its name or its library: a data source's Driver entry may be either.
bool IsSqliteDriver(const std::string& driver)
{
  if (driver.empty()) return false;
  return UpperCase(driver).find("SQLITE") != std::string::npos ||
         UpperCase(OdbcIniValue(driver, "Driver", "odbcinst.ini")).find("SQLITE") != std::string::npos;
}

std::string ConfigureOdbc(QSqlDatabase& db, const TConnectionString& cs, int timeout, std::string& requiredFile)
{
  TConnectionString odbc;
  for (const auto& [k, v] : cs.Pairs()) {
    if (IsAdoOnlyKey(k)) continue;
    if (SameText(k, "User ID")) odbc.Set("UID", v);
    else if (SameText(k, "Password")) odbc.Set("PWD", v);
    else if (SameText(k, "Initial Catalog")) odbc.Set("DATABASE", v);
    else odbc.Set(k, v);
  }
  if (IsSqliteDriver(OdbcDriverOf(cs))) {
    // The SQLite driver creates a missing file unless told not to; the
    // file is also checked before each open, for a message naming it.
    requiredFile = odbc.Has("Database") ? odbc.Value("Database")
                   : cs.Has("DSN")      ? OdbcIniValue(cs.Value("DSN"), "Database", "odbc.ini")
                                        : std::string();
    if (requiredFile == ":memory:") requiredFile.clear();
    if (!odbc.Has("NoCreat")) odbc.Set("NoCreat", "1");
  }
  std::string text = odbc.ToString(true);
  // Qt turns any string holding ".dsn" into a FILEDSN= string.
  if (UpperCase(text).find(".DSN") != std::string::npos)
    throw EDatabaseError("ODBC connection strings that contain '.dsn' are not supported");
  std::string upper = UpperCase(text);
  if (upper.find("DRIVER=") == std::string::npos && upper.find("SERVER=") == std::string::npos) {
    // Qt prefixes "DSN=" itself in this case.
    if (!odbc.Has("DSN")) throw EDatabaseError("ODBC connection string needs Driver= or DSN=");
    std::string dsn = odbc.Value("DSN");
    odbc.Remove("DSN");
    std::string rest = odbc.ToString(true);
    text = dsn + (rest.empty() ? "" : ";" + rest);
  }
  db.setDatabaseName(QString::fromStdString(text));
  db.setConnectOptions(QString::fromStdString("SQL_ATTR_LOGIN_TIMEOUT=" + std::to_string(timeout)));
  std::string shown = odbc.Has("DSN") ? "DSN '" + odbc.Value("DSN") + "'" : "driver '" + odbc.Value("Driver") + "'";
  return "ODBC data source (" + shown + ")";
}

// ODBC. Drivers type an expression column as they please (the SQLite driver
// by the first row's value, so "0 as x" makes a later 2.75 an integer 2), and
// Qt reads each value as the type described. Every value is read here as
// text and numbers are parsed from it, so no driver's guess loses a fraction.
enum class TOdbcColumn { Text, Integer, Number };

bool OdbcColumnKind(SQLSMALLINT type, TOdbcColumn& kind)
{
  switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: kind = TOdbcColumn::Text; return true;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: kind = TOdbcColumn::Integer; return true;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: kind = TOdbcColumn::Number; return true;
    default: return false;  // dates, binary, bits: Qt's conversions
  }
}

[[noreturn]] void RaiseOdbcError(SQLHANDLE st, const std::vector<std::string>& secrets)
{
  SQLCHAR state[6] = {}, text[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  std::string message = "unknown ODBC error", code;
  if (SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, state, &native, text, sizeof text, &len))) {
    message = reinterpret_cast<const char*>(text);
    code = reinterpret_cast<const char*>(state);
  }
  RaiseAdoError(
      "Reading the result failed",
      QSqlError(QString(), QString::fromStdString(message), QSqlError::StatementError, QString::fromStdString(code)),
      secrets);
}

// One value as UTF-16 text, in pieces as long as it is; false for Null.
bool OdbcText(SQLHANDLE st, SQLUSMALLINT col, std::u16string& out, const std::vector<std::string>& secrets)
{
  out.clear();
  SQLWCHAR chunk[1024];
  for (;;) {
    SQLLEN ind = 0;
    const SQLRETURN rc = SQLGetData(st, col, SQL_C_WCHAR, chunk, sizeof chunk, &ind);
    if (rc == SQL_NO_DATA) return true;
    if (!SQL_SUCCEEDED(rc)) RaiseOdbcError(st, secrets);
    if (ind == SQL_NULL_DATA) return false;
    const size_t room = sizeof chunk / sizeof chunk[0] - 1;  // the driver ends each piece with a terminator
    const size_t got = ind == SQL_NO_TOTAL || static_cast<size_t>(ind) / sizeof(SQLWCHAR) > room
                           ? room
                           : static_cast<size_t>(ind) / sizeof(SQLWCHAR);
    out.append(reinterpret_cast<const char16_t*>(chunk), got);
    if (rc == SQL_SUCCESS) return true;
  }
}

Variant OdbcCell(TOdbcColumn kind, std::string text)
{
  if (kind != TOdbcColumn::Text) {
    const std::string t = Trim(text);
    const char* b = t.data();
    const char* e = b + t.size();
    if (kind == TOdbcColumn::Integer) {
      int64_t v;
      auto [p, ec] = std::from_chars(b, e, v);
      if (ec == std::errc() && p == e) return Variant(v);
    }
    double d;
    auto [p, ec] = std::from_chars(b, e, d);
    if (ec == std::errc() && p == e && !t.empty()) return Variant(d);
  }
  // A text, or what no number parses from: shown as the driver gave it.
  return Variant(std::move(text));
}

bool ReadOdbc(QSqlQuery& q, int cols, std::vector<Variant>& cells, const std::vector<std::string>& secrets)
{
  if (!q.isForwardOnly()) return false;
  SQLHANDLE st = DriverHandle<SQLHANDLE>(q.result()->handle());
  SQLSMALLINT n = 0;
  if (!st || !SQL_SUCCEEDED(SQLNumResultCols(st, &n)) || n != cols) return false;
  std::vector<TOdbcColumn> kinds(static_cast<size_t>(cols));
  for (int i = 0; i < cols; ++i) {
    SQLLEN type = 0;
    if (!SQL_SUCCEEDED(
            SQLColAttribute(st, static_cast<SQLUSMALLINT>(i + 1), SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &type)) ||
        !OdbcColumnKind(static_cast<SQLSMALLINT>(type), kinds[static_cast<size_t>(i)]))
      return false;
  }
  std::u16string text;
  for (;;) {
    const SQLRETURN rc = SQLFetch(st);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) RaiseOdbcError(st, secrets);
    for (int i = 0; i < cols; ++i) {
      if (!OdbcText(st, static_cast<SQLUSMALLINT>(i + 1), text, secrets)) cells.push_back(Variant::Null());
      else cells.push_back(OdbcCell(kinds[static_cast<size_t>(i)], WideToUtf8(text)));
    }
  }
  return true;
}

class TOdbcBackend final : public TAdoBackend {
public:
  TAdoEngine Engine() const override { return TAdoEngine::ODBC; }
  // Every key goes to the driver, which alone knows its keys.
  bool KnowsKey(std::string_view) const override { return true; }
  std::string Configure(QSqlDatabase& db, const TConnectionString& cs, int timeout,
                        std::string& requiredFile) const override
  {
    return ConfigureOdbc(db, cs, timeout, requiredFile);
  }
  std::string DriverName(const TConnectionString& cs) const override { return OdbcDriverOf(cs); }
  bool ForwardOnly() const override { return true; }
  bool ReadRows(QSqlQuery& q, const QSqlDatabase&, int cols, std::vector<Variant>& cells,
                const std::vector<std::string>& secrets) const override
  {
    return ReadOdbc(q, cols, cells, secrets);
  }
  // What the driver reports (SQL_DBMS_NAME).
  std::string DbmsName(const QSqlDatabase& db) const override
  {
    SQLHANDLE hdbc = DriverHandle<SQLHANDLE>(db.driver()->handle());
    SQLCHAR buf[256] = {};
    SQLSMALLINT len = 0;
    if (!hdbc || !SQL_SUCCEEDED(SQLGetInfo(hdbc, SQL_DBMS_NAME, buf, sizeof buf, &len)) || buf[0] == 0)
      throw EDatabaseError("The ODBC driver does not name its database system");
    return reinterpret_cast<const char*>(buf);
  }
};

}  // namespace

const TAdoBackend& OdbcBackend()
{
  static const TOdbcBackend backend;
  return backend;
}
