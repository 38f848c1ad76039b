// How a connection reaches its engine: the client a provider's connections
// go through, what each session runs first, and the backend that knows the
// rest (its keys, its set-up, how it reads rows). One entry per route; the
// system's SQL dialects are chosen elsewhere, on top of the route.
#pragma once

#include <initializer_list>
#include <span>
#include <string>

class TAdoBackend;

enum class TAdoEngine { SQLite, PostgreSQL, MariaDB, ODBC };

struct TAdoSetup {
  const char* Statement;
  // A session whose set-up fails is not opened; otherwise the failure is
  // left to the statements that follow.
  bool Required;
};

struct TAdoRoute {
  TAdoEngine Engine;
  const char* Name;
  // Upper-case parts of provider names that take this route ("SQLOLEDB.1"
  // contains "SQLOLEDB"). A provider no route names goes through the bridge.
  std::initializer_list<const char*> ProviderKeys;
  const char* QtDriver;
  std::initializer_list<TAdoSetup> Setup;
  // Whether a session may be kept for the next connection (KeepSessions),
  // and the statements that bring it back to its start (Setup then runs
  // again).
  bool Keepable;
  std::initializer_list<const char*> Reset;
  // The keys naming the database file, first found first; a relative path
  // is the host's to resolve. None for a server's route.
  std::initializer_list<const char*> FileKeys;
  // The route of every provider no route names: the database system behind
  // it is the driver's to tell.
  bool Bridge;
  // Where the route's client finds a password that the connection string
  // leaves out, as a user is told it; none where it must be in the string.
  const char* PasswordFile;
  const TAdoBackend& (*Backend)();
};

std::span<const TAdoRoute> Routes();
// The route of PROVIDER: the first whose key it contains, else the bridge.
const TAdoRoute& RouteOf(const std::string& provider);
const TAdoRoute& Route(TAdoEngine engine);
// Whether some route's key is part of PROVIDER (in any letter case).
bool RouteNames(const std::string& provider);
