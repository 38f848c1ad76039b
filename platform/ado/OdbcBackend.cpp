// Every other provider through Qt's QODBC driver and unixODBC.
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <QDateTime>
#include <algorithm>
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

// Debian's MariaDB driver (3.1) counts a wide text one unit short for each
// character whose low byte is D8 to DB (高 U+9AD8 is D8 9A), as if it began a
// surrogate pair, reports no truncation, and with a buffer too small for the
// whole text drops the characters past its count. Its narrow texts, in the
// session's character set, have their true lengths: texts are read from it
// as UTF-8, the set its connections are given.
bool IsMariaDbDriver(const std::string& driver)
{
  auto names = [](const std::string& s) {
    const std::string u = UpperCase(s);
    return u.find("MARIADB") != std::string::npos || u.find("MAODBC") != std::string::npos;
  };
  return !driver.empty() && (names(driver) || names(OdbcIniValue(driver, "Driver", "odbcinst.ini")));
}

// The string's character set, else its data source's, must be UTF-8; the
// driver gets utf8mb4 from the string in any case (MariaDB's utf8 lacks the
// characters beyond the BMP).
void SetUtf8Charset(TConnectionString& odbc, const TConnectionString& cs)
{
  const std::string given = odbc.Has("CHARSET") ? odbc.Value("CHARSET")
                            : cs.Has("DSN")     ? OdbcIniValue(cs.Value("DSN"), "CHARSET", "odbc.ini")
                                                : std::string();
  const std::string set = UpperCase(Trim(given));
  if (!set.empty() && set != "UTF8MB4" && set != "UTF8" && set != "UTF8MB3")
    throw EDatabaseError("The MariaDB ODBC driver's texts are read as UTF-8: CHARSET must be utf8mb4");
  odbc.Set("CHARSET", "utf8mb4");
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
  if (IsMariaDbDriver(OdbcDriverOf(cs))) SetUtf8Charset(odbc, cs);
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
// Dates, times, bits and bytes are read as such and given Qt's values for
// them: Qt reads texts with the driver's lengths, so no column of a result
// is left to it.
enum class TOdbcColumn { Text, Integer, Number, Date, Time, Timestamp, Bit, Binary };

TOdbcColumn OdbcColumnKind(SQLSMALLINT type)
{
  switch (type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: return TOdbcColumn::Integer;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return TOdbcColumn::Number;
    case SQL_TYPE_DATE:
    case SQL_DATE: return TOdbcColumn::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME: return TOdbcColumn::Time;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return TOdbcColumn::Timestamp;
    case SQL_BIT: return TOdbcColumn::Bit;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return TOdbcColumn::Binary;
    default: return TOdbcColumn::Text;  // texts, and what the driver writes as text (GUIDs, intervals)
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

// The characters of a piece the driver wrote into BUF (ROOM units and a
// terminator's), IND as it reported: what its count says, and on to the
// terminator it wrote, so that a count short of the text cuts nothing. BUF
// holds zeros wherever the driver wrote nothing, and is given them back.
template <class T>
size_t TakePiece(T* buf, size_t room, SQLLEN ind, std::basic_string<T>& out)
{
  size_t n =
      ind == SQL_NO_TOTAL || static_cast<size_t>(ind) / sizeof(T) > room ? room : static_cast<size_t>(ind) / sizeof(T);
  while (n < room && buf[n] != 0) ++n;
  out.append(buf, n);
  std::fill(buf, buf + std::min(n + 1, room + 1), T(0));
  return n;
}

// One value as C_TYPE text in pieces as long as it is; false for Null. BUF
// (zeros, SIZE units) is the pieces' room.
template <class T>
bool OdbcText(SQLHANDLE st, SQLUSMALLINT col, SQLSMALLINT cType, T* buf, size_t size, std::basic_string<T>& out,
              const std::vector<std::string>& secrets)
{
  out.clear();
  for (;;) {
    SQLLEN ind = 0;
    const SQLRETURN rc = SQLGetData(st, col, cType, buf, static_cast<SQLLEN>(size * sizeof(T)), &ind);
    if (rc == SQL_NO_DATA) return true;
    if (!SQL_SUCCEEDED(rc)) RaiseOdbcError(st, secrets);
    if (ind == SQL_NULL_DATA) return false;
    TakePiece(buf, size - 1, ind, out);
    if (rc == SQL_SUCCESS) return true;
  }
}

// One binary value, in pieces; false for Null.
bool OdbcBytes(SQLHANDLE st, SQLUSMALLINT col, std::string& out, const std::vector<std::string>& secrets)
{
  out.clear();
  char chunk[4096];
  for (;;) {
    SQLLEN ind = 0;
    const SQLRETURN rc = SQLGetData(st, col, SQL_C_BINARY, chunk, sizeof chunk, &ind);
    if (rc == SQL_NO_DATA) return true;
    if (!SQL_SUCCEEDED(rc)) RaiseOdbcError(st, secrets);
    if (ind == SQL_NULL_DATA) return false;
    out.append(chunk, ind == SQL_NO_TOTAL || static_cast<size_t>(ind) > sizeof chunk ? sizeof chunk
                                                                                     : static_cast<size_t>(ind));
    if (rc == SQL_SUCCESS) return true;
  }
}

// One fixed-size value (a date, a time, a bit) as C_TYPE into V; false for Null.
template <class T>
bool OdbcFixed(SQLHANDLE st, SQLUSMALLINT col, SQLSMALLINT cType, T& v, const std::vector<std::string>& secrets)
{
  SQLLEN ind = 0;
  const SQLRETURN rc = SQLGetData(st, col, cType, &v, sizeof v, &ind);
  if (!SQL_SUCCEEDED(rc)) RaiseOdbcError(st, secrets);
  return ind != SQL_NULL_DATA;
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

// Whether the driver of DB's connection is MariaDB's (see IsMariaDbDriver),
// by the library it reports.
bool IsMariaDbSession(const QSqlDatabase& db)
{
  SQLHANDLE dbc = DriverHandle<SQLHANDLE>(db.driver()->handle());
  SQLCHAR name[256] = {};
  SQLSMALLINT len = 0;
  return dbc && SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DRIVER_NAME, name, sizeof name, &len)) &&
         UpperCase(reinterpret_cast<const char*>(name)).find("MAODBC") != std::string::npos;
}

// Texts as UTF-16 from every driver but MariaDB's, whose UTF-8 is read.
class TOdbcTexts {
public:
  explicit TOdbcTexts(bool utf8) : FUtf8(utf8) {}
  bool Read(SQLHANDLE st, SQLUSMALLINT col, std::string& out, const std::vector<std::string>& secrets)
  {
    if (FUtf8) return OdbcText(st, col, SQL_C_CHAR, FNarrow.data(), FNarrow.size(), out, secrets);
    if (!OdbcText(st, col, SQL_C_WCHAR, FWide.data(), FWide.size(), FWideText, secrets)) return false;
    out = WideToUtf8(FWideText);
    return true;
  }

private:
  bool FUtf8;
  std::vector<char> FNarrow = std::vector<char>(4096, 0);
  std::vector<char16_t> FWide = std::vector<char16_t>(1024, 0);
  std::u16string FWideText;
};

Variant OdbcValue(SQLHANDLE st, SQLUSMALLINT col, TOdbcColumn kind, TOdbcTexts& texts, std::string& text,
                  const std::vector<std::string>& secrets)
{
  switch (kind) {
    case TOdbcColumn::Text:
    case TOdbcColumn::Integer:
    case TOdbcColumn::Number:
      if (!texts.Read(st, col, text, secrets)) return Variant::Null();
      return OdbcCell(kind, std::move(text));
    case TOdbcColumn::Date: {
      SQL_DATE_STRUCT d{};
      if (!OdbcFixed(st, col, SQL_C_TYPE_DATE, d, secrets)) return Variant::Null();
      return CellFromQt(QVariant(QDate(d.year, d.month, d.day)));
    }
    case TOdbcColumn::Time: {
      SQL_TIME_STRUCT t{};
      if (!OdbcFixed(st, col, SQL_C_TYPE_TIME, t, secrets)) return Variant::Null();
      return CellFromQt(QVariant(QTime(t.hour, t.minute, t.second)));
    }
    case TOdbcColumn::Timestamp: {
      SQL_TIMESTAMP_STRUCT t{};
      if (!OdbcFixed(st, col, SQL_C_TYPE_TIMESTAMP, t, secrets)) return Variant::Null();
      return CellFromQt(QVariant(QDateTime(QDate(t.year, t.month, t.day),
                                           QTime(t.hour, t.minute, t.second, static_cast<int>(t.fraction / 1000000)))));
    }
    case TOdbcColumn::Bit: {
      unsigned char b = 0;
      if (!OdbcFixed(st, col, SQL_C_BIT, b, secrets)) return Variant::Null();
      return Variant(b != 0);
    }
    case TOdbcColumn::Binary:
      if (!OdbcBytes(st, col, text, secrets)) return Variant::Null();
      return Variant(std::move(text));
  }
  return Variant::Null();
}

// Every row of the executed ST (COLS columns), texts as UTF-8 when UTF8.
bool ReadOdbcRows(SQLHANDLE st, bool utf8, int cols, std::vector<Variant>& cells,
                  const std::vector<std::string>& secrets)
{
  std::vector<TOdbcColumn> kinds(static_cast<size_t>(cols));
  for (int i = 0; i < cols; ++i) {
    SQLLEN type = 0;
    if (!SQL_SUCCEEDED(
            SQLColAttribute(st, static_cast<SQLUSMALLINT>(i + 1), SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &type)))
      return false;
    kinds[static_cast<size_t>(i)] = OdbcColumnKind(static_cast<SQLSMALLINT>(type));
  }
  TOdbcTexts texts(utf8);
  std::string text;
  for (;;) {
    const SQLRETURN rc = SQLFetch(st);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) RaiseOdbcError(st, secrets);
    for (int i = 0; i < cols; ++i)
      cells.push_back(
          OdbcValue(st, static_cast<SQLUSMALLINT>(i + 1), kinds[static_cast<size_t>(i)], texts, text, secrets));
  }
  return true;
}

bool ReadOdbc(QSqlQuery& q, const QSqlDatabase& db, int cols, std::vector<Variant>& cells,
              const std::vector<std::string>& secrets)
{
  if (!q.isForwardOnly()) return false;
  SQLHANDLE st = DriverHandle<SQLHANDLE>(q.result()->handle());
  SQLSMALLINT n = 0;
  if (!st || !SQL_SUCCEEDED(SQLNumResultCols(st, &n)) || n != cols) return false;
  return ReadOdbcRows(st, IsMariaDbSession(db), cols, cells, secrets);
}

// A statement of a connection, freed with this.
struct TOdbcStatement {
  SQLHANDLE Handle = nullptr;
  ~TOdbcStatement()
  {
    if (Handle) SQLFreeHandle(SQL_HANDLE_STMT, Handle);
  }
};

// A column's name, up to the terminator the driver wrote (its count is
// MariaDB's driver's too).
std::string OdbcColumnName(SQLHANDLE st, SQLUSMALLINT col)
{
  SQLWCHAR name[512] = {};
  SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  if (!SQL_SUCCEEDED(SQLDescribeColW(st, col, name, 511, &len, &type, &size, &digits, &nullable))) return std::string();
  return WideToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(name)));
}

// MariaDB's driver walks a statement given with its length by its miscount
// (see IsMariaDbDriver), one unit past the end for each such character, and
// fails at random on what lies there; Qt gives the length. Given up to its
// terminator, it stops there, and a space before the terminator keeps the
// walk from stepping over it.
bool RunOnMariaDbDriver(const QSqlDatabase& db, const std::string& sql, bool read, const char* context,
                        TAdoBackend::TRun& out, const std::vector<std::string>& secrets)
{
  if (!IsMariaDbSession(db)) return false;
  SQLHANDLE dbc = DriverHandle<SQLHANDLE>(db.driver()->handle());
  TOdbcStatement st;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st.Handle))) return false;
  std::u16string text = Utf8ToWide(sql);
  text += u' ';
  const SQLRETURN rc = SQLExecDirectW(st.Handle, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS);
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
    SQLCHAR state[6] = {}, message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    std::string said = "unknown ODBC error", code;
    if (SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, st.Handle, 1, state, &native, message, sizeof message, &len))) {
      said = reinterpret_cast<const char*>(message);
      code = reinterpret_cast<const char*>(state);
    }
    RaiseAdoError(context,
                  QSqlError(QStringLiteral("Unable to execute statement"), QString::fromStdString(said),
                            QSqlError::StatementError, QString::fromStdString(code)),
                  secrets);
  }
  SQLSMALLINT cols = 0;
  if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(SQLNumResultCols(st.Handle, &cols))) RaiseOdbcError(st.Handle, secrets);
  out.Result = cols > 0;
  if (!out.Result || !read) {
    SQLLEN rows = -1;
    if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(SQLRowCount(st.Handle, &rows))) rows = -1;
    out.RowsAffected = rc == SQL_NO_DATA ? 0 : static_cast<int>(rows);
    return true;
  }
  for (SQLSMALLINT i = 1; i <= cols; ++i) out.Names.push_back(OdbcColumnName(st.Handle, static_cast<SQLUSMALLINT>(i)));
  if (!ReadOdbcRows(st.Handle, true, cols, out.Cells, secrets))
    throw EDatabaseError(std::string(context) + ": the ODBC driver does not describe the result's columns");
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
  bool Run(const QSqlDatabase& db, const std::string& sql, bool read, const char* context, TRun& out,
           const std::vector<std::string>& secrets) const override
  {
    return RunOnMariaDbDriver(db, sql, read, context, out, secrets);
  }
  bool ReadRows(QSqlQuery& q, const QSqlDatabase& db, int cols, std::vector<Variant>& cells,
                const std::vector<std::string>& secrets) const override
  {
    return ReadOdbc(q, db, cols, cells, secrets);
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
