#include "platform/classes/Thread.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>

constinit const TClassInfo TThread::ClassInfo_{"TThread", &TObject::ClassInfo_, nullptr, {}, {}, {}, nullptr};

namespace {

const std::thread::id kMainThread = std::this_thread::get_id();
std::atomic<void (*)()> gWake{nullptr};

// One queued call; a waiting caller owns it and waits for DONE.
struct TSyncEntry {
  TThreadMethod Method;
  bool Done = false;
  std::exception_ptr Error;
};

struct TSyncQueue {
  std::mutex Mutex;
  std::condition_variable Changed;  // an entry was queued, or one was served
  std::deque<std::shared_ptr<TSyncEntry>> Entries;
};

TSyncQueue& Queue()
{
  // Never destroyed: a late worker may still touch it while the module exits.
  static TSyncQueue* q = new TSyncQueue;
  return *q;
}

void Enqueue(std::shared_ptr<TSyncEntry> e)
{
  TSyncQueue& q = Queue();
  {
    std::lock_guard lock(q.Mutex);
    q.Entries.push_back(std::move(e));
  }
  q.Changed.notify_all();
  if (auto wake = gWake.load()) wake();
}

// Serves what is queued now; true when something ran.
bool ServeQueue()
{
  TSyncQueue& q = Queue();
  std::deque<std::shared_ptr<TSyncEntry>> batch;
  {
    std::lock_guard lock(q.Mutex);
    batch.swap(q.Entries);
  }
  for (auto& e : batch) {
    try {
      e->Method();
    } catch (...) {
      e->Error = std::current_exception();
    }
    {
      std::lock_guard lock(q.Mutex);
      e->Done = true;
    }
    q.Changed.notify_all();
  }
  return !batch.empty();
}

}  // namespace

std::thread::id MainThreadID() { return kMainThread; }
bool IsMainThread() { return std::this_thread::get_id() == kMainThread; }
void SetWakeMainThread(void (*wake)()) { gWake.store(wake); }

bool CheckSynchronize(int timeoutMs)
{
  if (!IsMainThread()) throw EThread("CheckSynchronize called on a thread other than the main thread");
  if (timeoutMs > 0) {
    TSyncQueue& q = Queue();
    std::unique_lock lock(q.Mutex);
    q.Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !q.Entries.empty(); });
  }
  return ServeQueue();
}

namespace {
std::atomic<int> gLiveThreads{0};
}  // namespace

int TThread::LiveCount() { return gLiveThreads.load(); }

TThread::TThread(bool createSuspended)
{
  ++gLiveThreads;
  if (!createSuspended) Resume();
}

TThread::~TThread()
{
  struct TCountDown {
    ~TCountDown() { --gLiveThreads; }
  } countDown;
  if (FThread.joinable()) {
    if (FThread.get_id() == std::this_thread::get_id()) {
      FThread.detach();  // freed from its own thread: nothing left to wait for
    } else {
      if (!Finished()) {
        Terminate();
        WaitFor();
      }
      if (FThread.joinable()) FThread.join();
    }
  }
}

void TThread::BeforeDestruction()
{
  // Before the derived parts go: Execute may still be using them.
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id() && !Finished()) {
    Terminate();
    WaitFor();
  }
}

void TThread::Resume()
{
  if (FStarted) return;
  FStarted = true;
  FThread = std::thread([this] { Run(); });
  FThreadId = FThread.get_id();
}

bool TThread::Finished() const
{
  std::lock_guard lock(FMutex);
  return FFinished;
}

void TThread::Run()
{
  try {
    if (!FTerminated) Execute();
  } catch (...) {
    FFatalException = std::current_exception();
  }
  try {
    Synchronize([this] { DoTerminate(); });
  } catch (...) {
    // an error in the termination notice has nobody to go to
  }
  bool freeIt = FFreeOnTerminate;
  {
    std::lock_guard lock(FMutex);
    FFinished = true;
  }
  FFinishedCond.notify_all();
  // Wakes a main thread waiting in WaitFor; taking the queue's lock first
  // keeps the notice from falling between its test and its wait.
  {
    std::lock_guard lock(Queue().Mutex);
  }
  Queue().Changed.notify_all();
  if (freeIt) {
    // Freed on the main thread; this thread waits for nothing more, so the
    // join there only waits for its own exit.
    auto e = std::make_shared<TSyncEntry>();
    e->Method = [this] { TObject::Free(this); };
    Enqueue(std::move(e));
  }
}

void TThread::DoTerminate()
{
  if (OnTerminate) OnTerminate(this);
}

void TThread::WaitFor()
{
  if (FFreeOnTerminate) throw EThread("cannot wait for a thread that frees itself");
  if (!FStarted) throw EThread("cannot wait for a thread that has not started");
  if (FThread.get_id() == std::this_thread::get_id()) throw EThread("a thread cannot wait for itself");
  if (IsMainThread()) {
    TSyncQueue& q = Queue();
    for (;;) {
      ServeQueue();
      std::unique_lock lock(q.Mutex);
      // FFinished is written under FMutex; read it under it too.
      auto finished = [this] {
        std::lock_guard l(FMutex);
        return FFinished;
      };
      if (finished()) break;
      q.Changed.wait(lock, [&] { return !q.Entries.empty() || finished(); });
    }
  } else {
    std::unique_lock lock(FMutex);
    FFinishedCond.wait(lock, [this] { return FFinished; });
  }
  if (FThread.joinable()) FThread.join();
}

void TThread::Synchronize(const TThreadMethod& method)
{
  if (IsMainThread()) {
    method();
    return;
  }
  auto e = std::make_shared<TSyncEntry>();
  e->Method = method;
  Enqueue(e);
  TSyncQueue& q = Queue();
  std::unique_lock lock(q.Mutex);
  q.Changed.wait(lock, [&] { return e->Done; });
  if (e->Error) std::rethrow_exception(e->Error);
}

void TThread::Synchronize(TThread* thread, const TThreadMethod& method)
{
  if (thread) thread->Synchronize(method);
  else if (IsMainThread()) method();
  else throw EThread("Synchronize without a thread off the main thread");
}
