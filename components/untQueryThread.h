// TQueryThread: opens one prepared query on a worker thread and hands the
// open result to its owner on the main thread.
#pragma once

#include <functional>

#include "platform/ado/AdoQuery.h"
#include "platform/classes/Thread.h"

class TQueryThread;
using TOnQueryFinished = std::function<void(TQueryThread* sender, TADOQuery* query)>;

class TQueryThread : public TThread {
public:
  static const TClassInfo ClassInfo_;
  TClass ClassType() const override { return &ClassInfo_; }

  // Takes QUERY (connected, with its SQL text, and without an owner). The
  // thread always frees itself; unless CREATESUSPENDED it starts at once.
  TQueryThread(bool createSuspended, TADOQuery* query);
  // Frees the query when no finish handler took it.
  ~TQueryThread() override;

  TADOQuery* Query() const { return FQuery; }
  bool IsTerminated() const { return Terminated(); }

  // Main thread, once the query is open; the handler then owns the query.
  TOnQueryFinished OnQueryFinished;
  void* Data = nullptr;

protected:
  void Execute() override;

private:
  void Finish();
  TADOQuery* FQuery;
};
