// One worker process of an office run, as the office run sees it: a job
// goes in on its standard input, the answer comes back on a pipe of its own.
#pragma once

#include <sys/types.h>

#include <string>

#include "tools/office/OfficeJob.h"

class TWorkerProcess {
public:
  // Starts EXE --worker --config CONFIG in a process group of its own (a
  // Ctrl+C reaches the office run only, which stops its workers itself).
  // Raises Exception when it cannot.
  TWorkerProcess(const std::string& exe, const std::string& config);
  // Kills the worker if it still runs.
  ~TWorkerProcess();
  TWorkerProcess(const TWorkerProcess&) = delete;
  TWorkerProcess& operator=(const TWorkerProcess&) = delete;

  int AnswerFd() const { return FAnswers; }
  // False when the worker is gone.
  bool Send(const TOfficeJob& job);
  // Reads what the pipe holds; true with LINE when an answer is complete.
  // Ended() once the worker closed its end.
  bool Read(std::string& line);
  bool Ended() const { return FEnded; }
  // Ends the worker: by closing its input (it finishes and exits), or at once.
  void Close();
  void Kill();
  // After Close or Kill: how it ended ("exit status 1", "signal 9").
  const std::string& HowItEnded() const { return FHow; }
  // After Close or Kill: its peak resident size in kB.
  long PeakRssKb() const { return FPeakKb; }

private:
  void Wait();
  pid_t FPid = -1;
  int FJobs = -1, FAnswers = -1;
  bool FEnded = false;
  std::string FBuffer, FHow;
  long FPeakKb = 0;
};

// This program's own file, to start workers from.
std::string OwnExecutable();
