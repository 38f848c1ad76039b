// The query thread: opening on a worker, the result handed over on the main
// thread, stopping, failures and self-freeing.
#include <string>
#include <thread>

#include "components/untQueryThread.h"
#include "platform/ado/AdoQuery.h"
#include "tests/components/ComponentsTestSupport.h"

namespace {

// Hears when the query it watches is freed.
class TProbe : public TComponent {
public:
  using TComponent::TComponent;
  bool Removed = false;
  void Notification(TComponent* c, TOperation op) override
  {
    if (op == opRemove && c != this) Removed = true;
    TComponent::Notification(c, op);
  }
};

class TWatchedThread : public TQueryThread {
public:
  TWatchedThread(TADOQuery* q, bool* freed) : TQueryThread(true, q), FFreed(freed) {}
  ~TWatchedThread() override { *FFreed = true; }

private:
  bool* FFreed;
};

class QueryThreadTest : public ComponentsTest {
protected:
  TADOQuery* MakeQuery(const std::string& sql)
  {
    auto* q = Create<TADOQuery>(nullptr);
    q->SetConnection(FConn);
    q->SQL()->SetText(sql);
    FProbe = std::make_unique<TProbe>(nullptr);
    q->FreeNotification(FProbe.get());
    return q;
  }
  std::unique_ptr<TProbe> FProbe;
};

TEST_F(QueryThreadTest, HandsTheOpenQueryOverOnTheMainThreadAndFreesItself)
{
  struct Case {
    const char* Sql;
    bool Stop;  // told to stop once the query is open
    int Finished, Rows;
  };
  for (const Case& c : {Case{"select * from unit where pid='1'", false, 1, 2},
                        Case{"select * from no_such_table", false, 0, 0}, Case{"select * from unit", true, 0, 0}}) {
    SCOPED_TRACE(c.Sql);
    bool freed = false;
    int finished = 0, terminated = 0, rows = -1;
    std::thread::id finishId;
    TADOQuery* q = MakeQuery(c.Sql);
    auto* t = new TWatchedThread(q, &freed);
    int node = 7;
    t->Data = &node;
    t->OnQueryFinished = [&](TQueryThread* sender, TADOQuery* query) {
      EXPECT_EQ(sender, t);
      EXPECT_EQ(sender->Data, &node);
      finishId = std::this_thread::get_id();
      ++finished;
      rows = query->RecordCount();
      TObject::Free(query);  // the handler owns it now
    };
    t->OnTerminate = [&](TObject*) { ++terminated; };
    t->Resume();
    if (c.Stop) {
      // The open has completed and the finish step waits for the main thread.
      ASSERT_TRUE(FServices.WaitForPost());
      t->Terminate();
      EXPECT_TRUE(t->IsTerminated());
    }
    ASSERT_TRUE(ServeUntil([&] { return freed; }));
    EXPECT_EQ(finished, c.Finished);
    EXPECT_EQ(terminated, 1);
    EXPECT_TRUE(FProbe->Removed);  // the query was released in every case
    if (c.Finished) {
      EXPECT_EQ(rows, c.Rows);
      EXPECT_EQ(finishId, std::this_thread::get_id());
    }
  }
}

TEST_F(QueryThreadTest, StoppedBeforeItRunsOpensNothing)
{
  bool freed = false;
  int finished = 0, terminated = 0;
  TADOQuery* q = MakeQuery("select * from unit");
  auto* t = new TWatchedThread(q, &freed);
  t->OnQueryFinished = [&](TQueryThread*, TADOQuery*) { ++finished; };
  t->OnTerminate = [&](TObject*) {
    ++terminated;
    EXPECT_FALSE(t->Query()->Active());
  };
  t->Terminate();
  t->Resume();
  ASSERT_TRUE(ServeUntil([&] { return freed; }));
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(terminated, 1);
  EXPECT_TRUE(FProbe->Removed);
}

TEST_F(QueryThreadTest, StartsAtOnceUnlessSuspended)
{
  TADOQuery* q = MakeQuery("select * from unit");
  auto* t = new TQueryThread(false, q);
  EXPECT_TRUE(t->FreeOnTerminate());
  // Without a handler nobody takes the query: the thread frees it as it goes.
  ASSERT_TRUE(ServeUntil([&] { return FProbe->Removed; }));
}

}  // namespace
