// SQL dialect builders: the few fragments that differ between database kinds.
#pragma once

#include <string>
#include <vector>

#include "data/SqlEngines.h"
#include "data/untDataBase.h"

// Database-kind tests on the connection's upper-cased provider name; each
// rewrites the connection's FProviderText.
bool IsAccess(TAdoConn* connection);
bool IsSqlServer(TAdoConn* connection);
bool IsOracle(TAdoConn* connection);
bool IsSQLite(TAdoConn* connection);
bool IsPostgreSQL(TAdoConn* connection);

// The kind a connection's fragments take, as every builder decides it: the
// first descriptor (SqlEngines.h) whose key the provider names; behind an
// ODBC bridge, the database system the driver reports.
// Asks the tests once; a statement resolves its kind with this and builds
// every fragment from the answer. Behind the bridge, the open session of a
// kind with a route of its own first gets that route's required set-up.
TSqlKind SqlKind(TAdoConn* connection);

// A conditional value: VALUES are pairs (compared value, result), an odd last
// one the result for all other cases.
std::string CondExpr(TSqlKind kind, const std::string& expression, const std::vector<std::string>& values);
std::string CondExpr(TAdoConn* connection, const std::string& expression, const std::vector<std::string>& values);
std::string IifChain(const std::string& expression, const std::vector<std::string>& values);
// CondExpr where EXPRESSION begins with a column (its values compared with
// quoted codes): SQLite applies the column's affinity to the code, so the
// text conversion, a third of a pass's time, is left out there.
std::string ColumnCondExpr(TSqlKind kind, const std::string& expression, const std::vector<std::string>& values);
// EXPRESSION, or the text literal DEFAULT when it is null.
std::string NullDefExpr(TSqlKind kind, const std::string& expression, const std::string& defaultValue);
std::string NullDefExpr(TAdoConn* connection, const std::string& expression, const std::string& defaultValue);
// The name of the substring function.
std::string SubstrFunc(TSqlKind kind);
std::string SubstrFunc(TAdoConn* connection);
// The text concatenation operator.
std::string ConcatOp(TSqlKind kind);
std::string ConcatOp(TAdoConn* connection);
// The name of the text length function.
std::string LengthFunc(TSqlKind kind);
std::string LengthFunc(TAdoConn* connection);

// The statements' own tests and keys, in the kind's rules: they differ only
// where the empty text is NULL (Oracle's rules), and there they give what
// the other kinds give with empty texts stored.
// COLUMN holds a text that is not empty: "pid<>''" or "pid IS NOT NULL".
std::string NotEmptyTest(TSqlKind kind, const std::string& column);
// COLUMN holds a text other than LITERAL, the empty text included:
// "IPid <> '22'" or "(IPid <> '22' or IPid IS NULL)".
std::string DiffersTest(TSqlKind kind, const std::string& column, const std::string& literal);
// A text sort key that puts the empty text first: COLUMN, or
// "CASE WHEN COLUMN IS NULL THEN 0 ELSE 1 END,COLUMN".
std::string TextSortKey(TSqlKind kind, const std::string& column);
// The whole part of a quotient of whole numbers: "a/b" or "FLOOR(a/b)".
std::string WholeQuotient(TSqlKind kind, const std::string& dividend, const std::string& divisor);
