// The office run: every desk's tables, made by worker processes in
// parallel, put in place desk by desk, with progress on stderr and a manifest.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/ExitStatus.h"
#include "report/untReportVocabulary.h"
#include "tools/office/OfficeJob.h"

struct TOfficeOptions {
  std::string config;              // the bureau desk's settings
  std::string out;                 // the output folder
  std::vector<std::string> codes;  // empty: every desk of the level in pubdept
  TOfficeLevel level = TOfficeLevel::Department;
  std::vector<std::string> budgetTypes = {kControlFiguresText, kBudgetFiguresText};
  TOfficeFormats formats;
  int jobs = 0;                 // 0: the processors this process may run on
  double timeLimit = 600;       // seconds per desk
  bool processPerDesk = false;  // a fresh worker for every desk (for comparison)
};

// Runs the office; messages on stderr. kExitDone, kExitErrors when some
// desks failed, kExitStopped.
int RunOffice(const TOfficeOptions& options);

// The processors this process may run on.
int ProcessorCount();
