#include "data/SqlEngines.h"

#include "data/untSqlDialect.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::string CaseForm(const std::string& expression, const std::vector<std::string>& values, const char* afterExpr)
{
  std::string s = " CASE  ";
  const size_t n = values.size();
  // Testing k + 1 keeps a lone last value out of the pairs: with {1, 'a', 2, 'b', 'c'} k takes 0
  // and 2, and 'c' is left for the ELSE.
  for (size_t k = 0; k + 1 < n; k += 2)
    s += " WHEN " + expression + afterExpr + "=" + values[k] + " THEN " + values[k + 1] + " ";
  // An even count has no default, so the CASE gives NULL when nothing matches.
  if (n % 2 == 1) s += " ELSE " + values[n - 1] + " ";
  s += " END ";
  s += " ";
  return s;
}

std::string CaseCond(const std::string& e, const std::vector<std::string>& v) { return CaseForm(e, v, ""); }

std::string Coalesce(const std::string& e, const std::string& d) { return "COALESCE(" + e + ",'" + d + "')"; }

// ---- MariaDB: COALESCE of a number and a text literal is a text ("2.50"),
// so a default that is a number is written as one.
std::string TypedCoalesce(const std::string& e, const std::string& d)
{
  const bool number = !d.empty() && d.find_first_not_of("0123456789") == std::string::npos;
  return number ? "COALESCE(" + e + "," + d + ")" : Coalesce(e, d);
}

// ---- Oracle: the values may finish a condition, which DECODE cannot take.
std::string Nvl(const std::string& e, const std::string& d) { return "NVL(" + e + ",'" + d + "')"; }

// ---- Access
std::string IifIsNull(const std::string& e, const std::string& d)
{
  // ISNULL in Access takes one argument and only tests it, so the expression is written twice.
  return "IIF(ISNULL(" + e + "),'" + d + "'," + e + ")";
}

// ---- SQL Server
std::string IsNull(const std::string& e, const std::string& d) { return "ISNULL(" + e + ",'" + d + "')"; }

// ---- SQLite: a number compared with a quoted code is unequal; ||'' makes
// the expression a text first. A column applies its affinity to the code,
// so the column form leaves the conversion (a third of a pass's time) out.
std::string TextCaseCond(const std::string& e, const std::vector<std::string>& v) { return CaseForm(e, v, "||''"); }

// ---- the fallback: one comparison, whatever the values
std::string SingleIif(const std::string& e, const std::vector<std::string>& v)
{
  // Pairs after the first are ignored: {1, 'a', 2, 'b', 'c'} gives IIF(e=1,'a','c'). Fewer than
  // two values throw from at().
  return "IIF(" + e + "=" + v.at(0) + "," + v.at(1) + "," + v.back() + ")";
}

// clang-format off
// In the order the kind tests ask them; the fallback last.
const TSqlEngine kEngines[] = {
    {.Kind = TSqlKind::Oracle, .Name = "Oracle", .Keys = {"ORACLE", "ORAOLEDB", "MSDAORA"},
     .Route = TAdoEngine::ODBC, .Schema = std::nullopt,
     .CondExpr = CaseCond, .ColumnCondExpr = CaseCond, .NullDefExpr = Nvl,
     .SubstrFunc = "SUBSTR", .ConcatOp = "||", .LengthFunc = "LENGTH",
     .GroupsNamesByCode = false, .SumsOnceFirst = false, .OracleRules = true},
    {.Kind = TSqlKind::Access, .Name = "Access", .Keys = {"ACCESS", "JET.OLEDB"},
     .Route = TAdoEngine::ODBC, .Schema = std::nullopt,
     .CondExpr = IifChain, .ColumnCondExpr = IifChain, .NullDefExpr = IifIsNull,
     .SubstrFunc = "MID", .ConcatOp = "+", .LengthFunc = "len",
     .GroupsNamesByCode = false, .SumsOnceFirst = false},
    {.Kind = TSqlKind::SqlServer, .Name = "SQL Server", .Keys = {"MSSQL", "SQLOLEDB", "SQL SERVER"},
     .Route = TAdoEngine::ODBC, .Schema = std::nullopt,
     .CondExpr = CaseCond, .ColumnCondExpr = CaseCond, .NullDefExpr = IsNull,
     .SubstrFunc = "SUBSTRING", .ConcatOp = "+", .LengthFunc = "len",
     .GroupsNamesByCode = false, .SumsOnceFirst = false},
    {.Kind = TSqlKind::SQLite, .Name = "SQLite", .Keys = {},
     .Route = TAdoEngine::SQLite, .Schema = TSchemaEngine::SQLite,
     .CondExpr = TextCaseCond, .ColumnCondExpr = CaseCond, .NullDefExpr = Coalesce,
     .SubstrFunc = "SUBSTR", .ConcatOp = "||", .LengthFunc = "length",
     .GroupsNamesByCode = true, .SumsOnceFirst = false, .BreaksSortTies = true},
    {.Kind = TSqlKind::PostgreSQL, .Name = "PostgreSQL", .Keys = {},
     .Route = TAdoEngine::PostgreSQL, .Schema = TSchemaEngine::PostgreSQL,
     .CondExpr = CaseCond, .ColumnCondExpr = CaseCond, .NullDefExpr = Coalesce,
     .SubstrFunc = "SUBSTRING", .ConcatOp = "||", .LengthFunc = "length",
     .GroupsNamesByCode = false, .SumsOnceFirst = true, .BreaksSortTies = true},
    // Its route's set-up makes || join texts (SqlKind gives a session behind
    // the bridge the same); char_length counts characters (length counts
    // bytes).
    {.Kind = TSqlKind::MariaDB, .Name = "MariaDB", .Keys = {},
     .Route = TAdoEngine::MariaDB, .Schema = TSchemaEngine::MariaDB,
     .CondExpr = CaseCond, .ColumnCondExpr = CaseCond, .NullDefExpr = TypedCoalesce,
     .SubstrFunc = "SUBSTRING", .ConcatOp = "||", .LengthFunc = "CHAR_LENGTH",
     .GroupsNamesByCode = false, .SumsOnceFirst = true, .BreaksSortTies = true},
    {.Kind = TSqlKind::Fallback, .Name = "other", .Keys = {},
     .Route = TAdoEngine::ODBC, .Schema = std::nullopt,
     .CondExpr = SingleIif, .ColumnCondExpr = SingleIif, .NullDefExpr = Coalesce,
     .SubstrFunc = "SUBSTRING", .ConcatOp = "+", .LengthFunc = "len",
     .GroupsNamesByCode = false, .SumsOnceFirst = false},
};
// clang-format on

}  // namespace

std::string IifChain(const std::string& e, const std::vector<std::string>& values)
{
  const size_t n = values.size();
  // With two values back() is also the result, so it serves as the default too.
  if (n <= 3) return " IIF(" + e + "=" + values.at(0) + "," + values.at(1) + "," + values.back() + ")";
  std::vector<std::string> rest(values.begin() + 2, values.end());
  // Each level uses up one pair: {1, 'a', 2, 'b', 'c'} becomes IIF(e=1,'a',( IIF(e=2,'b','c'))).
  // At least four values reach this point, so the rest holds two or more.
  return " IIF(" + e + "=" + values[0] + "," + values[1] + ",(" + IifChain(e, rest) + "))";
}

std::span<const TSqlEngine> SqlEngines() { return kEngines; }

std::vector<const char*> KindKeys(const TSqlEngine& kind)
{
  const TAdoRoute& route = Route(kind.Route);
  if (route.Bridge) return kind.Keys;
  return std::vector<const char*>(route.ProviderKeys.begin(), route.ProviderKeys.end());
}

const TSqlEngine& SqlEngine(TSqlKind kind)
{
  for (const TSqlEngine& e : kEngines)
    if (e.Kind == kind) return e;
  // A kind without a descriptor gets the last entry, so the fallback must stay at the end.
  return kEngines[std::size(kEngines) - 1];
}

bool NamesAKind(const std::string& upperText)
{
  for (const TSqlEngine& e : kEngines)
    for (const char* k : KindKeys(e))
      if (upperText.find(k) != std::string::npos) return true;
  return false;
}

// RouteNames gets the provider as written; only the key search needs the upper-cased copy.
bool IsKnownProvider(const std::string& provider) { return RouteNames(provider) || NamesAKind(UpperCase(provider)); }
