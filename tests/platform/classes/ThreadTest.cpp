// Worker threads with the model's services: synchronized calls on the main
// thread, waiting, termination notice and self-freeing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/threads/ThreadTestSupport.h"

namespace {

using namespace std::chrono_literals;

// The suite initializes the forms layer once, so its tests share one Application and one message
// queue. Several of them end with ProcessMessages so that leftover wake-ups do not reach the next
// test.
class ThreadTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { FormsInitialization(); }
  static void TearDownTestSuite() { FormsFinalization(); }

  // Serves the event loop and the synchronize queue until PRED holds.
  static bool ServeUntil(const std::function<bool()>& pred, std::chrono::seconds limit = 10s)
  {
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The predicate is tested before the deadline, so a condition that already holds succeeds at
    // once. A timeout returns false instead of hanging the test run.
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Application->ProcessMessages();
      CheckSynchronize(20);
    }
    return true;
  }
};

TEST_F(ThreadTest, SynchronizedCallsRunOnMainThreadFromTheEventLoop)
{
  TWaitingServices services;
  Application->SetServices(&services);
  // The vector needs no lock: the pushes run on the main thread while the worker is blocked in
  // Synchronize, and it is read after WaitFor.
  std::vector<std::thread::id> ids;
  std::atomic<bool> done{false};
  auto* t = new TBodyThread([&](TBodyThread* self) {
    for (int i = 0; i < 200; ++i) self->Synchronize([&] { ids.push_back(std::this_thread::get_id()); });
    done = true;
  });
  t->Resume();
  // Only the application's event loop serves the calls here.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!t->Finished() && std::chrono::steady_clock::now() < deadline) Application->HandleMessage();
  EXPECT_TRUE(t->Finished());
  t->WaitFor();
  TObject::Free(t);
  // The services object is a local, so it is detached before it goes out of scope and before an
  // assertion can end the test early.
  Application->SetServices(nullptr);
  EXPECT_TRUE(done);
  ASSERT_EQ(ids.size(), 200u);
  for (auto id : ids) EXPECT_EQ(id, std::this_thread::get_id());
  Application->ProcessMessages();  // the wake-ups posted to the model's queue
}

TEST_F(ThreadTest, WaitForServesSynchronizedCalls)
{
  int served = 0;
  // Passing false starts the worker at once. Without it the thread stays suspended until Resume,
  // which gives other tests time to set handlers.
  TBodyThread t(
      [&](TBodyThread* self) {
        for (int i = 0; i < 100; ++i) self->Synchronize([&] { ++served; });
      },
      false);
  t.WaitFor();  // would never return if the calls were not served here
  EXPECT_EQ(served, 100);
  EXPECT_TRUE(t.Finished());
  Application->ProcessMessages();
}

TEST_F(ThreadTest, SynchronizeOnTheMainThreadRunsDirectly)
{
  bool ran = false;
  TThread::Synchronize(nullptr, [&] { ran = true; });
  EXPECT_TRUE(ran);
  // This thread is never resumed: what counts for Synchronize is which thread calls it, not the
  // state of the thread object.
  TBodyThread t([](TBodyThread*) {});
  ran = false;
  t.Synchronize([&] { ran = true; });  // the caller is the main thread
  EXPECT_TRUE(ran);
  EXPECT_FALSE(CheckSynchronize());  // nothing was queued
}

TEST_F(ThreadTest, FreeOnTerminateFreesAfterOnTerminateOnTheMainThread)
{
  std::vector<std::string> log;
  std::thread::id terminateId, destroyId;
  bool freed = false;
  auto* t = new TBodyThread([](TBodyThread*) {});
  t->SetFreeOnTerminate(true);
  t->OnTerminate = [&](TObject* sender) {
    EXPECT_EQ(sender, t);
    terminateId = std::this_thread::get_id();
    log.push_back("terminate");
  };
  t->OnDestroy = [&] {
    destroyId = std::this_thread::get_id();
    log.push_back("free");
    freed = true;
  };
  t->Resume();
  // A thread that frees itself cannot be waited for, since it could vanish during the wait. The
  // pointer is still valid here because the free happens on the main thread, which has not served
  // its queue yet.
  EXPECT_THROW(t->WaitFor(), EThread);
  ASSERT_TRUE(ServeUntil([&] { return freed; }));
  EXPECT_EQ(log, (std::vector<std::string>{"terminate", "free"}));
  EXPECT_EQ(terminateId, std::this_thread::get_id());
  EXPECT_EQ(destroyId, std::this_thread::get_id());
}

TEST_F(ThreadTest, ExceptionsAreKeptAndSynchronizedErrorsComeBack)
{
  std::string caught;
  int terminated = 0;
  TBodyThread t([&](TBodyThread* self) {
    try {
      // Thrown on the main thread but caught in the worker: Synchronize carries the error back to
      // its caller.
      self->Synchronize([] { throw Exception("from main"); });
    } catch (const Exception& e) {
      caught = e.Message();
    }
    throw Exception("from worker");
  });
  t.OnTerminate = [&](TObject*) { ++terminated; };
  t.Resume();
  t.WaitFor();
  EXPECT_EQ(caught, "from main");
  EXPECT_EQ(terminated, 1);
  // Rethrowing a null exception pointer is undefined, so the test must stop here if nothing was
  // kept.
  ASSERT_TRUE(t.FatalException());
  try {
    std::rethrow_exception(t.FatalException());
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "from worker");
  }
}

TEST_F(ThreadTest, TerminatedBeforeStartRunsOnlyTheNotice)
{
  bool executed = false;
  int terminated = 0;
  TBodyThread t([&](TBodyThread*) { executed = true; });
  t.OnTerminate = [&](TObject*) { ++terminated; };
  t.Terminate();
  // Resume still follows Terminate, because the thread has to run to its end for OnTerminate to
  // fire and WaitFor to return.
  t.Resume();
  t.WaitFor();
  EXPECT_FALSE(executed);
  EXPECT_EQ(terminated, 1);
}

TEST_F(ThreadTest, FreeingARunningThreadStopsAndWaitsForIt)
{
  std::atomic<int> rounds{0};
  bool destroyed = false;
  // The loop ends only through Terminated, so Free must both ask for termination and keep serving
  // calls. Otherwise the worker would block in Synchronize while the main thread waits for it.
  auto* t = new TBodyThread(
      [&](TBodyThread* self) {
        while (!self->Terminated()) self->Synchronize([&] { ++rounds; });
      },
      false);
  t->OnDestroy = [&] { destroyed = true; };
  ASSERT_TRUE(ServeUntil([&] { return rounds > 5; }));
  TObject::Free(t);  // serves the worker's calls while it waits
  EXPECT_TRUE(destroyed);
  Application->ProcessMessages();
}

TEST(ModelServices, PostIsSafeFromWorkerThreads)
{
  FormsInitialization();
  std::atomic<int> ran{0}, finished{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) Application->Post([&] { ++ran; });
      ++finished;
    });
  // The main thread serves the queue while the workers still post.
  while (finished < 4) Application->ProcessMessages();
  for (auto& w : workers)
    if (w.joinable()) w.join();
  // The last posts can arrive after the loop's final pass but before finished reaches 4. This pass
  // runs them, giving 4 * 1000 calls.
  Application->ProcessMessages();
  EXPECT_EQ(ran, 4000);
  FormsFinalization();
}

}  // namespace
