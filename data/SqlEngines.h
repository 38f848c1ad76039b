// One descriptor per database kind: what names it, the route and schema it
// uses, its dialect's fragments and what its statements may rely on. Adding
// a kind is one TSqlKind value and one descriptor in SqlEngines.cpp.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/Schema.h"
#include "platform/ado/AdoRoutes.h"

// The kinds, in the order the kind tests ask them (Fallback last).
enum class TSqlKind { Oracle, Access, SqlServer, SQLite, PostgreSQL, MariaDB, Fallback };

struct TSqlEngine {
  TSqlKind Kind;
  const char* Name;
  // Upper-case words of a kind reached only through the bridge, searched in
  // the provider and in the database system the driver names. A kind with
  // a route of its own takes that route's words (KindKeys); none for the
  // fallback.
  std::vector<const char*> Keys;
  // The route a provider naming this kind takes (the bridge for kinds
  // reached only through it), and the host schema script made for it, if any.
  TAdoEngine Route;
  std::optional<TSchemaEngine> Schema;

  // Fragments (declared with their meaning in untSqlDialect.h).
  std::string (*CondExpr)(const std::string& expression, const std::vector<std::string>& values);
  std::string (*ColumnCondExpr)(const std::string& expression, const std::vector<std::string>& values);
  std::string (*NullDefExpr)(const std::string& expression, const std::string& defaultValue);
  const char* SubstrFunc;
  const char* ConcatOp;
  const char* LengthFunc;

  // Capabilities the report's statements take a shorter form on.
  // A grouped select may group by the codes alone and take the names, which
  // the codes determine, as the group's bare columns.
  bool GroupsNamesByCode;
  // Amounts are exact decimals: the filtered lines may be summed once by
  // their keys and every branch sum those sums.
  bool SumsOnceFirst;
  // Oracle's rules, which the statements' own texts follow too: the empty
  // text is NULL (a stored empty text is one), so it fails every comparison
  // and sorts after every text; '/' divides exactly.
  bool OracleRules = false;
  // The project's own kinds: the detail statement breaks its sort keys' ties
  // (a department's own code beside its office's unit) on every other
  // column, so every plan gives the same rows in the same order. The kinds
  // of the original sites keep their texts.
  bool BreaksSortTies = false;
};

std::span<const TSqlEngine> SqlEngines();
// The words naming KIND: its own, or its route's.
std::vector<const char*> KindKeys(const TSqlEngine& kind);
const TSqlEngine& SqlEngine(TSqlKind kind);
// Whether any descriptor's key is part of the upper-cased TEXT.
bool NamesAKind(const std::string& upperText);
// True when PROVIDER (any part of its name, so versioned names such as
// "SQLOLEDB.1" count) is one the system serves: a route's or a kind's.
bool IsKnownProvider(const std::string& provider);
