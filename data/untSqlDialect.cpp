#include "data/untSqlDialect.h"

#include <initializer_list>

namespace {

bool ProviderHas(TAdoConn* connection, std::initializer_list<const char*> keys)
{
  std::string text = UpperCase(connection->Provider());
  connection->FProviderText = Utf8ToWide(text);
  for (const char* k : keys)
    if (text.find(k) != std::string::npos) return true;
  return false;
}

std::string CaseForm(const std::string& expression, const std::vector<std::string>& values, const char* afterExpr)
{
  std::string s = " CASE  ";
  const size_t n = values.size();
  for (size_t k = 0; k + 1 < n; k += 2) s += " WHEN " + expression + afterExpr + "=" + values[k] + " THEN " + values[k + 1] + " ";
  if (n % 2 == 1) s += " ELSE " + values[n - 1] + " ";
  s += " END ";
  s += " ";
  return s;
}

}  // namespace

bool IsAccess(TAdoConn* c) { return ProviderHas(c, {"ACCESS", "JET.OLEDB"}); }
bool IsSqlServer(TAdoConn* c) { return ProviderHas(c, {"MSSQL", "SQLOLEDB", "SQL SERVER"}); }
bool IsOracle(TAdoConn* c) { return ProviderHas(c, {"ORACLE", "ORAOLEDB", "MSDAORA"}); }
bool IsSQLite(TAdoConn* c) { return ProviderHas(c, {"SQLITE"}); }
bool IsPostgreSQL(TAdoConn* c) { return ProviderHas(c, {"POSTGRES"}); }

std::string IifChain(const std::string& expression, const std::vector<std::string>& values)
{
  const size_t n = values.size();
  if (n <= 3)
    return " IIF(" + expression + "=" + values.at(0) + "," + values.at(1) + "," + values.back() + ")";
  std::vector<std::string> rest(values.begin() + 2, values.end());
  return " IIF(" + expression + "=" + values[0] + "," + values[1] + ",(" + IifChain(expression, rest) + "))";
}

std::string CondExpr(TAdoConn* c, const std::string& expression, const std::vector<std::string>& values)
{
  if (IsOracle(c)) {
    std::string s = "DECODE(" + expression;
    for (const std::string& v : values) s += "," + v;
    return s + ")";
  }
  if (IsAccess(c)) return IifChain(expression, values);
  if (IsSqlServer(c)) return CaseForm(expression, values, "");
  // SQLite compares a number with a quoted code as unequal; ||'' makes the
  // expression a text first.
  if (IsSQLite(c)) return CaseForm(expression, values, "||''");
  if (IsPostgreSQL(c)) return CaseForm(expression, values, "");
  return "IIF(" + expression + "=" + values.at(0) + "," + values.at(1) + "," + values.back() + ")";
}

std::string NullDefExpr(TAdoConn* c, const std::string& expression, const std::string& defaultValue)
{
  if (IsOracle(c)) return "NVL(" + expression + ",'" + defaultValue + "')";
  if (IsAccess(c)) return "IIF(ISNULL(" + expression + "),'" + defaultValue + "'," + expression + ")";
  if (IsSqlServer(c)) return "ISNULL(" + expression + ",'" + defaultValue + "')";
  return "COALESCE(" + expression + ",'" + defaultValue + "')";
}

std::string SubstrFunc(TAdoConn* c)
{
  if (IsOracle(c)) return "SUBSTR";
  if (IsAccess(c)) return "MID";
  if (IsSqlServer(c)) return "SUBSTRING";
  if (IsSQLite(c)) return "SUBSTR";
  return "SUBSTRING";
}

std::string ConcatOp(TAdoConn* c)
{
  if (IsOracle(c) || IsAccess(c) || IsSqlServer(c)) return "+";
  if (IsSQLite(c) || IsPostgreSQL(c)) return "||";
  return "+";
}

std::string LengthFunc(TAdoConn* c)
{
  if (IsOracle(c) || IsAccess(c) || IsSqlServer(c)) return "len";
  if (IsSQLite(c) || IsPostgreSQL(c)) return "length";
  return "len";
}
