// Whether a desk that failed failed because of its database: the worker asks
// the bureau's Def database itself, after the failure, rather than reading
// the failure's text.
#pragma once

#include <string>

#include "host/HostSettings.h"
#include "tools/office/OfficeJob.h"

class TDatabaseProbe {
public:
  explicit TDatabaseProbe(THostSettings bureau) : FBureau(std::move(bureau)) {}

  // Notes the worker's session before its first desk (PostgreSQL).
  void Start();
  // After a desk failed: Database when the database cannot be reached now,
  // or the session the worker keeps for its desks is another since the last
  // look (the server ended the one it had, or restarted); Desk otherwise.
  TOfficeFailure AfterFailure();

private:
  // The session's server process and the server's start time; empty when
  // the engine does not tell them. Raises EDatabaseError when the database
  // cannot be reached.
  std::string Session();

  THostSettings FBureau;
  bool FStarted = false;
  bool FSeen = false;  // FSession was read
  std::string FSession;
};
