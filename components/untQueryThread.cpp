#include "components/untQueryThread.h"

constinit const TClassInfo TQueryThread::ClassInfo_{"TQueryThread", &TThread::ClassInfo_, nullptr, {}, {}, {}, nullptr};

TQueryThread::TQueryThread(bool createSuspended, TADOQuery* query) : TThread(true), FQuery(query)
{
  SetFreeOnTerminate(true);
  if (!createSuspended) Resume();
}

// Runs on the main thread (the thread is freed there), so the query leaves
// its connection's notification list on the thread that manages it.
TQueryThread::~TQueryThread() { TObject::Free(FQuery); }

void TQueryThread::Execute()
{
  if (IsTerminated() || !FQuery) return;
  FQuery->Open();
  Synchronize([this] { Finish(); });
}

void TQueryThread::Finish()
{
  if (IsTerminated() || !OnQueryFinished) return;
  TADOQuery* query = FQuery;
  FQuery = nullptr;
  OnQueryFinished(this, query);
}
