#include "platform/ado/AdoRoutes.h"

#include "platform/ado/AdoBackend.h"
#include "platform/rtl/SysUtils.h"

namespace {

const TAdoRoute kRoutes[] = {
    {.Engine = TAdoEngine::SQLite,
     .Name = "SQLite",
     .ProviderKeys = {"SQLITE"},
     .QtDriver = "QSQLITE",
     // A 2 MB page cache (SQLite's default, stated so it stays bounded): with
     // the covering indexes, 16 MB or 1 GB filled no faster, the system's
     // file cache serves the repeated passes, and the process stays small.
     .Setup = {{"PRAGMA cache_size=-2000", true}},
     // Opening a file costs next to nothing, and a session's temporary
     // objects have no statement that clears them all: none is kept.
     .Keepable = false,
     .Reset = {},
     .FileKeys = {"Data Source", "Database", "DBQ"},
     .Bridge = false,
     .PasswordFile = nullptr,
     .Backend = SqliteBackend},
    {.Engine = TAdoEngine::PostgreSQL,
     .Name = "PostgreSQL",
     .ProviderKeys = {"POSTGRES"},
     .QtDriver = "QPSQL",
     // JIT compiling costs about a second per report statement.
     .Setup = {{"SET jit = off", false}},
     .Keepable = true,
     .Reset = {"DISCARD ALL"},
     .FileKeys = {},
     .Bridge = false,
     .PasswordFile = "~/.pgpass (libpq's password file, or the one PGPASSFILE names)",
     .Backend = PostgresBackend},
    {.Engine = TAdoEngine::MariaDB,
     .Name = "MariaDB",
     .ProviderKeys = {"MARIADB", "MYSQL"},
     .QtDriver = "QMYSQL",
     // The statements' forms: || joins texts, a backslash is no escape in a
     // literal (the statements double quotes only), and no server-wide mode
     // changes either.
     .Setup = {{"SET SESSION sql_mode='PIPES_AS_CONCAT,NO_BACKSLASH_ESCAPES,STRICT_TRANS_TABLES,"
                "ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION'",
                true},
               // The fund-nature list's "mid in (select ...)" as a first match
               // looks up every fund nature's lines of all departments (0.14 s
               // a department at 2M lines); materialized, it reads the
               // prefix's range once (2 ms).
               {"SET SESSION optimizer_switch='firstmatch=off'", false}},
     // No statement brings a session back to its start (the client's reset
     // is no statement): none is kept.
     .Keepable = false,
     .Reset = {},
     .FileKeys = {},
     .Bridge = false,
     .PasswordFile = nullptr,
     .Backend = MariaDbBackend},
    // The bridge itself; every other provider's connections go through it
    // too. What a driver's session holds is not known here: none is kept.
    {.Engine = TAdoEngine::ODBC,
     .Name = "ODBC",
     .ProviderKeys = {"MSDASQL", "ODBC"},
     .QtDriver = "QODBC",
     .Setup = {},
     .Keepable = false,
     .Reset = {},
     .FileKeys = {},
     .Bridge = true,
     .PasswordFile = nullptr,
     .Backend = OdbcBackend},
};

const TAdoRoute* Named(const std::string& provider)
{
  const std::string upper = UpperCase(provider);
  for (const TAdoRoute& r : kRoutes)
    for (const char* k : r.ProviderKeys)
      if (upper.find(k) != std::string::npos) return &r;
  return nullptr;
}

const TAdoRoute& TheBridge()
{
  for (const TAdoRoute& r : kRoutes)
    if (r.Bridge) return r;
  return kRoutes[0];  // unreachable: the table has its bridge
}

}  // namespace

std::span<const TAdoRoute> Routes() { return kRoutes; }

const TAdoRoute& RouteOf(const std::string& provider)
{
  const TAdoRoute* r = Named(provider);
  return r ? *r : TheBridge();
}

const TAdoRoute& Route(TAdoEngine engine)
{
  for (const TAdoRoute& r : kRoutes)
    if (r.Engine == engine) return r;
  return TheBridge();
}

bool RouteNames(const std::string& provider) { return Named(provider) != nullptr; }
