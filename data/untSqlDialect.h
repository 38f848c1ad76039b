// SQL dialect builders: the few fragments that differ between database kinds.
#pragma once

#include <string>
#include <vector>

#include "data/untDataBase.h"

// Database-kind tests on the connection's upper-cased provider name; each
// rewrites the connection's FProviderText.
bool IsAccess(TAdoConn* connection);
bool IsSqlServer(TAdoConn* connection);
bool IsOracle(TAdoConn* connection);
bool IsSQLite(TAdoConn* connection);
bool IsPostgreSQL(TAdoConn* connection);

// A conditional value: VALUES are pairs (compared value, result), an odd last
// one the result for all other cases.
std::string CondExpr(TAdoConn* connection, const std::string& expression, const std::vector<std::string>& values);
std::string IifChain(const std::string& expression, const std::vector<std::string>& values);
// EXPRESSION, or the text literal DEFAULT when it is null.
std::string NullDefExpr(TAdoConn* connection, const std::string& expression, const std::string& defaultValue);
// The name of the substring function.
std::string SubstrFunc(TAdoConn* connection);
// The text concatenation operator.
std::string ConcatOp(TAdoConn* connection);
// The name of the text length function.
std::string LengthFunc(TAdoConn* connection);
