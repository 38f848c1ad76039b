#include "data/untSqlDialect.h"

#include "platform/rtl/Utf.h"

namespace {

bool Has(const std::string& text, TSqlKind kind)
{
  for (const char* k : KindKeys(SqlEngine(kind)))
    if (text.find(k) != std::string::npos) return true;
  return false;
}

// The text the kind tests search, read anew on every call: the upper-cased
// provider, and behind a provider that names no kind (an ODBC bridge) the
// database system the driver reports, or else the driver's own name. When
// the connection cannot be opened the open that follows says why.
std::string KindText(TAdoConn* connection)
{
  std::string text = UpperCase(connection->Provider());
  connection->FProviderText = Utf8ToWide(text);
  if (NamesAKind(text) || !Route(connection->Engine()).Bridge) return text;
  std::string system;
  try {
    system = connection->DbmsName();
  } catch (const EDatabaseError&) {
    system = connection->OdbcDriverName();
  }
  return text + " " + UpperCase(system);
}

// A kind with a route of its own reached through the bridge: its forms need
// what its route sets up for a session (MariaDB's || joins texts only in its
// mode), so the open session gets the route's required set-up, as a session
// of the route has it. A connection not open here is left to the open that
// follows, which says why it fails.
void FitSession(TAdoConn* connection, const TSqlEngine& kind)
{
  const TAdoRoute& route = Route(kind.Route);
  if (route.Bridge || !Route(connection->Engine()).Bridge || !connection->Connected()) return;
  for (const TAdoSetup& step : route.Setup)
    if (step.Required) connection->ExecuteSQL(step.Statement);
}

}  // namespace

bool IsAccess(TAdoConn* c) { return Has(KindText(c), TSqlKind::Access); }
bool IsSqlServer(TAdoConn* c) { return Has(KindText(c), TSqlKind::SqlServer); }
bool IsOracle(TAdoConn* c) { return Has(KindText(c), TSqlKind::Oracle); }
bool IsSQLite(TAdoConn* c) { return Has(KindText(c), TSqlKind::SQLite); }
bool IsPostgreSQL(TAdoConn* c) { return Has(KindText(c), TSqlKind::PostgreSQL); }

TSqlKind SqlKind(TAdoConn* c)
{
  const std::string text = KindText(c);
  for (const TSqlEngine& e : SqlEngines())
    if (Has(text, e.Kind)) {
      FitSession(c, e);
      return e.Kind;
    }
  return TSqlKind::Fallback;
}

std::string CondExpr(TSqlKind kind, const std::string& expression, const std::vector<std::string>& values)
{
  return SqlEngine(kind).CondExpr(expression, values);
}

std::string ColumnCondExpr(TSqlKind kind, const std::string& expression, const std::vector<std::string>& values)
{
  return SqlEngine(kind).ColumnCondExpr(expression, values);
}

std::string NullDefExpr(TSqlKind kind, const std::string& expression, const std::string& defaultValue)
{
  return SqlEngine(kind).NullDefExpr(expression, defaultValue);
}

std::string SubstrFunc(TSqlKind kind) { return SqlEngine(kind).SubstrFunc; }
std::string ConcatOp(TSqlKind kind) { return SqlEngine(kind).ConcatOp; }
std::string LengthFunc(TSqlKind kind) { return SqlEngine(kind).LengthFunc; }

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

std::string NotEmptyTest(TSqlKind kind, const std::string& column)
{
  return SqlEngine(kind).OracleRules ? column + " IS NOT NULL" : column + "<>''";
}

std::string DiffersTest(TSqlKind kind, const std::string& column, const std::string& literal)
{
  const std::string differs = column + " <> " + literal;
  return SqlEngine(kind).OracleRules ? "(" + differs + " or " + column + " IS NULL)" : differs;
}

std::string TextSortKey(TSqlKind kind, const std::string& column)
{
  // NULLS FIRST is not understood by every engine that takes Oracle's rules.
  return SqlEngine(kind).OracleRules ? "CASE WHEN " + column + " IS NULL THEN 0 ELSE 1 END," + column : column;
}

std::string WholeQuotient(TSqlKind kind, const std::string& dividend, const std::string& divisor)
{
  const std::string quotient = dividend + "/" + divisor;
  return SqlEngine(kind).OracleRules ? "FLOOR(" + quotient + ")" : quotient;
}
