#include "tools/office/DatabaseProbe.h"

#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoQuery.h"
#include "tools/office/OfficeWorker.h"

std::string TDatabaseProbe::Session()
{
  std::string def;
  // The desks' own string: the probe takes and leaves the worker's kept session.
  for (const auto& [name, connection] : DeskConnections(FBureau))
    if (name == "Def") def = connection;
  TADOConnection conn(nullptr);
  conn.SetLoginPrompt(false);
  conn.SetConnectionString(def);
  // A file is no server to wait for: its faults are the desk's.
  if (conn.Engine() == TAdoEngine::SQLite) return {};
  conn.Open();
  if (conn.Engine() != TAdoEngine::PostgreSQL) return {};
  TADOQuery q(nullptr);
  q.SetConnection(&conn);
  // The session's process and the server's start: either changes when a
  // session this worker had was ended (by a restart, or on its own).
  q.SQL()->SetText("select pg_backend_pid()::text || ' ' || pg_postmaster_start_time()::text");
  q.Open();
  return q.Fields(0)->AsString();
}

void TDatabaseProbe::Start()
{
  if (FStarted) return;
  FStarted = true;
  try {
    FSession = Session();
    FSeen = true;
  } catch (const std::exception&) {
    // Not reached now: the desk's own failure, if any, is asked about after it.
  }
}

TOfficeFailure TDatabaseProbe::AfterFailure()
{
  std::string now;
  try {
    now = Session();
  } catch (const EDatabaseError&) {
    return TOfficeFailure::Database;
  } catch (const std::exception&) {
    return TOfficeFailure::Desk;
  }
  // Never seen before: the server was down when this worker began.
  const bool ended = !FSeen || now != FSession;
  FSession = now;
  FSeen = true;
  return ended ? TOfficeFailure::Database : TOfficeFailure::Desk;
}
