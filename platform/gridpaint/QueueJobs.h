// This user's jobs on one of the system's print queues (CUPS): which job a
// print just handed to the queue became, and whether the queue took it. Qt
// hands the pages over itself and keeps both to itself.
#pragma once

#include <string>

namespace grid {

class TQueueJobs {
public:
  // Notes the newest of this user's jobs on QUEUE (a printer name; an
  // instance after '/' is no part of the queue's name).
  explicit TQueueJobs(const std::string& queue);

  // To be called right after a job titled TITLE was handed over on this
  // thread: raises EGridError naming the queue and its reason when the queue
  // refused the job; else returns the job's number, or 0 when the queue
  // lists no newer job of that title (a queue that keeps no job history).
  int NewJob(const std::string& title) const;

private:
  std::string FQueue;
  int FNewest = 0;
};

}  // namespace grid
