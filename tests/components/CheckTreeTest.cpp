// The three-state check tree: the propagation rules on a tree without a
// screen, the observer chain, and clicks, keys and hints on the real tree view
// of the Qt realisation (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <map>
#include <string>
#include <vector>

#include "components/untCheckTree.h"
#include "platform/classes/ClassInfo.h"
#include "platform/classes/FormLoader.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ImgList.h"
#include "platform/qt/QtPlatform.h"

namespace {

// A widget application for the whole binary, made before any test can make a
// plain core application (widgets need this one).
class TWidgetAppEnvironment : public ::testing::Environment {
public:
  // An application that already exists is kept. FApp then stays null, and TearDown deletes only
  // what was made here.
  void SetUp() override
  {
    if (QCoreApplication::instance()) return;
    // QApplication keeps references to argc and argv for its whole life, so they are static rather
    // than locals of this method.
    static int argc = 1;
    static char name[] = "talvenor-checktree-test";
    static char* argv[] = {name, nullptr};
    FApp = new QApplication(argc, argv);
  }
  void TearDown() override
  {
    delete FApp;
    FApp = nullptr;
  }

private:
  QApplication* FApp = nullptr;
};
// Registered during static initialisation, so it is in place before the tests run. The test
// framework takes ownership of the environment object.
const ::testing::Environment* const kWidgetApp = ::testing::AddGlobalTestEnvironment(new TWidgetAppEnvironment);

// State indexes for empty, checked and grayed. They equal the component's defaults, so the fixture
// needs no index setup.
constexpr int E = 1, C = 2, G = 3;

// R ─ A ─ A1, A2, A3
//   └ B ─ B1
const char* const kNames[] = {"R", "A", "A1", "A2", "A3", "B", "B1"};

// A fresh seven-node tree for each test, all nodes empty, with an active check tree attached.
// Input is simulated by dispatching messages to the application, so no window is needed.
class CheckTreeModelTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    FormsInitialization();
    tree = Create<TTreeView>(nullptr);
    TTreeNode* r = tree->Items()->Add(nullptr, "R");
    TTreeNode* a = tree->Items()->AddChild(r, "A");
    for (const char* n : {"A1", "A2", "A3"}) tree->Items()->AddChild(a, n);
    TTreeNode* b = tree->Items()->AddChild(r, "B");
    tree->Items()->AddChild(b, "B1");
    for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNext()) {
      nodes[n->Text()] = n;
      // Index 0 would count as having no check box, so each node gets a real starting state.
      n->SetStateIndex(E);
    }
    check = Create<TCheckTree>(nullptr);
    check->SetTreeViewWindow(tree);
    check->SetActive(true);
  }
  void TearDown() override
  {
    // The check tree goes before the tree view it serves. A test that frees either one itself sets
    // the pointer to null, so it is not freed twice here.
    TObject::Free(check);
    TObject::Free(tree);
    FormsFinalization();
  }
  void SetStates(const std::vector<int>& states)
  {
    // States are matched to kNames by position, R first. A shorter list leaves the remaining nodes
    // as they were, and a longer one would read past the names.
    for (size_t i = 0; i < states.size(); ++i) nodes[kNames[i]]->SetStateIndex(states[i]);
  }
  std::vector<int> States()
  {
    std::vector<int> v;
    for (const char* n : kNames) v.push_back(nodes[n]->StateIndex());
    return v;
  }
  // The space bar on NODE, as the application's observer sees it.
  bool Space(TTreeNode* node, TControl* to = nullptr)
  {
    tree->SetSelected(node);
    // The last argument is the usual key-up word: repeat count 1 with the two top bits set.
    // Passing TO sends the key to another control while the selection stays on this tree.
    TMsg msg{to ? to : tree, WM_KEYUP, 32, intptr_t(0xC0000001u)};
    return Application->DispatchMessage(msg);
  }
  TTreeView* tree = nullptr;
  TCheckTree* check = nullptr;
  std::map<std::string, TTreeNode*> nodes;
};

// Each case starts from its own states, toggles the listed nodes in turn and compares the whole
// tree, so a change to an unrelated branch also fails. The refused nodes are those for which the
// handler clears the change flag.
TEST_F(CheckTreeModelTest, TogglingPassesDownAndSumsUp)
{
  const std::vector<int> allEmpty{E, E, E, E, E, E, E};
  struct {
    const char* what;
    std::vector<int> start;  // R, A, A1, A2, A3, B, B1
    std::vector<const char*> toggles;
    std::vector<const char*> refused;
    // Two traces. Toggling A1, A2 and A3 grays A after the first and checks it after the third,
    // while R stays grayed because B is empty. Toggling B1 checks B and grays R; toggling A then
    // checks A's children, and with A and B both checked R becomes checked.
    std::vector<int> expected;
  } cases[] = {
      {"root checks everything", allEmpty, {"R"}, {}, {C, C, C, C, C, C, C}},
      {"root twice empties everything", allEmpty, {"R", "R"}, {}, allEmpty},
      {"all three children check the parent", allEmpty, {"A1", "A2", "A3"}, {}, {G, C, C, C, C, E, E}},
      {"emptying one grays the parent", allEmpty, {"A1", "A2", "A3", "A2"}, {}, {G, G, C, E, C, E, E}},
      {"emptying all empties every ancestor", allEmpty, {"A1", "A2", "A3", "A1", "A2", "A3"}, {}, allEmpty},
      {"each ancestor in turn", allEmpty, {"B1", "A"}, {}, {C, C, C, C, C, C, C}},
      {"a leaf reaches the root", allEmpty, {"B1"}, {}, {G, E, E, E, E, C, C}},
      {"a grayed node checks itself and its subtree", {G, G, C, E, E, E, E}, {"A"}, {}, {G, C, C, C, C, E, E}},
      {"a checked node empties its subtree", {G, C, C, C, C, E, E}, {"A"}, {}, allEmpty},
      {"a node without a check box never toggles", {E, E, E, 0, E, E, E}, {"A2"}, {}, {E, E, E, 0, E, E, E}},
      {"a node without a check box does not count", {E, E, E, 0, E, E, E}, {"A1", "A3"}, {}, {G, C, C, 0, C, E, E}},
      {"a parent follows its checkable children only", {E, E, 0, 0, 0, E, E}, {"A"}, {}, {G, C, 0, 0, 0, E, E}},
      {"a refused child keeps its state, its siblings follow", allEmpty, {"A"}, {"A2"}, {G, C, C, E, C, E, E}},
      {"a refused child passes nothing down; the clicked node keeps its state",
       allEmpty,
       {"R"},
       {"B"},
       {C, C, C, C, C, E, E}},
      {"a refused parent stops the way up", allEmpty, {"A1", "A2", "A3"}, {"R"}, {E, C, C, C, C, E, E}},
      {"the clicked node refused changes nothing", allEmpty, {"A"}, {"A"}, allEmpty},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetStates(c.start);
    // Set anew for each case because it reads that case's list by reference.
    check->OnChangeStateIndex = [&](TObject*, TTreeNode* node, TRelationKind, TCheckKind, TCheckKind, bool& change) {
      for (const char* r : c.refused)
        if (node->Text() == r) change = false;
    };
    // The key is not reported as handled even when it toggles a node, so the control still
    // receives it.
    for (const char* t : c.toggles) EXPECT_FALSE(Space(nodes[t]));
    EXPECT_EQ(States(), c.expected);
  }
}

// Pins the order of the events: the clicked node first, then its children, then the ancestors from
// the nearest upwards. Each one carries the kind before and after.
TEST_F(CheckTreeModelTest, ChangeEventsTellTheRelationAndTheKinds)
{
  struct TSeen {
    std::string node;
    TRelationKind relation;
    TCheckKind from, to;
    bool operator==(const TSeen&) const = default;
  };
  std::vector<TSeen> seen;
  check->OnChangeStateIndex = [&](TObject* sender, TTreeNode* node, TRelationKind r, TCheckKind from, TCheckKind to,
                                  bool& change) {
    EXPECT_EQ(sender, check);
    EXPECT_TRUE(change);
    seen.push_back({node->Text(), r, from, to});
  };
  // B1 is B's only child, so B goes straight to checked, while R is grayed because A is still
  // empty.
  Space(nodes["B1"]);
  EXPECT_EQ(seen, (std::vector<TSeen>{{"B1", rkClkNode, ckEmpty, ckChecked},
                                      {"B", rkParNode, ckEmpty, ckChecked},
                                      {"R", rkParNode, ckEmpty, ckGrayed}}));
  seen.clear();
  // R now goes from grayed to checked, since the first toggle left B checked. B itself does not
  // change and is not reported.
  Space(nodes["A"]);
  EXPECT_EQ(seen, (std::vector<TSeen>{{"A", rkClkNode, ckEmpty, ckChecked},
                                      {"A1", rkCldNode, ckEmpty, ckChecked},
                                      {"A2", rkCldNode, ckEmpty, ckChecked},
                                      {"A3", rkCldNode, ckEmpty, ckChecked},
                                      {"R", rkParNode, ckGrayed, ckChecked}}));
}

// The handler is asked before anything changes, and setting its flag stops the toggle. The same
// node is tried again with the flag left clear, to show that the suppression was the only
// obstacle.
TEST_F(CheckTreeModelTest, BeforeClickCanSuppressTheToggle)
{
  std::vector<TTreeNode*> asked;
  bool suppress = true;
  check->OnBeforClickTreeNode = [&](TObject* sender, TTreeNode* node, bool& handled) {
    EXPECT_EQ(sender, check);
    EXPECT_FALSE(handled);
    asked.push_back(node);
    handled = suppress;
  };
  Space(nodes["A"]);
  // Being asked exactly once shows that the unchanged states come from the flag and not from a
  // lost message.
  EXPECT_EQ(asked, std::vector<TTreeNode*>{nodes["A"]});
  EXPECT_EQ(States(), (std::vector<int>{E, E, E, E, E, E, E}));
  // Without a selected node the handler hears of none and nothing changes.
  suppress = false;
  asked.clear();
  Space(nullptr);
  EXPECT_EQ(asked, std::vector<TTreeNode*>{nullptr});
  EXPECT_EQ(States(), (std::vector<int>{E, E, E, E, E, E, E}));
  Space(nodes["A"]);
  EXPECT_EQ(States(), (std::vector<int>{G, C, C, C, C, E, E}));
}

// The handler runs at the start of a toggle attempt, so a count of zero proves the messages were
// turned away earlier, not merely that the states ended up equal.
TEST_F(CheckTreeModelTest, InactiveOtherControlsAndOtherMessagesChangeNothing)
{
  TTreeView* other = Create<TTreeView>(nullptr);
  int asked = 0;
  check->OnBeforClickTreeNode = [&](TObject*, TTreeNode*, bool&) { ++asked; };
  check->SetActive(false);
  Space(nodes["A"]);
  check->SetActive(true);
  // The tree has a selected node, but the message is addressed to the other control and must be
  // left alone.
  Space(nodes["A"], other);
  // The toggle belongs to the release of the space bar: neither its key-down nor the release of
  // another key counts.
  TMsg down{tree, WM_KEYDOWN, 32, 0};
  Application->DispatchMessage(down);
  TMsg otherKey{tree, WM_KEYUP, 13, 0};
  Application->DispatchMessage(otherKey);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(States(), (std::vector<int>{E, E, E, E, E, E, E}));
  // Switching off keeps the states as they are.
  Space(nodes["A"]);
  check->SetActive(false);
  Space(nodes["A"]);
  // Only the key sent while active was asked about; the one after switching off did not reach the
  // handler.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(States(), (std::vector<int>{G, C, C, C, C, E, E}));
  TObject::Free(other);
}

// Equal indexes are allowed, and then the later kind in the order empty, checked, grayed wins.
// With 5, 5 and 7, index 5 reads as checked; with 4, 4 and 4, index 4 reads as grayed. An index
// matching none of them gives ckNone.
TEST_F(CheckTreeModelTest, KindsFollowTheIndexesTheLastEqualOneWinning)
{
  struct {
    int empty, checked, grayed, index;
    TCheckKind kind;
  } cases[] = {{1, 2, 3, 1, ckEmpty},  {1, 2, 3, 2, ckChecked}, {1, 2, 3, 3, ckGrayed},
               {1, 2, 3, 0, ckNone},   {1, 2, 3, 4, ckNone},    {5, 5, 7, 5, ckChecked},
               {5, 6, 5, 5, ckGrayed}, {4, 4, 4, 4, ckGrayed},  {2, 4, 6, -1, ckNone}};
  for (const auto& c : cases) {
    check->SetStateIdxEmpty(c.empty);
    check->SetStateIdxChecked(c.checked);
    check->SetStateIdxGrayed(c.grayed);
    EXPECT_EQ(check->KindOf(c.index), c.kind) << c.empty << c.checked << c.grayed << " index " << c.index;
  }
  // Three distinct values, so each kind can be mapped back to its own index.
  check->SetStateIdxEmpty(5);
  check->SetStateIdxChecked(6);
  check->SetStateIdxGrayed(7);
  EXPECT_EQ(check->IndexOf(ckEmpty), 5);
  EXPECT_EQ(check->IndexOf(ckChecked), 6);
  EXPECT_EQ(check->IndexOf(ckGrayed), 7);
  // Nodes keep their indexes; with the new ones they toggle between 5 and 6.
  EXPECT_EQ(nodes["A"]->StateIndex(), E);
  SetStates({5, 5, 5, 5, 5, 5, 5});
  // A1 goes from 5 to 6. Its siblings are still at 5, so A and R both become 7.
  Space(nodes["A1"]);
  EXPECT_EQ(States(), (std::vector<int>{7, 7, 6, 5, 5, 5, 5}));
}

// Runs the same checks on all three properties through member pointers. A rejected value must
// raise the component's own exception and leave the old value in place.
TEST_F(CheckTreeModelTest, IndexPropertiesMustBePositive)
{
  using TSetter = void (TCheckTree::*)(int32_t);
  using TGetter = int (TCheckTree::*)() const;
  struct {
    const char* name;
    TSetter set;
    TGetter get;
  } props[] = {{"StateIdxEmpty", &TCheckTree::SetStateIdxEmpty, &TCheckTree::StateIdxEmpty},
               {"StateIdxChecked", &TCheckTree::SetStateIdxChecked, &TCheckTree::StateIdxChecked},
               {"StateIdxGrayed", &TCheckTree::SetStateIdxGrayed, &TCheckTree::StateIdxGrayed}};
  TCheckTree* ct = check;
  // The error's message, or empty when the value was accepted.
  auto errorOf = [ct](TSetter set, int v) -> std::string {
    try {
      (ct->*set)(v);
    } catch (const TExceptCheckTree& e) {
      return e.Message();
    }
    return {};
  };
  for (const auto& p : props) {
    SCOPED_TRACE(p.name);
    int before = (ct->*p.get)();
    // Zero is the boundary case: the smallest accepted value is 1.
    for (int bad : {0, -1, -100}) {
      // The message begins with the property's name, so a setter that reports another property's
      // name fails here.
      EXPECT_EQ(errorOf(p.set, bad), std::string(p.name) + "属性的值必须大于0") << bad;
      EXPECT_EQ((ct->*p.get)(), before);
    }
    EXPECT_EQ(errorOf(p.set, 9), "");
    EXPECT_EQ((ct->*p.get)(), 9);
  }
}

// A component made in code starts inactive and without a tree view. The list of published
// properties is compared in order as well as by name.
TEST_F(CheckTreeModelTest, DefaultsPublishedPropertiesAndRegistration)
{
  TCheckTree* fresh = Create<TCheckTree>(nullptr);
  EXPECT_FALSE(fresh->Active());
  EXPECT_EQ(fresh->TreeViewWindow(), nullptr);
  EXPECT_EQ(fresh->StateIdxEmpty(), 1);
  EXPECT_EQ(fresh->StateIdxChecked(), 2);
  EXPECT_EQ(fresh->StateIdxGrayed(), 3);
  EXPECT_TRUE(fresh->NodeTextAsHint());
  TObject::Free(fresh);
  std::vector<std::string> names;
  for (const TPropInfo& p : TCheckTree::ClassInfo_.Props) names.push_back(p.Name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Active", "TreeViewWindow", "StateIdxEmpty", "StateIdxChecked", "StateIdxGrayed",
                                      "OnChangeStateIndex", "NodeTextAsHint", "OnBeforClickTreeNode"}));
  EXPECT_TRUE(TCheckTree::ClassInfo_.InheritsFrom(ClassOf<TComponent>()));
  checkTreeInitialization();
  EXPECT_EQ(GetClass("TCheckTree"), ClassOf<TCheckTree>());
  // The lookup ignores case. Create returns the base type, so the cast is what proves that the
  // registered class was built.
  TComponent* made = GetClass("tchecktree")->Create(nullptr);
  EXPECT_NE(dynamic_cast<TCheckTree*>(made), nullptr);
  TObject::Free(made);
}

// ---- the observer chain ----------------------------------------------------------

class CheckTreeChainTest : public CheckTreeModelTest {
protected:
  void TearDown() override
  {
    // The tests' handlers capture local variables that are gone by now, so the slot is emptied
    // before the base fixture frees anything.
    Application->OnMessage = nullptr;
    CheckTreeModelTest::TearDown();
  }
};

TEST_F(CheckTreeChainTest, TheObserverFoundStillSeesEveryMessage)
{
  // The fixture's check tree took its place in the chain during SetUp. It is replaced so that the
  // test's observer is the one a new check tree finds.
  TObject::Free(check);
  std::vector<uint32_t> before;
  Application->OnMessage = [&](TMsg& m, bool& handled) {
    before.push_back(m.Message);
    // Marks only the mouse message as handled, so the test can tell whether the flag set by the
    // earlier observer comes back through the check tree.
    handled = m.Message == WM_LBUTTONDOWN;
  };
  check = Create<TCheckTree>(nullptr);
  check->SetTreeViewWindow(tree);
  check->SetActive(true);
  EXPECT_FALSE(Space(nodes["A"]));
  EXPECT_EQ(nodes["A"]->StateIndex(), C);
  TMsg down{tree, WM_LBUTTONDOWN, 1, MakeLParam(3, 3)};
  // The true result is the earlier observer's answer, which the check tree must pass on unchanged.
  EXPECT_TRUE(Application->DispatchMessage(down));
  EXPECT_EQ(before, (std::vector<uint32_t>{WM_KEYUP, WM_LBUTTONDOWN}));
  // Gone while first in the chain: the slot holds the one found again.
  TObject::Free(check);
  check = nullptr;
  before.clear();
  // One more space would have emptied A if the check tree were still listening. A stays checked,
  // and only the observer found hears the key.
  EXPECT_FALSE(Space(nodes["A"]));
  EXPECT_EQ(before, std::vector<uint32_t>{WM_KEYUP});
  EXPECT_EQ(nodes["A"]->StateIndex(), C);
}

// Here the check tree sits in the middle of the chain when it is freed. The later observer still
// holds a copy of its handler, so that copy must keep passing messages to the earlier one.
TEST_F(CheckTreeChainTest, ObserversBeforeAndAfterKeepWorkingWhenItGoes)
{
  std::vector<std::string> order;
  TObject::Free(check);
  Application->OnMessage = [&](TMsg&, bool&) { order.push_back("before"); };
  check = Create<TCheckTree>(nullptr);
  check->SetTreeViewWindow(tree);
  check->SetActive(true);
  check->OnBeforClickTreeNode = [&](TObject*, TTreeNode*, bool&) { order.push_back("check"); };
  // Copies the check tree's handler before the slot is overwritten, the usual way to chain a new
  // observer in front.
  TMessageEvent kept = Application->OnMessage;
  Application->OnMessage = [&, kept](TMsg& m, bool& h) {
    order.push_back("after");
    kept(m, h);
  };
  Space(nodes["A"]);
  EXPECT_EQ(order, (std::vector<std::string>{"after", "check", "before"}));
  TObject::Free(check);
  check = nullptr;
  order.clear();
  // The kept copy is called again after the check tree is gone. It must skip the check and still
  // reach the first observer.
  Space(nodes["A"]);
  EXPECT_EQ(order, (std::vector<std::string>{"after", "before"}));
}

// The second check tree is installed in front of the first, so the two turns cover removal from
// the inner and from the outer place in the chain.
TEST_F(CheckTreeChainTest, TwoCheckTreesFreedInEitherOrder)
{
  for (bool firstGoesFirst : {true, false}) {
    SCOPED_TRACE(firstGoesFirst);
    // Clears what the previous turn left in the slot, so the check tree made below starts a new
    // chain.
    Application->OnMessage = nullptr;
    TObject::Free(check);
    check = Create<TCheckTree>(nullptr);
    check->SetTreeViewWindow(tree);
    check->SetActive(true);
    // The tree outlives the turn, so its states have to be reset.
    SetStates({E, E, E, E, E, E, E});
    // The second serves another tree; both see the messages.
    TTreeView* other = Create<TTreeView>(nullptr);
    TTreeNode* lone = other->Items()->Add(nullptr, "lone");
    lone->SetStateIndex(E);
    TCheckTree* second = Create<TCheckTree>(nullptr);
    second->SetTreeViewWindow(other);
    second->SetActive(true);
    Space(nodes["A1"]);
    other->SetSelected(lone);
    TMsg key{other, WM_KEYUP, 32, 0};
    Application->DispatchMessage(key);
    EXPECT_EQ(nodes["A1"]->StateIndex(), C);
    EXPECT_EQ(lone->StateIndex(), C);
    // Both nodes are checked at this point. After one component goes, a second key to each tree
    // should empty only the survivor's node.
    if (firstGoesFirst) {
      TObject::Free(check);
      check = nullptr;
    } else {
      TObject::Free(second);
      second = nullptr;
    }
    Space(nodes["A1"]);
    Application->DispatchMessage(key);
    // If the first was freed, A1 stays checked and the lone node is emptied; otherwise it is the
    // other way round.
    EXPECT_EQ(nodes["A1"]->StateIndex(), firstGoesFirst ? C : E);
    EXPECT_EQ(lone->StateIndex(), firstGoesFirst ? E : C);
    TObject::Free(second);
    TObject::Free(other);
    if (!check) check = Create<TCheckTree>(nullptr);
  }
}

// An exception from a change handler must leave DispatchMessage, but only after the observer
// further down the chain has had the message.
TEST_F(CheckTreeChainTest, AHandlersErrorReachesTheLoopAfterTheObserverFound)
{
  TObject::Free(check);
  int before = 0;
  Application->OnMessage = [&](TMsg&, bool&) { ++before; };
  check = Create<TCheckTree>(nullptr);
  check->SetTreeViewWindow(tree);
  check->SetActive(true);
  check->OnChangeStateIndex = [&](TObject*, TTreeNode* node, TRelationKind, TCheckKind, TCheckKind, bool&) {
    if (node->Text() == "A2") throw Exception("A2 refuses");
  };
  // The handler is called before a node's state is set, so A and A1 are already checked when A2
  // throws. A2 keeps its state, and A3 and the ancestor R are not reached.
  EXPECT_THROW(Space(nodes["A"]), Exception);
  EXPECT_EQ(before, 1);
  // The states changed before the error stay.
  EXPECT_EQ(States(), (std::vector<int>{E, C, C, E, E, E, E}));
}

// Freeing the tree view must clear the check tree's pointer to it.
TEST_F(CheckTreeChainTest, FreeingTheTreeViewFirstDropsIt)
{
  TObject::Free(tree);
  tree = nullptr;
  EXPECT_EQ(check->TreeViewWindow(), nullptr);
  // The messages have no target and the check tree now has no tree view. Two null pointers must
  // not be taken for a match.
  TMsg key{nullptr, WM_KEYUP, 32, 0};
  EXPECT_FALSE(Application->DispatchMessage(key));
  TMsg move{nullptr, WM_MOUSEMOVE, 0, MakeLParam(5, 5)};
  EXPECT_FALSE(Application->DispatchMessage(move));
}

TEST_F(CheckTreeChainTest, FreeingTheCheckTreeFirstLeavesTheTreeView)
{
  // The reverse order: the tree view must keep working and forget the component that was watching
  // it.
  TObject::Free(check);
  check = nullptr;
  EXPECT_FALSE(Space(nodes["A"]));
  EXPECT_EQ(nodes["A"]->StateIndex(), E);
  // The tree view goes later without telling the freed check tree.
  TObject::Free(tree);
  tree = nullptr;
}

// The form owns both the check tree and its tree view, so freeing the form destroys them together,
// and the component must leave the chain in the process.
TEST_F(CheckTreeChainTest, OwnedByAFormItGoesWithTheFormAndTheApplication)
{
  TForm* form = Create<TForm>(Application);
  TCheckTree* owned = Create<TCheckTree>(form);
  TTreeView* view = Create<TTreeView>(form);
  owned->SetTreeViewWindow(view);
  owned->SetActive(true);
  TObject::Free(form);
  // It left the chain: the fixture's check tree, installed before, serves on.
  Space(nodes["A"]);
  // The check tree that was freed had been installed in front of the fixture's, so this toggle
  // shows that the chain behind it is intact.
  EXPECT_EQ(nodes["A"]->StateIndex(), C);
  // A form left to the application goes at finalisation (TearDown).
  TForm* left = Create<TForm>(Application);
  Create<TCheckTree>(left)->SetTreeViewWindow(Create<TTreeView>(left));
}

// ---- on the screen -----------------------------------------------------------------

TImageData Solid(const TCustomImageList& list, uint32_t argb)
{
  // One ARGB colour repeated for every pixel; the number of pixels has to follow the list's image
  // size.
  return TImageData{std::vector<uint32_t>(size_t(list.Width() * list.Height()), argb)};
}

// Shows a real form with a tree view and drives it through simulated mouse and keyboard input. The
// form owns the images, the tree and the check tree, so freeing it releases them all.
class CheckTreeScreenTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    FormsInitialization();
    QtInitialization(true);
    form = Create<TForm>(nullptr);
    form->SetBounds(10, 10, 400, 300);
    states = Create<TImageList>(form);
    // Four images, so the state indexes 1 to 3 all lie within the list.
    for (uint32_t c : {0xFFFFFFFFu, 0xFF00A000u, 0xFF808080u, 0xFF0000FFu}) states->Add(Solid(*states, c));
    tree = Create<TTreeView>(form);
    tree->SetParent(form);
    tree->SetBounds(10, 10, 300, 240);
    tree->SetStateImages(states);
    TTreeNode* r = tree->Items()->Add(nullptr, "根");
    TTreeNode* a = tree->Items()->AddChild(r, "华东");
    for (const char* n : {"上海", "江苏", "浙江"}) tree->Items()->AddChild(a, n);
    tree->Items()->AddChild(r, "华北");
    for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNext()) {
      nodes[n->Text()] = n;
      n->SetStateIndex(E);
    }
    // Items under a collapsed parent have no visible rectangle, and the click positions below are
    // computed from those rectangles.
    tree->FullExpand();
    check = Create<TCheckTree>(form);
    check->SetTreeViewWindow(tree);
    check->SetActive(true);
    form->Show();
    // Item positions are only reliable once the window is on the screen, so the setup waits for
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(QtNativeWidget(form)));
    widget = qobject_cast<QTreeWidget*>(QtNativeWidget(tree));
    ASSERT_NE(widget, nullptr);
  }
  void TearDown() override
  {
    // A tooltip outlives the form that caused it and would still be visible to the next test.
    QToolTip::hideText();
    TObject::Free(form);
    QCoreApplication::processEvents();
    // processEvents alone does not carry out deferred deletions, so they are flushed explicitly
    // while the platform layer is still up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QtFinalization();
    FormsFinalization();
  }
  QTreeWidgetItem* ItemOf(const std::string& text) const
  {
    // The search is recursive because most of the nodes are nested. The point helpers need a name
    // that exists, since they use the result without a null check.
    auto found = widget->findItems(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
  }
  // The centre of a node's state image, and a point on its label.
  QPoint StateCentre(const std::string& text) const
  {
    // Rectangles are in viewport coordinates, which is why the tests send the mouse events to the
    // viewport. The state image starts at the item's left edge.
    QRect r = widget->visualItemRect(ItemOf(text));
    return QPoint(r.left() + states->Width() / 2, r.center().y());
  }
  QPoint OnLabel(const std::string& text) const
  {
    QRect r = widget->visualItemRect(ItemOf(text));
    // Skips the image and a gap of 2, then goes 8 pixels into the text: 26 from the left edge for
    // images 16 wide.
    return QPoint(r.left() + states->Width() + 2 + 8, r.center().y());
  }
  std::vector<int> States(std::initializer_list<const char*> names)
  {
    std::vector<int> v;
    for (const char* n : names) v.push_back(nodes[n]->StateIndex());
    return v;
  }
  TForm* form = nullptr;
  TImageList* states = nullptr;
  TTreeView* tree = nullptr;
  TCheckTree* check = nullptr;
  QTreeWidget* widget = nullptr;
  std::map<std::string, TTreeNode*> nodes;
};

TEST_F(CheckTreeScreenTest, AClickOnTheStateImageTogglesTheNodeAndItsSubtree)
{
  // Checks the geometry first, so that a wrong click position fails here and not as a missing
  // toggle.
  ASSERT_EQ(tree->GetHitTestInfoAt(StateCentre("华东").x(), StateCentre("华东").y()), THitTests{htOnStateIcon});
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, StateCentre("华东"));
  // The root is only grayed because 华北 is still empty. The next click checks that node, and the
  // root with it.
  EXPECT_EQ(States({"根", "华东", "上海", "江苏", "浙江", "华北"}), (std::vector<int>{G, C, C, C, C, E}));
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, StateCentre("华北"));
  EXPECT_EQ(States({"根", "华北"}), (std::vector<int>{C, C}));
  // Emptying one leaf grays its parent and, through it, the root.
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, StateCentre("江苏"));
  EXPECT_EQ(States({"根", "华东", "江苏"}), (std::vector<int>{G, G, E}));
  // The tree view draws the new state: the item carries it.
  EXPECT_EQ(ItemOf("江苏")->data(0, Qt::UserRole + 2).toInt(), E);
}

TEST_F(CheckTreeScreenTest, ClicksElsewhereDoNotToggle)
{
  QRect r = widget->visualItemRect(ItemOf("华东"));
  // The points are the label, just left of the item, just inside its right edge, and the empty
  // area below the nodes.
  QPoint points[] = {OnLabel("华东"), QPoint(r.left() - 4, r.center().y()), QPoint(r.right() - 3, r.center().y()),
                     QPoint(20, widget->viewport()->height() - 5)};
  for (QPoint p : points) {
    SCOPED_TRACE(p.x());
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, p);
  }
  EXPECT_EQ(States({"根", "华东", "上海", "江苏", "浙江", "华北"}), (std::vector<int>{E, E, E, E, E, E}));
  // A right-button click on the state image is no left click either.
  QTest::mouseClick(widget->viewport(), Qt::RightButton, {}, StateCentre("华东"));
  EXPECT_EQ(nodes["华东"]->StateIndex(), E);
  // Inactive, a click on the state image does nothing.
  check->SetActive(false);
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, StateCentre("华东"));
  EXPECT_EQ(nodes["华东"]->StateIndex(), E);
}

// Only the plain space bar toggles. The cases share one node and build on each other: the modified
// keys leave it empty, the two plain ones check and empty it, and the last combination leaves it
// empty.
TEST_F(CheckTreeScreenTest, TheSpaceBarTogglesTheSelectedNodeWithoutModifiers)
{
  tree->SetSelected(nodes["上海"]);
  // The tree is given the keyboard focus before keys are sent to it.
  widget->setFocus();
  struct {
    Qt::KeyboardModifiers held;
    int expected;
  } cases[] = {{Qt::ControlModifier, E}, {Qt::AltModifier, E}, {Qt::ShiftModifier, E},
               {Qt::NoModifier, C},      {Qt::NoModifier, E},  {Qt::ShiftModifier | Qt::ControlModifier, E}};
  for (const auto& c : cases) {
    QTest::keyClick(widget, Qt::Key_Space, c.held);
    EXPECT_EQ(nodes["上海"]->StateIndex(), c.expected) << int(c.held);
  }
  QTest::keyClick(widget, Qt::Key_Space);
  // The ancestors follow a key toggle just as they follow a click.
  EXPECT_EQ(States({"根", "华东", "上海"}), (std::vector<int>{G, G, C}));
}

// The node's text is shown in place of the tree's own hint, and moving to another node replaces
// it.
TEST_F(CheckTreeScreenTest, MovingOverANodeShowsItsTextAsHint)
{
  tree->SetShowHint(true);
  tree->SetHint("树");
  QTest::mouseMove(widget->viewport(), OnLabel("江苏"));
  ASSERT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), QString::fromUtf8("江苏"));
  // The text is used for display only: the tree's Hint property keeps its value.
  EXPECT_EQ(tree->Hint(), "树");
  QTest::mouseMove(widget->viewport(), OnLabel("华北"));
  EXPECT_EQ(QToolTip::text(), QString::fromUtf8("华北"));
  // Moving the mouse must not toggle the node under it.
  EXPECT_EQ(nodes["华北"]->StateIndex(), E);
}

TEST_F(CheckTreeScreenTest, WithoutNodeTextAsHintTheNodeTextIsNotShown)
{
  tree->SetShowHint(true);
  tree->SetHint("树");
  check->SetNodeTextAsHint(false);
  QTest::mouseMove(widget->viewport(), OnLabel("江苏"));
  // A tooltip with the tree's own hint may well be visible, so only one showing the node's text
  // counts as a failure.
  EXPECT_FALSE(QToolTip::isVisible() && QToolTip::text() == QString::fromUtf8("江苏"));
  EXPECT_EQ(tree->Hint(), "树");
  // Inactive, no hint either.
  check->SetNodeTextAsHint(true);
  check->SetActive(false);
  // Moves to a different node with the option back on, so being inactive is the only reason left
  // for its text not to appear.
  QTest::mouseMove(widget->viewport(), OnLabel("华北"));
  EXPECT_FALSE(QToolTip::isVisible() && QToolTip::text() == QString::fromUtf8("华北"));
}

}  // namespace
