// Shared fixtures for the database tests: a Qt application object, temporary
// folders, SQLite files with the host schema, and PostgreSQL schemas on the
// server named by TALVENOR_TEST_PG.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/Schema.h"

class TADOConnection;

// Qt SQL loads its drivers only once an application object exists.
void EnsureQtApp();

class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  const std::filesystem::path& Path() const { return FPath; }
  std::string File(const std::string& name) const { return (FPath / name).string(); }

private:
  std::filesystem::path FPath;
};

std::string SqliteConnectionString(const std::string& path);

// Runs every statement of the schema (or the given ones) on CONN.
void CreateSchema(TADOConnection& conn, TSchemaEngine engine);
void ExecAll(TADOConnection& conn, const std::vector<std::string>& statements);

// A new SQLite file at PATH holding the host schema.
void CreateSqliteDatabase(const std::string& path);

// TALVENOR_TEST_PG: libpq key=value parameters of a server the tests may use.
std::optional<std::string> PgConnInfo();
// The ADO-style string for libpq parameters, plus an optional search_path.
std::string PgAdoString(const std::string& conninfo, const std::string& searchPath = "");

// A schema of its own on the test server, dropped again at the end, so test
// binaries can run side by side.
class TPgSchema {
public:
  explicit TPgSchema(const std::string& conninfo);
  ~TPgSchema();
  const std::string& Name() const { return FName; }
  // ADO connection string whose search_path is this schema.
  std::string ConnectionString() const { return PgAdoString(FConnInfo, FName); }
  // libpq parameters with this schema's search_path.
  std::string ConnInfo() const;

private:
  std::string FConnInfo, FName;
};

// The same database as ADOSTRING (a SQLite or PostgreSQL string of these
// helpers) reached through the ODBC bridge and Debian's drivers.
std::string OdbcBridgeString(const std::string& adoString);

// Points CONN at an empty host schema on ENGINE: a new SQLite file NAME in
// DIR, or a schema of its own on the test server (kept in SCHEMA). False
// when the engine is PostgreSQL and no server is configured.
bool OpenSchemaDatabase(TSchemaEngine engine, const TTempDir& dir, const std::string& name, TADOConnection& conn,
                        std::unique_ptr<TPgSchema>& schema);

#define SKIP_WITHOUT_PG(var)                                                                         \
  auto var##_opt = PgConnInfo();                                                                     \
  if (!var##_opt) GTEST_SKIP() << "TALVENOR_TEST_PG is not set: no PostgreSQL server for this test"; \
  const std::string var = *var##_opt
