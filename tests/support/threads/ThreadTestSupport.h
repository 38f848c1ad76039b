// Worker threads in tests: services whose event loop waits for posted calls,
// and a thread that runs a given body.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "platform/classes/Thread.h"
#include "platform/forms/Forms.h"

// Services whose event loop waits (with a deadline) for posted calls, as a
// window system's does.
class TWaitingServices final : public TApplicationServices {
public:
  void ProcessMessages() override;
  bool HandleMessage() override;
  void Post(std::function<void()> call) override;
  // Waits until something is posted, without running it.
  bool WaitForPost();
  int MessageBox(const std::string&, const std::string&, int) override { return IDOK; }
  void ShowException(const std::string&) override {}
  bool ExecuteSaveDialog(TSaveDialog*) override { return false; }
  bool SelectDirectory(const std::string&, std::string&) override { return false; }

private:
  std::mutex FMutex;
  std::condition_variable FPosted;
  std::deque<std::function<void()>> FQueue;
};

// A thread whose Execute runs BODY; made suspended unless told otherwise.
// OnDestroy runs in its destructor.
class TBodyThread : public TThread {
public:
  explicit TBodyThread(std::function<void(TBodyThread*)> body, bool suspended = true)
      : TThread(true), FBody(std::move(body))
  {
    if (!suspended) Resume();
  }
  ~TBodyThread() override
  {
    if (OnDestroy) OnDestroy();
  }
  std::function<void()> OnDestroy;
  using TThread::Synchronize;

protected:
  void Execute() override { FBody(this); }

private:
  std::function<void(TBodyThread*)> FBody;
};
