/*
 * Posted calls wait in a locked queue until a thread pumping messages swaps them out and runs them
 * outside the lock, so a call may post again. Waiting gives up after 200 ms.
 */
#include "tests/support/threads/ThreadTestSupport.h"

#include <chrono>

void TWaitingServices::ProcessMessages()
{
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(FMutex);
    batch.swap(FQueue);
  }
  for (auto& c : batch) c();
}

bool TWaitingServices::HandleMessage()
{
  if (!WaitForPost()) return false;
  ProcessMessages();
  return true;
}

bool TWaitingServices::WaitForPost()
{
  std::unique_lock lock(FMutex);
  return FPosted.wait_for(lock, std::chrono::milliseconds(200), [&] { return !FQueue.empty(); });
}

void TWaitingServices::Post(std::function<void()> call)
{
  {
    std::lock_guard lock(FMutex);
    FQueue.push_back(std::move(call));
  }
  FPosted.notify_all();
}
