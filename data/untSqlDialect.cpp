#include "data/untSqlDialect.h"

#include <initializer_list>

#include "platform/rtl/Utf.h"

namespace {

using TKeys = std::initializer_list<const char*>;
const TKeys kAccess{"ACCESS", "JET.OLEDB"};
const TKeys kSqlServer{"MSSQL", "SQLOLEDB", "SQL SERVER"};
const TKeys kOracle{"ORACLE", "ORAOLEDB", "MSDAORA"};
const TKeys kSQLite{"SQLITE"};
const TKeys kPostgreSQL{"POSTGRES"};

bool Has(const std::string& text, TKeys keys)
{
  for (const char* k : keys)
    if (text.find(k) != std::string::npos) return true;
  return false;
}

bool NamesAKind(const std::string& text)
{
  return Has(text, kAccess) || Has(text, kSqlServer) || Has(text, kOracle) || Has(text, kSQLite) ||
         Has(text, kPostgreSQL);
}

// The text the kind tests search, read anew on every call: the upper-cased
// provider, and behind a provider that names no kind (an ODBC bridge) the
// database system the driver reports, or else the driver's own name. When
// the connection cannot be opened the open that follows says why.
std::string KindText(TAdoConn* connection)
{
  std::string text = UpperCase(connection->Provider());
  connection->FProviderText = Utf8ToWide(text);
  if (NamesAKind(text) || connection->Engine() != TAdoEngine::ODBC) return text;
  std::string system;
  try {
    system = connection->DbmsName();
  } catch (const EDatabaseError&) {
    system = connection->OdbcDriverName();
  }
  return text + " " + UpperCase(system);
}

std::string CaseForm(const std::string& expression, const std::vector<std::string>& values, const char* afterExpr)
{
  std::string s = " CASE  ";
  const size_t n = values.size();
  for (size_t k = 0; k + 1 < n; k += 2)
    s += " WHEN " + expression + afterExpr + "=" + values[k] + " THEN " + values[k + 1] + " ";
  if (n % 2 == 1) s += " ELSE " + values[n - 1] + " ";
  s += " END ";
  s += " ";
  return s;
}

}  // namespace

bool IsAccess(TAdoConn* c) { return Has(KindText(c), kAccess); }
bool IsSqlServer(TAdoConn* c) { return Has(KindText(c), kSqlServer); }
bool IsOracle(TAdoConn* c) { return Has(KindText(c), kOracle); }
bool IsSQLite(TAdoConn* c) { return Has(KindText(c), kSQLite); }
bool IsPostgreSQL(TAdoConn* c) { return Has(KindText(c), kPostgreSQL); }

TSqlKind SqlKind(TAdoConn* c)
{
  const std::string text = KindText(c);
  if (Has(text, kOracle)) return TSqlKind::Oracle;
  if (Has(text, kAccess)) return TSqlKind::Access;
  if (Has(text, kSqlServer)) return TSqlKind::SqlServer;
  if (Has(text, kSQLite)) return TSqlKind::SQLite;
  if (Has(text, kPostgreSQL)) return TSqlKind::PostgreSQL;
  return TSqlKind::Fallback;
}

std::string IifChain(const std::string& expression, const std::vector<std::string>& values)
{
  const size_t n = values.size();
  if (n <= 3) return " IIF(" + expression + "=" + values.at(0) + "," + values.at(1) + "," + values.back() + ")";
  std::vector<std::string> rest(values.begin() + 2, values.end());
  return " IIF(" + expression + "=" + values[0] + "," + values[1] + ",(" + IifChain(expression, rest) + "))";
}

std::string CondExpr(TSqlKind kind, const std::string& expression, const std::vector<std::string>& values)
{
  switch (kind) {
    case TSqlKind::Oracle: {
      std::string s = "DECODE(" + expression;
      for (const std::string& v : values) s += "," + v;
      return s + ")";
    }
    case TSqlKind::Access: return IifChain(expression, values);
    case TSqlKind::SqlServer: return CaseForm(expression, values, "");
    // SQLite compares a number with a quoted code as unequal; ||'' makes the
    // expression a text first.
    case TSqlKind::SQLite: return CaseForm(expression, values, "||''");
    case TSqlKind::PostgreSQL: return CaseForm(expression, values, "");
    case TSqlKind::Fallback: break;
  }
  return "IIF(" + expression + "=" + values.at(0) + "," + values.at(1) + "," + values.back() + ")";
}

std::string ColumnCondExpr(TSqlKind kind, const std::string& expression, const std::vector<std::string>& values)
{
  return kind == TSqlKind::SQLite ? CaseForm(expression, values, "") : CondExpr(kind, expression, values);
}

std::string NullDefExpr(TSqlKind kind, const std::string& expression, const std::string& defaultValue)
{
  switch (kind) {
    case TSqlKind::Oracle: return "NVL(" + expression + ",'" + defaultValue + "')";
    case TSqlKind::Access: return "IIF(ISNULL(" + expression + "),'" + defaultValue + "'," + expression + ")";
    case TSqlKind::SqlServer: return "ISNULL(" + expression + ",'" + defaultValue + "')";
    default: return "COALESCE(" + expression + ",'" + defaultValue + "')";
  }
}

std::string SubstrFunc(TSqlKind kind)
{
  switch (kind) {
    case TSqlKind::Oracle:
    case TSqlKind::SQLite: return "SUBSTR";
    case TSqlKind::Access: return "MID";
    default: return "SUBSTRING";
  }
}

std::string ConcatOp(TSqlKind kind) { return kind == TSqlKind::SQLite || kind == TSqlKind::PostgreSQL ? "||" : "+"; }

std::string LengthFunc(TSqlKind kind)
{
  return kind == TSqlKind::SQLite || kind == TSqlKind::PostgreSQL ? "length" : "len";
}

std::string CondExpr(TAdoConn* c, const std::string& expression, const std::vector<std::string>& values)
{
  return CondExpr(SqlKind(c), expression, values);
}

std::string NullDefExpr(TAdoConn* c, const std::string& expression, const std::string& defaultValue)
{
  return NullDefExpr(SqlKind(c), expression, defaultValue);
}

std::string SubstrFunc(TAdoConn* c) { return SubstrFunc(SqlKind(c)); }
std::string ConcatOp(TAdoConn* c) { return ConcatOp(SqlKind(c)); }
std::string LengthFunc(TAdoConn* c) { return LengthFunc(SqlKind(c)); }
