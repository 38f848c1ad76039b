#include "platform/ado/AdoQuery.h"

#include <libpq-fe.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <QByteArrayView>
#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <charconv>

#include "platform/ado/AdoPrivate.h"
#include "platform/classes/ClassInfo.h"
#include "platform/rtl/Utf.h"

constinit const TClassInfo TADOQuery::ClassInfo_ = ComponentClass<TADOQuery>("TADOQuery");

namespace {

const Variant kNull = Variant::Null();

// Qt reports Null as a typed null or an invalid value depending on the
// driver, so the caller tests isNull before converting.
Variant FromQt(const QVariant& v)
{
  switch (v.typeId()) {
    case QMetaType::QString: return Variant(v.toString().toStdString());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long: return Variant(static_cast<int64_t>(v.toLongLong()));
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
      qulonglong u = v.toULongLong();
      if (u <= static_cast<qulonglong>(INT64_MAX)) return Variant(static_cast<int64_t>(u));
      return Variant(static_cast<double>(u));
    }
    case QMetaType::Double:
    case QMetaType::Float: return Variant(v.toDouble());
    case QMetaType::Bool: return Variant(v.toBool());
    case QMetaType::QByteArray: {
      QByteArray b = v.toByteArray();
      return Variant(std::string(b.constData(), static_cast<size_t>(b.size())));
    }
    default: return Variant(v.toString().toStdString());
  }
}

Variant CellFromQt(const QVariant& v) { return v.isNull() ? Variant::Null() : FromQt(v); }

// The rows through Qt's value conversions (ODBC, and whenever no native
// handle is at hand).
void ReadThroughQt(QSqlQuery& q, int cols, std::vector<Variant>& cells, const std::vector<std::string>& secrets)
{
  while (q.next())
    for (int i = 0; i < cols; ++i) cells.push_back(CellFromQt(q.value(i)));
  if (q.lastError().isValid()) RaiseAdoError("Reading the result failed", q.lastError(), secrets);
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
  auto* res = NativeHandle<PGresult*>(q.result()->handle(), {"pg_result*", "PGresult*"});
  auto* conn = NativeHandle<PGconn*>(db.driver()->handle(), {"pg_conn*", "PGconn*"});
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

// SQLite. Qt's exec has stepped the statement onto its first row (or run it
// to completion and reset it); the rest is stepped here, reading each value
// as the Qt driver would, without its UTF-16 round trip.
bool ReadSqlite(QSqlQuery& q, const QSqlDatabase& db, int cols, std::vector<Variant>& cells,
                const std::vector<std::string>& secrets)
{
  auto* st = NativeHandle<sqlite3_stmt*>(q.result()->handle(), {"sqlite3_stmt*"});
  auto* handle = NativeHandle<sqlite3*>(db.driver()->handle(), {"sqlite3*"});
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
  const QVariant h = q.result()->handle();
  SQLHANDLE st =
      h.isValid() && qstrcmp(h.typeName(), "void*") == 0 ? *static_cast<SQLHANDLE const*>(h.constData()) : nullptr;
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

}  // namespace

// ---- TField ---------------------------------------------------------------------

const Variant& TField::Value() const { return FDataSet->CellValue(FIndex); }

std::string TField::AsString() const { return Value().AsText(); }

double TField::AsFloat() const
{
  const Variant& v = Value();
  if (v.IsNull() || v.IsEmpty()) return 0.0;
  try {
    return v.AsDouble();
  } catch (const EVariantTypeCastError&) {
    throw EConvertError("'" + v.AsText() + "' is not a valid floating point value");
  }
}

int32_t TField::AsInteger() const
{
  const Variant& v = Value();
  if (v.IsNull() || v.IsEmpty()) return 0;
  try {
    return v.AsInteger();
  } catch (const EVariantTypeCastError&) {
    throw EConvertError("'" + v.AsText() + "' is not a valid integer value");
  }
}

// ---- TADOQuery ------------------------------------------------------------------

TADOQuery::TADOQuery(TComponent* owner) : TComponent(owner)
{
  FSQL.OnChange = [this](TObject*) { Close(); };
}

TADOQuery::~TADOQuery()
{
  FSQL.OnChange = nullptr;
  if (FConnection) FConnection->RemoveFreeNotification(this);
}

void TADOQuery::SetConnection(TADOConnection* value)
{
  if (value == FConnection) return;
  Close();
  if (FConnection) FConnection->RemoveFreeNotification(this);
  FConnection = value;
  if (FConnection) FConnection->FreeNotification(this);
}

void TADOQuery::Notification(TComponent* component, TOperation operation)
{
  if (operation == opRemove && component == FConnection) {
    Close();
    FConnection = nullptr;
  }
  TComponent::Notification(component, operation);
}

void TADOQuery::SetActive(bool value)
{
  if (value) Open();
  else Close();
}

void TADOQuery::Close()
{
  FActive = false;
  FEof = FBof = true;
  FCurrent = 0;
  FColumns = 0;
  FFields.clear();
  FCells.clear();
  FCells.shrink_to_fit();
}

void TADOQuery::Open()
{
  if (FActive) return;
  if (!FConnection) throw EDatabaseError(std::string(Name().empty() ? "TADOQuery" : Name()) + ": Missing Connection");
  TAdoConnectionState& state = FConnection->State();
  QSqlDatabase db = state.Database(*FConnection, true);
  std::vector<std::string> secrets;
  {
    std::lock_guard g(state.Lock);
    secrets = state.Secrets;
  }
  QSqlQuery q(db);
  // Scrollable ODBC queries open static server cursors; we buffer anyway.
  // The PostgreSQL driver reads forward-only results row by row (one
  // result object per row), its scrollable mode the whole result at once.
  q.setForwardOnly(FConnection->Engine() != TAdoEngine::PostgreSQL);
  if (!q.exec(QString::fromStdString(FSQL.Text()))) RaiseAdoError("Query failed", q.lastError(), secrets);
  if (!q.isSelect()) throw EDatabaseError("The statement returns no result set");

  QSqlRecord rec = q.record();
  const int cols = rec.count();
  std::vector<std::unique_ptr<TField>> fields;
  for (int i = 0; i < cols; ++i) fields.push_back(std::make_unique<TField>(this, i, rec.fieldName(i).toStdString()));
  std::vector<Variant> cells;
  bool read = false;
  if (cols > 0 && FClientReader) {
    switch (FConnection->Engine()) {
      case TAdoEngine::PostgreSQL: read = ReadPostgres(q, db, cols, cells); break;
      case TAdoEngine::SQLite: read = ReadSqlite(q, db, cols, cells, secrets); break;
      case TAdoEngine::ODBC: read = ReadOdbc(q, cols, cells, secrets); break;
    }
  }
  if (!read) ReadThroughQt(q, cols, cells, secrets);
  FReadByClient = read;

  FColumns = cols;
  FFields = std::move(fields);
  FCells = std::move(cells);
  FActive = true;
  First();
}

int TADOQuery::ExecSQL()
{
  Close();
  if (!FConnection) throw EDatabaseError(std::string(Name().empty() ? "TADOQuery" : Name()) + ": Missing Connection");
  return FConnection->ExecuteSQL(FSQL.Text());
}

void TADOQuery::CheckActive() const
{
  if (!FActive) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

int TADOQuery::RecordCount() const
{
  CheckActive();
  return FColumns == 0 ? 0 : static_cast<int>(FCells.size() / static_cast<size_t>(FColumns));
}

int TADOQuery::RecNo() const
{
  CheckActive();
  return RecordCount() == 0 ? 0 : static_cast<int>(FCurrent) + 1;
}

void TADOQuery::First()
{
  CheckActive();
  FCurrent = 0;
  FBof = true;
  FEof = RecordCount() == 0;
}

void TADOQuery::Last()
{
  CheckActive();
  int n = RecordCount();
  FCurrent = n > 0 ? static_cast<size_t>(n - 1) : 0;
  FEof = true;
  FBof = n == 0;
}

void TADOQuery::Next()
{
  CheckActive();
  if (FEof) return;
  if (FCurrent + 1 < static_cast<size_t>(RecordCount())) {
    ++FCurrent;
    FBof = false;
  } else {
    FEof = true;
  }
}

void TADOQuery::Prior()
{
  CheckActive();
  if (FBof) return;
  if (FCurrent > 0) {
    --FCurrent;
    FEof = false;
  } else {
    FBof = true;
  }
}

TField* TADOQuery::Fields(int index) const
{
  CheckActive();
  if (index < 0 || index >= FieldCount()) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return FFields[static_cast<size_t>(index)].get();
}

TField* TADOQuery::FindField(std::string_view name) const
{
  // A report reads a few fields a row from a result of twenty columns: a
  // scan without a copy of the name is the quickest; the first of equal names wins.
  for (const auto& f : FFields)
    if (SameText(f->FieldName(), name)) return f.get();
  return nullptr;
}

TField* TADOQuery::FieldByName(std::string_view name) const
{
  CheckActive();
  TField* f = FindField(name);
  if (!f)
    throw EDatabaseError(std::string(Name().empty() ? "TADOQuery" : Name()) + ": Field '" + std::string(name) +
                         "' not found");
  return f;
}

const Variant& TADOQuery::CellValue(int field) const
{
  if (!FActive || RecordCount() == 0 || field < 0 || field >= FColumns) return kNull;
  return FCells[FCurrent * static_cast<size_t>(FColumns) + static_cast<size_t>(field)];
}
