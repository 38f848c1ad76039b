/*
 * Turns an engine's schema script into a list of single statements. SchemaStatements picks the
 * script, narrows it to one part at a marker line, and ScriptStatements splits what is left line
 * by line.
 */
#include "db/Schema.h"

namespace talvenor_schema {
extern const std::string_view SqliteSql;
extern const std::string_view PostgresqlSql;
extern const std::string_view MariadbSql;
}  // namespace talvenor_schema

std::string_view SchemaScript(TSchemaEngine engine)
{
  switch (engine) {
    case TSchemaEngine::SQLite: return talvenor_schema::SqliteSql;
    case TSchemaEngine::PostgreSQL: return talvenor_schema::PostgresqlSql;
    case TSchemaEngine::MariaDB: break;
  }
  return talvenor_schema::MariadbSql;
}

std::vector<std::string> ScriptStatements(std::string_view script)
{
  std::vector<std::string> out;
  std::string current;
  size_t pos = 0;
  while (pos < script.size()) {
    size_t end = script.find('\n', pos);
    if (end == std::string_view::npos) end = script.size();
    std::string_view line = script.substr(pos, end - pos);
    pos = end + 1;
    // Only a "--" in the first column is dropped here; an indented comment stays in its statement.
    if (line.starts_with("--")) continue;
    if (!current.empty()) current += '\n';
    current += line;
    // The scripts end every statement with ';' at the end of a line and use
    // no ';' elsewhere.
    if (!line.empty() && line.back() == ';') {
      current.pop_back();
      // Blank lines before a statement are cut off, and a lone ";" adds nothing.
      size_t first = current.find_first_not_of(" \n");
      if (first != std::string::npos) out.push_back(current.substr(first));
      current.clear();
    }
  }
  // Text after the last closing ';' is discarded.
  return out;
}

std::vector<std::string> SchemaStatements(TSchemaEngine engine, TSchemaPart part)
{
  std::string_view script = SchemaScript(engine);
  size_t marker = script.find("\n-- @indexes");
  // Without a marker, Tables gets the whole script and Indexes an empty list.
  if (marker == std::string_view::npos) marker = script.size();
  if (part == TSchemaPart::Tables) script = script.substr(0, marker);
  else if (part == TSchemaPart::Indexes) script = script.substr(marker);
  return ScriptStatements(script);
}

std::vector<std::string> SchemaObjects()
{
  return {"vwbudgetadj", "busibudgetadj", "pubitem", "pubsubject", "pubmoneykind", "pubdept"};
}
