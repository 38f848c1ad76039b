#include "tools/office/DatabaseProbe.h"

#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoQuery.h"
#include "tools/office/OfficeWorker.h"

std::string TDatabaseProbe::ServerStart()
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
  q.SQL()->SetText("select pg_postmaster_start_time()::text");
  q.Open();
  return q.Fields(0)->AsString();
}

void TDatabaseProbe::Start()
{
  if (FStarted) return;
  FStarted = true;
  try {
    FServerStart = ServerStart();
    FSeen = true;
  } catch (const std::exception&) {
    // Not reached now: the desk's own failure, if any, is asked about after it.
  }
}

TOfficeFailure TDatabaseProbe::AfterFailure()
{
  std::string now;
  try {
    now = ServerStart();
  } catch (const EDatabaseError&) {
    return TOfficeFailure::Database;
  } catch (const std::exception&) {
    return TOfficeFailure::Desk;
  }
  // Never seen before: the server was down when this worker began.
  const bool restarted = !FSeen || now != FServerStart;
  FServerStart = now;
  FSeen = true;
  return restarted ? TOfficeFailure::Database : TOfficeFailure::Desk;
}
