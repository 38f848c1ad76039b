// The resource manager: one live instance per class name, the count of
// registered components and the release callback.
#include <gtest/gtest.h>

#include "platform/classes/ClassInfo.h"
#include "plugin/untClassRegist.h"
#include "plugin/untShareResRefManager.h"
#include "tests/support/PluginUnits.h"

namespace {

// Two distinct classes are needed because the manager keeps one entry per class name; with one
// class the count could not reach 2 by plain lookups.
class TResA : public TComponent {
  T_CLASS(TResA, TComponent)
public:
  using TComponent::TComponent;
};
class TResB : public TComponent {
  T_CLASS(TResB, TComponent)
public:
  using TComponent::TComponent;
};
constinit const TClassInfo TResA::ClassInfo_ = ComponentClass<TResA>("TResA");
constinit const TClassInfo TResB::ClassInfo_ = ComponentClass<TResB>("TResB");

// A watcher that asks for a class while a watched instance is dying.
class TAsker : public TComponent {
  T_CLASS(TAsker, TComponent)
public:
  using TComponent::TComponent;
  std::function<void()> ask;
  void Notification(TComponent* c, TOperation op) override
  {
    TComponent::Notification(c, op);
    // The exchange empties ask before calling it, so a further removal notice, even one raised
    // during the call, does not run it again.
    if (op == opRemove && ask) std::exchange(ask, nullptr)();
  }
};
constinit const TClassInfo TAsker::ClassInfo_ = ComponentClass<TAsker>("TAsker");

// Counts what the manager's callbacks do. SetUp resets it for each test; setting veto makes
// OnBeforeCreate refuse the creation.
struct TCalls {
  int released = 0, before = 0, after = 0, existing = 0;
  bool veto = false;
  std::function<void(TResRefManager*)> onRelease;
} gCalls;

// Gives each test a fresh manager with counting callbacks. Failures inside GetResRef are not
// thrown to the test: they arrive at the application's exception handler, which collects them in
// Errors.
class ResRefManagerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegClass(ClassOf<TResA>());
    RegClass(ClassOf<TResB>());
    gCalls = TCalls{};
    M = Create<TResRefManager>(nullptr);
    M->OnRelease = [](TResRefManager* m) {
      ++gCalls.released;
      if (gCalls.onRelease) gCalls.onRelease(m);
    };
    M->OnBeforeCreate = [](TResRefManager*, const std::string&, bool& create) {
      ++gCalls.before;
      if (gCalls.veto) create = false;
    };
    M->OnAfterCreate = [](TResRefManager*, TObject*) { ++gCalls.after; };
    M->OnExisting = [](TResRefManager*, TObject*) { ++gCalls.existing; };
    Application->OnException = [this](TObject*, const Exception& e) { Errors.push_back(e.Message()); };
  }
  void TearDown() override
  {
    // The handler captures this fixture, so it must be gone before the fixture is.
    Application->OnException = nullptr;
    TObject::Free(M);
  }
  TResRefManager* M = nullptr;
  std::vector<std::string> Errors;
};

// RefCount counts live registered components, not lookups: it stays 1 after the second one. The
// test frees the instance directly, and the manager learns of it through the free notification,
// takes the count to 0 and calls OnRelease.
TEST_F(ResRefManagerTest, SecondLookupGivesTheSameInstanceThroughOnExisting)
{
  TObject* a = M->GetResRef("TResA", true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(M->GetResRef("tresa", true), a);
  EXPECT_EQ(gCalls.after, 1);
  EXPECT_EQ(gCalls.existing, 1);
  EXPECT_EQ(M->RefCount(), 1);
  EXPECT_EQ(static_cast<TComponent*>(a)->Owner(), Application);
  TObject::Free(a);
  EXPECT_EQ(M->RefCount(), 0);
  EXPECT_EQ(gCalls.released, 1);
}

// The notify argument silences the before, after and existing callbacks only; OnRelease depends on
// the count alone.
TEST_F(ResRefManagerTest, WithoutNotifyNoCallbackRunsButTheReleaseStillComes)
{
  TObject* a = M->GetResRef("TResA", false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(gCalls.before + gCalls.after + gCalls.existing, 0);
  TObject::Free(a);
  EXPECT_EQ(gCalls.released, 1);
  EXPECT_EQ(M->FindResRef("TResA"), nullptr);
}

// Going from 2 to 1 is silent; only the step from 1 to 0 calls OnRelease.
TEST_F(ResRefManagerTest, ReleaseRunsOnceWhenTheLastOfSeveralWindowsGoes)
{
  TObject* a = M->GetResRef("TResA", true);
  TObject* b = M->GetResRef("TResB", true);
  EXPECT_EQ(M->RefCount(), 2);
  TObject::Free(a);
  EXPECT_EQ(gCalls.released, 0);
  TObject::Free(b);
  EXPECT_EQ(gCalls.released, 1);
}

// While first is dying, the asker's lookup must not hand it out again, so a second instance is
// made under the same name. The manager then hears of first's end and has to drop that very
// instance's entry; removing by name alone could take second's entry instead. One component
// remains, so the count is 1.
TEST_F(ResRefManagerTest, LookupDuringDestructionMakesASecondInstance)
{
  TObject* first = M->GetResRef("TResA", true);
  TObject* second = nullptr;
  auto* asker = Create<TAsker>(nullptr);
  asker->ask = [&] { second = M->GetResRef("TResA", true); };
  // Notices go last first: the asker (added later) hears before the manager.
  static_cast<TComponent*>(first)->FreeNotification(asker);
  TObject::Free(first);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(M->FindResRef("TResA"), second);  // the dying one's entry went
  EXPECT_EQ(M->RefCount(), 1);
  TObject::Free(second);
  EXPECT_EQ(M->RefCount(), 0);
  TObject::Free(asker);
}

// Both cases return null, but only the unregistered name is reported. The veto works through
// OnBeforeCreate, so it needs the lookup with notify set to true.
TEST_F(ResRefManagerTest, UnregisteredNameAndVetoGiveNull)
{
  EXPECT_EQ(M->GetResRef("TNotThere", true), nullptr);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], "类TNotThere没有进行注册或不存在！");
  gCalls.veto = true;
  EXPECT_EQ(M->GetResRef("TResA", true), nullptr);
  EXPECT_EQ(Errors.size(), 1u);  // a veto says nothing
  EXPECT_EQ(M->ResCount(), 0);
}

// The message is the factory's and not the one for an unregistered name, so TPersistent passed the
// registry and failed in creation. Neither count may move then.
TEST_F(ResRefManagerTest, FactoryFailureIsReportedAndRegistersNothing)
{
  EXPECT_EQ(M->GetResRef("TPersistent", true), nullptr);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], "创建对象失败！");
  EXPECT_EQ(M->ResCount(), 0);
  EXPECT_EQ(M->RefCount(), 0);
}

// An entry is found under its class name, but only components are counted. Removing this one is
// therefore no step from 1 to 0 and calls no OnRelease. The list lives on the stack, so the
// manager must not free it.
TEST_F(ResRefManagerTest, NonComponentEntryGetsNoCellAndRemoveOfAbsentNameDoesNothing)
{
  TStringList plain;
  M->AddResRef(&plain);
  EXPECT_EQ(M->RefCount(), 0);
  EXPECT_EQ(M->FindResRef("TStringList"), &plain);
  M->RemoveResRef("TNobody");
  M->RemoveResRef("TStringList");
  EXPECT_EQ(M->FindResRef("TStringList"), nullptr);
  EXPECT_EQ(gCalls.released, 0);
}

// Windows belong to Application, not to the manager, so they outlive it. The manager has to
// withdraw its free notification when it goes, or freeing the window later would notify a
// destroyed object.
TEST_F(ResRefManagerTest, DestroyingTheManagerReleasesNothingAndFreesNoWindow)
{
  TObject* a = M->GetResRef("TResA", true);
  TObject::Free(M);
  M = nullptr;
  EXPECT_EQ(gCalls.released, 0);
  EXPECT_FALSE(static_cast<TComponent*>(a)->HasFreeNotification(nullptr));
  TObject::Free(a);  // still alive, and no longer watched
  // Puts a live manager back for TearDown, which frees M.
  M = Create<TResRefManager>(nullptr);
}

TEST_F(ResRefManagerTest, QueryInterfaceKnowsOnlyItsInterfaces)
{
  void* p = nullptr;
  EXPECT_EQ(M->QueryInterface(IID_IResRefManager, &p), S_OK);
  // The cast matters: the interface part of the object may lie at another address than M itself.
  EXPECT_EQ(p, static_cast<IResRefManager*>(M));
  // Balances the reference QueryInterface took. RefCount is a separate number, the components
  // registered, and stays 0.
  M->_Release();
  TGUID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(M->QueryInterface(other, &p), E_NOINTERFACE);
  EXPECT_EQ(M->RefCount(), 0);
}

}  // namespace
