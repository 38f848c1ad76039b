// Worker threads over the Qt event loop: synchronized calls are served by
// the loop itself (through the application's Post) and by WaitFor.
#include <atomic>
#include <thread>
#include <vector>

#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/threads/ThreadTestSupport.h"

namespace {

// The worker adds to ids without a lock. That holds only because every push runs on the test's own
// thread, which the loop over ids checks. WaitUntil has to keep the event loop running here, since
// nothing else serves the calls before WaitFor.
TEST(QtThread, SynchronizedCallsRunFromTheQtEventLoop)
{
  std::vector<std::thread::id> ids;
  auto* t = new TBodyThread([&](TBodyThread* self) {
    for (int i = 0; i < 200; ++i) self->Synchronize([&] { ids.push_back(std::this_thread::get_id()); });
  });
  t->Resume();
  ASSERT_TRUE(WaitUntil([&] { return t->Finished(); }));
  t->WaitFor();
  TObject::Free(t);
  ASSERT_EQ(ids.size(), 200u);
  for (auto id : ids) EXPECT_EQ(id, std::this_thread::get_id());
  Drain();
}

// In the first block no event loop runs, so WaitFor itself must serve the 100 calls or both
// threads would wait for each other.
TEST(QtThread, WaitForWhileTheWorkerSynchronizesAndSelfFreeing)
{
  int served = 0;
  {
    TBodyThread t([&](TBodyThread* self) {
      for (int i = 0; i < 100; ++i) self->Synchronize([&] { ++served; });
    });
    t.Resume();
    t.WaitFor();
  }
  EXPECT_EQ(served, 100);

  std::vector<std::string> log;
  bool freed = false;
  auto* t = new TBodyThread([&](TBodyThread* self) { self->Synchronize([&] { log.push_back("sync"); }); });
  // From Resume on the thread object may free itself at any moment, so the test waits on freed and
  // no longer touches t.
  t->SetFreeOnTerminate(true);
  t->OnTerminate = [&](TObject*) { log.push_back("terminate"); };
  t->OnDestroy = [&] {
    log.push_back("free");
    freed = true;
  };
  t->Resume();
  ASSERT_TRUE(WaitUntil([&] { return freed; }));
  EXPECT_EQ(log, (std::vector<std::string>{"sync", "terminate", "free"}));
  Drain();
}

}  // namespace
