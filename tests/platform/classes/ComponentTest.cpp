// Ownership, free notification and the fixed destruction order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/classes/ClassInfo.h"

namespace {

// Shared by all probes, as the order of events across several components is what the tests
// compare. It is global so that a probe's destructor can still write to it.
std::vector<std::string> gLog;

// Records every notice it receives.
class TProbe : public TComponent {
  T_CLASS(TProbe, TComponent)
public:
  using TComponent::TComponent;
  // Lets a test act in the middle of a notice, for example by freeing another component. It may
  // stay empty.
  std::function<void(TComponent*, TOperation)> OnNotice;
  void Notification(TComponent* c, TOperation op) override
  {
    // Only removals are logged. The suffix records whether the sender was already marked as being
    // destroyed when the notice arrived.
    if (op == opRemove) gLog.push_back(Name() + " hears " + c->Name() + (c->IsDestroying() ? " (dying)" : ""));
    // The handler runs before the inherited part, so it sees the lists as they are before
    // TComponent deals with the notice.
    if (OnNotice) OnNotice(c, op);
    TComponent::Notification(c, op);
  }
  // A derived destructor runs before that of its base. That an owner's line still comes after
  // those of its children shows that Free empties the owner before the destructors start.
  ~TProbe() override { gLog.push_back(Name() + " freed"); }
};

// constinit makes the compiler refuse anything but constant initialisation, so the class data is
// ready before any code runs at start-up.
constinit const TClassInfo TProbe::ClassInfo_ = ComponentClass<TProbe>("TProbe");

// With an owner, the owner frees the probe; with null, the test must free it itself.
TProbe* Make(TComponent* owner, const std::string& name)
{
  TProbe* p = Create<TProbe>(owner);
  p->SetName(name);
  return p;
}

class ComponentTest : public ::testing::Test {
protected:
  void SetUp() override { gLog.clear(); }
};

TEST_F(ComponentTest, OwnerFreesOwnedComponentsLastFirstAfterTheNotices)
{
  TProbe* root = Make(nullptr, "root");
  Make(root, "a");
  Make(root, "b");
  TProbe* watcher = Make(nullptr, "watcher");
  // Asked from the watcher's side, yet it is root's end that gets reported: the link works in both
  // directions.
  watcher->FreeNotification(root);
  gLog.clear();
  TObject::Free(root);
  // Notices first (the watcher sees root already dying), then b before a,
  // each leaving its owner (which passes the notice to its other children).
  std::vector<std::string> expected = {"watcher hears root (dying)", "b freed", "a freed", "root freed"};
  // Compares the whole log, so a missing, extra or misplaced line fails.
  EXPECT_EQ(gLog, expected);
  TObject::Free(watcher);
}

TEST_F(ComponentTest, FreeNotificationIsRecordedBothWaysAndWithdrawn)
{
  TProbe* a = Make(nullptr, "a");
  TProbe* b = Make(nullptr, "b");
  a->FreeNotification(b);
  EXPECT_TRUE(a->HasFreeNotification(b));
  EXPECT_TRUE(b->HasFreeNotification(a));
  // Withdrawing on one side must clear both. A half left behind would later send a notice to, or
  // from, a component that is gone.
  a->RemoveFreeNotification(b);
  EXPECT_FALSE(a->HasFreeNotification(b));
  EXPECT_FALSE(b->HasFreeNotification(a));
  gLog.clear();
  TObject::Free(b);
  EXPECT_EQ(gLog, std::vector<std::string>{"b freed"});
  TObject::Free(a);
}

TEST_F(ComponentTest, DyingComponentNotifiesEachWatcherOnceEvenWhenAHandlerChangesTheList)
{
  TProbe* subject = Make(nullptr, "subject");
  TProbe* w1 = Make(nullptr, "w1");
  TProbe* w2 = Make(nullptr, "w2");
  TProbe* w3 = Make(nullptr, "w3");
  for (TProbe* w : {w1, w2, w3}) subject->FreeNotification(w);
  // w3 hears first (last in the list) and frees w2, which is still waiting.
  w3->OnNotice = [&](TComponent*, TOperation op) {
    // w2 is set to null before it is freed, so a further notice that reaches this handler cannot
    // free it twice.
    if (op == opRemove && w2) {
      TProbe* doomed = w2;
      w2 = nullptr;
      TObject::Free(doomed);
    }
  };
  gLog.clear();
  TObject::Free(subject);
  // w2 is freed inside w3's handler; the subject must not notify it afterwards.
  EXPECT_EQ(gLog.front(), "w3 hears subject (dying)");
  // Zero is the point here: notifying w2 now would mean calling a freed object. w1, still waiting
  // behind it, must get its notice exactly once.
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "w2 hears subject (dying)"), 0);
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "w1 hears subject (dying)"), 1);
  EXPECT_EQ(gLog.back(), "subject freed");
  TObject::Free(w1);
  TObject::Free(w3);
}

TEST_F(ComponentTest, AskingADyingComponentForNoticeAnswersAtOnce)
{
  TProbe* subject = Make(nullptr, "subject");
  TProbe* late = Make(nullptr, "late");
  TProbe* early = Make(nullptr, "early");
  subject->FreeNotification(early);
  early->OnNotice = [&](TComponent* c, TOperation op) {
    // The request comes while the subject is already sending its notices, so late must be told
    // during the call itself.
    if (op == opRemove && c == subject) subject->FreeNotification(late);
  };
  gLog.clear();
  TObject::Free(subject);
  EXPECT_NE(std::find(gLog.begin(), gLog.end(), "late hears subject (dying)"), gLog.end());
  // No link may be kept, or late would go on holding the address of a freed component.
  EXPECT_FALSE(late->HasFreeNotification(subject));
  TObject::Free(late);
  TObject::Free(early);
}

TEST_F(ComponentTest, DestroyingMarksTheWholeOwnedTreeFirst)
{
  TProbe* root = Make(nullptr, "root");
  TProbe* child = Make(root, "child");
  TProbe* grandchild = Make(child, "grandchild");
  bool sawDestroying = false;
  TProbe* watcher = Make(nullptr, "watcher");
  root->FreeNotification(watcher);
  watcher->OnNotice = [&](TComponent*, TOperation op) {
    // Looks at the children from inside the notice. Both must still exist and already carry the
    // mark, so marking has to go through the whole tree before the watcher is told. If no notice
    // came, the flag would stay false and the test would fail.
    if (op == opRemove) sawDestroying = child->IsDestroying() && grandchild->IsDestroying();
  };
  TObject::Free(root);
  EXPECT_TRUE(sawDestroying);
  TObject::Free(watcher);
}

TEST_F(ComponentTest, NamesAreUniqueUnderAnOwnerWithoutLetterCase)
{
  TProbe* root = Make(nullptr, "root");
  Make(root, "Panel1");
  TProbe* other = Make(root, "Panel2");
  EXPECT_THROW(other->SetName("PANEL1"), EComponentError);
  // A name may not begin with a digit.
  EXPECT_THROW(other->SetName("1bad"), EComponentError);
  // Also shows that the two refused renames left the old name in place.
  EXPECT_EQ(root->FindComponent("panel2"), other);
  EXPECT_EQ(root->FindComponent("none"), nullptr);
  TObject::Free(root);
}

TEST_F(ComponentTest, ClassMetadataWalksTheParents)
{
  TProbe* p = Make(nullptr, "p");
  EXPECT_EQ(p->ClassName(), "TProbe");
  EXPECT_EQ(p->ClassParent(), ClassOf<TComponent>());
  EXPECT_TRUE(p->InheritsFrom(ClassOf<TPersistent>()));
  EXPECT_FALSE(p->InheritsFrom(ClassOf<TStringList>()));
  // Creates the object from its class data alone. The pointer is of the base type, but ClassType
  // must still give TProbe.
  TComponent* made = ClassOf<TProbe>()->Create(nullptr);
  EXPECT_EQ(made->ClassType(), ClassOf<TProbe>());
  TObject::Free(made);
  TObject::Free(p);
}

}  // namespace
