// The host database schema, embedded: the scripts of db/*.sql as statements.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class TSchemaEngine { SQLite, PostgreSQL, MariaDB };
enum class TSchemaPart {
  All,
  Tables,   // tables and the view
  Indexes,  // what a bulk load creates afterwards
};

// The whole script as stored in db/schema-<engine>.sql.
std::string_view SchemaScript(TSchemaEngine engine);
// Single statements (comments dropped, no trailing ';'), in script order.
std::vector<std::string> SchemaStatements(TSchemaEngine engine, TSchemaPart part = TSchemaPart::All);
// Single statements of a script written like db/*.sql (comments dropped,
// no trailing ';'), in script order.
std::vector<std::string> ScriptStatements(std::string_view script);
// The tables and the view of the schema, in dependency order (view first).
std::vector<std::string> SchemaObjects();
