#include "platform/gridpaint/QueueJobs.h"

#include <algorithm>
#include <cstring>

#include <cups/cups.h>

#include "platform/grid/Workbook.h"

namespace grid {
namespace {

// Calls SEEN for each of this user's jobs on QUEUE, finished ones too.
template <class F>
void ForEachOwnJob(const std::string& queue, F seen)
{
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 1, CUPS_WHICHJOBS_ALL);
  for (int i = 0; i < count; ++i) seen(jobs[i]);
  cupsFreeJobs(count, jobs);
}

}  // namespace

TQueueJobs::TQueueJobs(const std::string& queue) : FQueue(queue.substr(0, queue.find('/')))
{
  ForEachOwnJob(FQueue, [this](const cups_job_t& job) { FNewest = std::max(FNewest, job.id); });
}

int TQueueJobs::NewJob(const std::string& title) const
{
  // The hand-over's own status, still the thread's last one.
  if (cupsLastError() >= IPP_STATUS_ERROR_BAD_REQUEST)
    throw EGridError(TGridErrorKind::Printer,
                     "PrintReport: the printer '" + FQueue + "' did not take the job (" + cupsLastErrorString() + ")");
  int id = 0;
  ForEachOwnJob(FQueue, [&](const cups_job_t& job) {
    if (job.id > FNewest && job.title && title == job.title) id = std::max(id, job.id);
  });
  return id;
}

}  // namespace grid
