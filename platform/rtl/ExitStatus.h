// The exit statuses of every program of the system (talvenor-host,
// talvenor-office and its workers, talvenor-gen, talvenor-grid). README.md's
// tables of talvenor-host and talvenor-office give them in each program's
// words; a test holds those tables to this list.
#pragma once

// Everything ran and no error was reported.
inline constexpr int kExitDone = 0;
// The run stopped, or could not start (settings, a library, a step that
// could not run, a signal); the reason is on stderr.
inline constexpr int kExitStopped = 1;
// A bad command line; nothing ran.
inline constexpr int kExitUsage = 2;
// The run went to its end, but errors were reported on the way (error
// lines, failed departments); the rest of its work is complete.
inline constexpr int kExitErrors = 3;

// All of them, for the tests.
inline constexpr int kExitStatuses[] = {kExitDone, kExitStopped, kExitUsage, kExitErrors};
