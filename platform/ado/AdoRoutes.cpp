#include "platform/ado/AdoRoutes.h"

#include "platform/rtl/SysUtils.h"

namespace {

const TAdoRoute kRoutes[] = {
    {TAdoEngine::SQLite,
     "SQLite",
     {"SQLITE"},
     "QSQLITE",
     // A 2 MB page cache (SQLite's default, stated so it stays bounded): with
     // the covering indexes, 16 MB or 1 GB filled no faster, the system's
     // file cache serves the repeated passes, and the process stays small.
     {{"PRAGMA cache_size=-2000", true}},
     // Opening a file costs next to nothing, and a session's temporary
     // objects have no statement that clears them all: none is kept.
     false,
     {}},
    // JIT compiling costs about a second per report statement.
    {TAdoEngine::PostgreSQL, "PostgreSQL", {"POSTGRES"}, "QPSQL", {{"SET jit = off", false}}, true, {"DISCARD ALL"}},
    // The bridge itself; every other provider's connections go through it
    // too. What a driver's session holds is not known here: none is kept.
    {TAdoEngine::ODBC, "ODBC", {"MSDASQL", "ODBC"}, "QODBC", {}, false, {}},
};

const TAdoRoute* Named(const std::string& provider)
{
  const std::string upper = UpperCase(provider);
  for (const TAdoRoute& r : kRoutes)
    for (const char* k : r.ProviderKeys)
      if (upper.find(k) != std::string::npos) return &r;
  return nullptr;
}

}  // namespace

const TAdoRoute& RouteOf(const std::string& provider)
{
  const TAdoRoute* r = Named(provider);
  return r ? *r : Route(TAdoEngine::ODBC);
}

const TAdoRoute& Route(TAdoEngine engine)
{
  for (const TAdoRoute& r : kRoutes)
    if (r.Engine == engine) return r;
  return kRoutes[2];
}

bool RouteNames(const std::string& provider) { return Named(provider) != nullptr; }
