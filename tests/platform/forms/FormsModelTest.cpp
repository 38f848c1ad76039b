// The form model without a window system: creation order, closing,
// modal showing, deferred release, menu merging and user-only events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/classes/ClassInfo.h"
#include "platform/classes/FormLoader.h"
#include "platform/classes/FormResource.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

namespace {

// The probe form's handlers write here because the loader creates the calls from stored names and
// they have no access to the fixture. SetUp empties it before a test.
std::vector<std::string> gLog;

// Two forms whose stored descriptions differ only in OldCreateOrder.
constinit const TFormResource kOldOrderForm{"old.dfm",
                                            "object P: TOldOrderForm\n  Visible = True\n  OldCreateOrder = True\n"
                                            "  OnCreate = FormCreate\n  OnShow = FormShow\nend\n"};
constinit const TFormResource kNewOrderForm{"new.dfm",
                                            "object P: TNewOrderForm\n  Visible = True\n  OldCreateOrder = False\n"
                                            "  OnCreate = FormCreate\n  OnShow = FormShow\nend\n"};

// Logging the visibility from inside OnCreate shows on which side of the first Show the event ran.
class TProbeForm : public TForm {
  T_CLASS(TProbeForm, TForm)
public:
  using TForm::TForm;
  void FormCreate(TObject*) { gLog.push_back(std::string("create visible=") + (Visible() ? "1" : "0")); }
  void FormShow(TObject*) { gLog.push_back("show"); }
};
// The stored descriptions refer to handlers by text, such as "OnCreate = FormCreate", and this
// table links those names to methods. The two derived classes pass an empty table, so the lookup
// has to reach this parent; renaming a method means changing the descriptions too.
constexpr TMethodInfo kProbeMethods[] = {T_METHOD(TProbeForm, FormCreate), T_METHOD(TProbeForm, FormShow)};
constinit const TClassInfo TProbeForm::ClassInfo_ = ComponentClass<TProbeForm>("TProbeForm", {}, {}, kProbeMethods);

class TOldOrderForm : public TProbeForm {
  T_CLASS(TOldOrderForm, TProbeForm)
public:
  using TProbeForm::TProbeForm;
};
class TNewOrderForm : public TProbeForm {
  T_CLASS(TNewOrderForm, TProbeForm)
public:
  using TProbeForm::TProbeForm;
};
constinit const TClassInfo TOldOrderForm::ClassInfo_ =
    ComponentClass<TOldOrderForm>("TOldOrderForm", {}, {}, {}, &kOldOrderForm);
constinit const TClassInfo TNewOrderForm::ClassInfo_ =
    ComponentClass<TNewOrderForm>("TNewOrderForm", {}, {}, {}, &kNewOrderForm);

class FormsModelTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { FormsInitialization(); }
  static void TearDownTestSuite()
  {
    FormsFinalization();
    ClassesFinalization();
  }
  void SetUp() override
  {
    gLog.clear();
    Application->OnException = [this](TObject*, const Exception& e) { Errors.push_back(e.Message()); };
  }
  void TearDown() override
  {
    // Deferred calls are run out before the handler is removed, so a pending release cannot spill
    // into the next test and its errors still land in Errors.
    while (Application->HandleMessage()) {}
    // The handler captures this fixture, which is destroyed after the test while Application lives
    // on.
    Application->OnException = nullptr;
  }
  std::vector<std::string> Errors;
};

TEST_F(FormsModelTest, OldCreateOrderRunsOnCreateBeforeTheStoredVisibilityShowsTheForm)
{
  TForm* f = Create<TOldOrderForm>(Application);
  // Creating the form is enough to show it, as the description stores Visible = True. With the old
  // order OnCreate still sees a hidden form; with the new order below it runs after OnShow.
  EXPECT_EQ(gLog, (std::vector<std::string>{"create visible=0", "show"}));
  TObject::Free(f);
  gLog.clear();
  f = Create<TNewOrderForm>(Application);
  EXPECT_EQ(gLog, (std::vector<std::string>{"show", "create visible=1"}));
  TObject::Free(f);
}

TEST_F(FormsModelTest, CloseActionsHideFreeLaterOrDoNothing)
{
  struct Case {
    TCloseAction action;
    bool visibleAfter, freedAfterLoop;
  } cases[] = {{caHide, false, false}, {caFree, true, true}, {caNone, true, false}};
  for (const Case& c : cases) {
    TForm* f = Create<TForm>(Application);
    TCloseAction chosen = c.action;
    f->OnClose = [chosen](TObject*, TCloseAction& a) { a = chosen; };
    f->Show();
    bool freed = false;
    // Whether the form was freed is read from the owner's component count, since the pointer may
    // no longer be used once the loop has run.
    size_t before = static_cast<size_t>(Application->ComponentCount());
    f->Close();
    // With caFree the form is still there and visible right after Close, because the release waits
    // for the event loop. That makes it safe to close a form from one of its own handlers.
    EXPECT_EQ(f->Visible(), c.visibleAfter) << int(c.action);
    while (Application->HandleMessage()) {}
    freed = static_cast<size_t>(Application->ComponentCount()) < before;
    EXPECT_EQ(freed, c.freedAfterLoop) << int(c.action);
    if (!freed) TObject::Free(f);
  }
}

TEST_F(FormsModelTest, ShowModalReturnsTheResultSetFromTheEventLoop)
{
  TForm* f = Create<TForm>(Application);
  // Posted beforehand because ShowModal does not return until a result is set; the queued call
  // runs inside its loop.
  Application->Post([f] { f->SetModalResult(mrOk); });
  EXPECT_EQ(f->ShowModal(), mrOk);
  EXPECT_FALSE(f->Visible());
  EXPECT_FALSE(f->FormState().Contains(fsModal));
  // Nothing left to close it: a clear error, not a hang.
  EXPECT_THROW(f->ShowModal(), EInvalidOperation);
  EXPECT_FALSE(f->Visible());
  TObject::Free(f);
}

TEST_F(FormsModelTest, AnErrorInOnShowGoesToTheApplicationAndTheFormStillShows)
{
  TForm* f = Create<TForm>(Application);
  // The exception must not leave Show: it is handed to OnException, which the fixture records in
  // Errors.
  f->OnShow = [](TObject*) { throw Exception("fill failed"); };
  f->Show();
  EXPECT_TRUE(f->Visible());
  EXPECT_EQ(Errors, std::vector<std::string>{"fill failed"});
  TObject::Free(f);
}

TEST_F(FormsModelTest, ReleaseOfAFormFreedMeanwhileDoesNothing)
{
  TForm* f = Create<TForm>(Application);
  f->Release();
  TObject::Free(f);
  EXPECT_TRUE(Application->HandleMessage());  // runs the stale call safely (ASan checks)
}

TEST_F(FormsModelTest, MdiChildNeedsAFrameAndCannotBeHidden)
{
  TForm* child = Create<TForm>(Application);
  child->SetFormStyle(fsMDIChild);
  // No main form is set yet, so the child has no frame to live in.
  EXPECT_THROW(child->Show(), EInvalidOperation);
  TForm* frame = Create<TForm>(Application);
  frame->SetFormStyle(fsMDIForm);
  Application->SetMainForm(frame);
  child->Show();
  EXPECT_EQ(frame->ActiveMDIChild(), child);
  EXPECT_THROW(child->Hide(), EInvalidOperation);
  TObject::Free(child);
  EXPECT_EQ(frame->MDIChildCount(), 0);
  TObject::Free(frame);
  // Freeing the main form must also clear Application's pointer to it, or later tests would find a
  // dangling one.
  EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST_F(FormsModelTest, MergeReplacesEqualGroupsAndKeepsTheOrderOfTheOthers)
{
  auto bar = [](TMainMenu* m) {
    std::string s;
    for (TMenuItem* i : m->MergedItems()) s += (s.empty() ? "" : "|") + i->Caption();
    return s;
  };
  auto menu = [](std::initializer_list<std::pair<const char*, int>> items) {
    // The menu has no owner, so the test frees it itself; the items are owned by the menu.
    TMainMenu* m = Create<TMainMenu>(nullptr);
    for (auto [caption, group] : items) {
      TMenuItem* i = Create<TMenuItem>(m);
      i->SetCaption(caption);
      i->SetGroupIndex(group);
      m->Items()->Add(i);
    }
    return m;
  };
  TMainMenu* frame = menu({{"F", 0}, {"E", 1}, {"W", 9}, {"H", 10}});
  TMainMenu* a = menu({{"A1", 1}, {"A2", 1}, {"A5", 5}});
  TMainMenu* b = menu({{"B0", 0}, {"B12", 12}});
  frame->Merge(a);
  // Group 1 of the merged menu replaces E with both A1 and A2. Group 5 has no match in the frame
  // and is placed between groups 1 and 9.
  EXPECT_EQ(bar(frame), "F|A1|A2|A5|W|H");
  frame->Merge(b);
  // A second merge takes the place of the first: E is back and the A items are gone. B0 replaces F
  // in group 0, and B12 follows H because 12 is above 10.
  EXPECT_EQ(bar(frame), "B0|E|W|H|B12");
  TObject::Free(b);  // a merged menu that goes away unmerges itself
  EXPECT_EQ(bar(frame), "F|E|W|H");
  TObject::Free(a);
  TObject::Free(frame);
}

TEST_F(FormsModelTest, MenuChangesInAnUpdateRaiseOneChangeAtItsEnd)
{
  TMainMenu* m = Create<TMainMenu>(nullptr);
  int changes = 0;
  m->OnChange = [&](TMenu*) { ++changes; };
  TMenuItem* i = Create<TMenuItem>(m);
  m->Items()->Add(i);
  EXPECT_EQ(changes, 1);
  m->BeginUpdate();
  // Updates nest, so two calls to EndUpdate are needed before the caption and visibility changes
  // are reported, and then as one event.
  m->BeginUpdate();
  i->SetCaption("W");
  i->SetVisible(false);
  m->EndUpdate();
  EXPECT_EQ(changes, 1) << "the outer update is still open";
  m->EndUpdate();
  EXPECT_EQ(changes, 2);
  m->BeginUpdate();
  m->EndUpdate();
  m->EndUpdate();  // unmatched: nothing
  EXPECT_EQ(changes, 2) << "an update without changes raises none";
  // This change must be raised at once, which shows that the unmatched EndUpdate did not upset the
  // nesting count.
  i->SetChecked(true);
  EXPECT_EQ(changes, 3);
  TObject::Free(m);
}

TEST_F(FormsModelTest, ComboBoxChangeEventComesOnlyFromTheUser)
{
  TComboBox* c = Create<TComboBox>(nullptr);
  c->SetStyle(csDropDownList);
  c->Items()->Add("控制数");
  c->Items()->Add("预算数");
  int changes = 0;
  c->OnChange = [&](TObject*) { ++changes; };
  // Setting the index from code changes the text but raises no event; UserSelect takes the path of
  // a user's choice and does.
  c->SetItemIndex(1);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(c->Text(), "预算数");
  c->UserSelect(0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(c->Text(), "控制数");
  c->Items()->Clear();
  EXPECT_EQ(c->ItemIndex(), -1);
  EXPECT_EQ(c->Text(), "");
  TObject::Free(c);
}

}  // namespace
