// TThread: a worker thread whose termination notice and synchronized calls
// run on the main thread.
//
// Synchronize queues a call for the main thread and waits for it. The main
// thread serves the queue from its event loop (the wake-up hook posts a call
// of CheckSynchronize there) and inside WaitFor; a call made on the main
// thread itself runs directly. An exception in a synchronized call passes
// back to the calling thread.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/classes/Object.h"
#include "platform/rtl/SysUtils.h"

class EThread : public Exception {
public:
  using Exception::Exception;
};

using TThreadMethod = std::function<void()>;

class TThread : public TObject {
public:
  static const TClassInfo ClassInfo_;
  TClass ClassType() const override { return &ClassInfo_; }

  // The thread starts at once unless CREATESUSPENDED.
  explicit TThread(bool createSuspended);
  // A thread still running is told to stop and waited for.
  ~TThread() override;
  void BeforeDestruction() override;

  // Starts a suspended thread; does nothing once it has started.
  void Resume();
  void Start() { Resume(); }
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  bool Finished() const;
  // Waits for the end of the thread, serving synchronized calls meanwhile
  // when called on the main thread. Refused for a self-freeing thread.
  void WaitFor();

  // Freed on the main thread after the termination notice.
  bool FreeOnTerminate() const { return FFreeOnTerminate; }
  void SetFreeOnTerminate(bool v) { FFreeOnTerminate = v; }
  // The exception that ended Execute, or null.
  std::exception_ptr FatalException() const { return FFatalException; }
  std::thread::id ThreadID() const { return FThreadId; }

  // Runs on the main thread once Execute has ended.
  std::function<void(TObject* sender)> OnTerminate;

  // Runs METHOD on the main thread and waits for it to return.
  void Synchronize(const TThreadMethod& method);
  static void Synchronize(TThread* thread, const TThreadMethod& method);
  // Thread objects that exist now (made and not yet destroyed).
  static int LiveCount();

protected:
  virtual void Execute() = 0;
  // Main thread: calls OnTerminate.
  virtual void DoTerminate();

private:
  void Run();

  std::atomic<bool> FTerminated{false};
  bool FFreeOnTerminate = false;
  bool FStarted = false;
  mutable std::mutex FMutex;
  std::condition_variable FFinishedCond;
  bool FFinished = false;
  std::exception_ptr FFatalException;
  std::thread FThread;
  std::thread::id FThreadId;
};

// The thread that loaded this module (its main thread).
std::thread::id MainThreadID();
bool IsMainThread();
// Main thread: runs the queued synchronized calls; waits up to TIMEOUTMS
// for one when none is queued. True when a call ran.
bool CheckSynchronize(int timeoutMs = 0);
// Called by a worker after it queued a call: wakes the main thread's event
// loop (the form layer installs one that posts CheckSynchronize).
void SetWakeMainThread(void (*wake)());
