// The worker process of an office run: the real host with the real plug-in,
// signed in as one desk after another with that desk's own settings, taking
// jobs from standard input and answering on file descriptor 3.
#pragma once

#include <string>

#include "host/HostSettings.h"
#include "tools/office/OfficeJob.h"

inline constexpr int kWorkerAnswerFd = 3;

// Serves jobs until standard input ends; the exit status of the process.
int RunWorker(const std::string& config);

// A desk's settings: the bureau's, signed in as CODE at LEVEL.
THostSettings DeskSettings(const THostSettings& bureau, const std::string& code, TOfficeLevel level);

// Runs one job in this process (the host's units must be up).
TOfficeAnswer RunJob(const THostSettings& bureau, const TOfficeJob& job);
