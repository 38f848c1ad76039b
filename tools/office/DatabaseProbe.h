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

  // Notes the server's start before the worker's first desk (PostgreSQL).
  void Start();
  // After a desk failed: Database when the database cannot be reached now,
  // or its server started again since the last look (every session it had
  // was ended); Desk otherwise.
  TOfficeFailure AfterFailure();

private:
  // The server's start time; empty when the engine does not tell it.
  // Raises EDatabaseError when the database cannot be reached.
  std::string ServerStart();

  THostSettings FBureau;
  bool FStarted = false;
  bool FSeen = false;  // FServerStart was read
  std::string FServerStart;
};
