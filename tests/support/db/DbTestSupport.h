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

// A database of the tests' own on a test server, dropped again at the end,
// so test binaries can run side by side.
class TServerDatabase {
public:
  virtual ~TServerDatabase() = default;
  // The ADO connection string that reaches it.
  virtual std::string ConnectionString() const = 0;
};

// A schema of its own on the PostgreSQL test server.
class TPgSchema final : public TServerDatabase {
public:
  explicit TPgSchema(const std::string& conninfo);
  ~TPgSchema() override;
  const std::string& Name() const { return FName; }
  // ADO connection string whose search_path is this schema.
  std::string ConnectionString() const override { return PgAdoString(FConnInfo, FName); }
  // libpq parameters with this schema's search_path.
  std::string ConnInfo() const;

private:
  std::string FConnInfo, FName;
};

// TALVENOR_TEST_MARIADB: "host=H port=P user=U password=W" of a MariaDB
// server the tests may use (scripts/mariadb-test-server), an account with
// every right.
std::optional<std::string> MariaDbConnInfo();
// The ADO-style string for those parameters and DATABASE.
std::string MariaDbAdoString(const std::string& conninfo, const std::string& database);

// A database of its own on the MariaDB test server.
class TMariaDbDatabase final : public TServerDatabase {
public:
  explicit TMariaDbDatabase(const std::string& conninfo);
  ~TMariaDbDatabase() override;
  const std::string& Name() const { return FName; }
  std::string ConnectionString() const override { return MariaDbAdoString(FConnInfo, FName); }
  // The server's parameters with this database as dbname (talvenor-gen's form).
  std::string ConnInfo() const { return FConnInfo + " dbname=" + FName; }

private:
  std::string FConnInfo, FName;
};

// The same database as ADOSTRING (a SQLite or PostgreSQL string of these
// helpers) reached through the ODBC bridge and Debian's drivers.
std::string OdbcBridgeString(const std::string& adoString);

// Points CONN at an empty host schema on ENGINE: a new SQLite file NAME in
// DIR, or a database of its own on the engine's test server (kept in
// SCHEMA). False when no server of the engine is configured.
bool OpenSchemaDatabase(TSchemaEngine engine, const TTempDir& dir, const std::string& name, TADOConnection& conn,
                        std::unique_ptr<TServerDatabase>& schema);
// What the engine's parameters in the tests' names are called.
const char* SchemaEngineName(TSchemaEngine engine);

#define SKIP_WITHOUT_MARIADB(var)                                                                      \
  auto var##_opt = MariaDbConnInfo();                                                                  \
  if (!var##_opt) GTEST_SKIP() << "TALVENOR_TEST_MARIADB is not set: no MariaDB server for this test"; \
  const std::string var = *var##_opt

#define SKIP_WITHOUT_PG(var)                                                                         \
  auto var##_opt = PgConnInfo();                                                                     \
  if (!var##_opt) GTEST_SKIP() << "TALVENOR_TEST_PG is not set: no PostgreSQL server for this test"; \
  const std::string var = *var##_opt
