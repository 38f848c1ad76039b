// The worker process of an office run: the real host with the real plug-in,
// signed in as one desk after another with that desk's own settings, taking
// jobs from standard input and answering on file descriptor 3.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/HostSettings.h"
#include "tools/office/OfficeJob.h"

inline constexpr int kWorkerAnswerFd = 3;

// Serves jobs until standard input ends; the exit status of the process.
int RunWorker(const std::string& config);

// What a desk's own login sets on PostgreSQL (desk_add in
// db/desks-postgresql.sql): its sessions plan without parallel workers and
// without nested loops.
inline constexpr const char* kDeskPlanning = "-c max_parallel_workers_per_gather=0 -c enable_nestloop=off";
// CONNECTION with the desks' planning added to its libpq options when it goes
// to PostgreSQL, otherwise as it is. The office then plans each department's
// statements as that department's desk does, so the server the workers
// share runs no parallel workers for them (a fifth less of its time at 2M
// lines). The tables' rows come in the same order on every plan anyway.
std::string WithDeskPlanning(const std::string& connection);
// The bureau's connections, each WithDeskPlanning.
std::vector<std::pair<std::string, std::string>> DeskConnections(const THostSettings& bureau);

// A desk's settings: the bureau's, signed in as CODE at LEVEL, its
// connections planned as the desks' (WithDeskPlanning).
THostSettings DeskSettings(const THostSettings& bureau, const std::string& code, TOfficeLevel level);

class TDatabaseProbe;

// Runs one job in this process (the host's units must be up). A desk that
// fails is asked of PROBE whether its database failed it; without one its
// failure is its own.
TOfficeAnswer RunJob(const THostSettings& bureau, const TOfficeJob& job, TDatabaseProbe* probe = nullptr);
