/*
 * Listens to the application's messages and turns a space key or a click on a state icon into a
 * toggle of one node. The toggle runs from ClickNode through ToggleNode to ChangeState;
 * UpdateChildren then carries the new state down and UpdateParents works it out again upwards.
 * State changes pass through ChangeState, so a handler can refuse any of them, and a refusal ends
 * the spread at that node. The hook in the message chain shares a link with the component and can
 * outlive it.
 */
#include "components/untCheckTree.h"

#include <exception>

#include "platform/classes/ClassInfo.h"
#include "platform/classes/FormLoader.h"

namespace {

constexpr uintptr_t kVkSpace = 32;

constexpr TPropInfo kCheckTreeProps[] = {
    T_PROP("Active", &TCheckTree::SetActive),
    T_PROP("TreeViewWindow", &TCheckTree::SetTreeViewWindow),
    T_PROP("StateIdxEmpty", &TCheckTree::SetStateIdxEmpty),
    T_PROP("StateIdxChecked", &TCheckTree::SetStateIdxChecked),
    T_PROP("StateIdxGrayed", &TCheckTree::SetStateIdxGrayed),
    T_EVENT("OnChangeStateIndex", &TCheckTree::OnChangeStateIndex),
    T_PROP("NodeTextAsHint", &TCheckTree::SetNodeTextAsHint),
    T_EVENT("OnBeforClickTreeNode", &TCheckTree::OnBeforClickTreeNode),
};

}  // namespace

constinit const TClassInfo TCheckTree::ClassInfo_ = ComponentClass<TCheckTree>("TCheckTree", kCheckTreeProps);

// One link of the application's observer chain. It outlives the check tree
// when a later observer kept it: then it only passes messages on.
struct TCheckTree::TLink {
  TCheckTree* Owner;
  TMessageEvent Saved;
};

struct TCheckTree::TObserver {
  std::shared_ptr<TLink> Link;
  void operator()(TMsg& msg, bool& handled) const
  {
    // Held here: a handler may replace the observer that holds this functor.
    std::shared_ptr<TLink> link = Link;
    // An error is kept until the earlier observer has run, then thrown on.
    std::exception_ptr error;
    if (link->Owner) {
      try {
        link->Owner->AppMessage(msg, handled);
      } catch (...) {
        error = std::current_exception();
      }
    }
    // The observer installed before still sees the message, also after an error.
    TMessageEvent saved = link->Saved;
    if (saved) saved(msg, handled);
    if (error) std::rethrow_exception(error);
  }
};

TCheckTree::TCheckTree(TComponent* owner) : TComponent(owner), FLink(std::make_shared<TLink>(TLink{this, nullptr}))
{
  if (!Application) return;
  // The observer found here moves into the link, and the new one takes its slot. Without an
  // Application nothing is hooked and the link stays unused.
  FLink->Saved = std::move(Application->OnMessage);
  Application->OnMessage = TObserver{FLink};
}

TCheckTree::~TCheckTree()
{
  // Cleared first: a copy of the observer that stays in the chain now sees no owner and just
  // forwards.
  FLink->Owner = nullptr;
  // Still first in the chain: give the slot back. Otherwise a later observer
  // holds the link, which now passes messages straight on.
  if (Application && !Application->IsDestroying()) {
    // target returns null when the slot holds another kind of function. Comparing links tells this
    // tree's observer from that of another check tree.
    const TObserver* current = Application->OnMessage.target<TObserver>();
    if (current && current->Link == FLink) Application->OnMessage = FLink->Saved;
  }
  if (FTreeViewWindow) FTreeViewWindow->RemoveFreeNotification(this);
}

void TCheckTree::SetTreeViewWindow(TTreeView* v)
{
  if (v == FTreeViewWindow) return;
  if (FTreeViewWindow) FTreeViewWindow->RemoveFreeNotification(this);
  FTreeViewWindow = v;
  // Asks to be told when the view is freed; Notification then drops the pointer before a later
  // message could use it.
  if (v) v->FreeNotification(this);
}

void TCheckTree::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FTreeViewWindow) FTreeViewWindow = nullptr;
}

// Throws before the setter assigns, so a refused value leaves the old index in place.
int TCheckTree::CheckIndex(const char* name, int32_t v)
{
  if (v <= 0) throw TExceptCheckTree(Format("%s属性的值必须大于0", {name}));
  return v;
}

void TCheckTree::SetStateIdxEmpty(int32_t v) { FStateIdxEmpty = CheckIndex("StateIdxEmpty", v); }
void TCheckTree::SetStateIdxChecked(int32_t v) { FStateIdxChecked = CheckIndex("StateIdxChecked", v); }
void TCheckTree::SetStateIdxGrayed(int32_t v) { FStateIdxGrayed = CheckIndex("StateIdxGrayed", v); }

TCheckKind TCheckTree::KindOf(int stateIndex) const
{
  // With the default indexes 1, 2 and 3, a node at 2 is checked and one at 0 is ckNone, which
  // means that it has no check box and takes no part.
  TCheckKind kind = ckNone;
  if (stateIndex == FStateIdxEmpty) kind = ckEmpty;
  if (stateIndex == FStateIdxChecked) kind = ckChecked;
  if (stateIndex == FStateIdxGrayed) kind = ckGrayed;
  return kind;
}

int TCheckTree::IndexOf(TCheckKind kind) const
{
  switch (kind) {
    case ckEmpty: return FStateIdxEmpty;
    case ckChecked: return FStateIdxChecked;
    case ckGrayed: return FStateIdxGrayed;
    default: return -1;
  }
}

void TCheckTree::AppMessage(TMsg& msg, bool& handled)
{
  (void)handled;  // never consumes a message
  if (!FActive || !FTreeViewWindow) return;
  // Only messages for the tree view itself; its child controls are left alone.
  if (msg.Control != FTreeViewWindow) return;
  std::shared_ptr<TLink> link = FLink;  // notices a handler freeing this check tree
  switch (msg.Message) {
    case WM_KEYUP: {
      if (msg.WParam != kVkSpace) break;
      // The space bar counts only without Ctrl, Alt or Shift.
      TShiftState keys = Application ? Application->KeyboardState() : TShiftState{};
      if (keys.Contains(ssCtrl) || keys.Contains(ssAlt) || keys.Contains(ssShift)) break;
      ClickNode(FTreeViewWindow->Selected());
      break;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
      // The position is packed in two 16-bit halves, x low and y high: 0x00200010 gives x 16 and y
      // 32.
      int x = int(uint16_t(msg.LParam & 0xFFFF));
      int y = int(uint16_t((msg.LParam >> 16) & 0xFFFF));
      if (msg.Message == WM_LBUTTONDOWN) {
        TTreeNode* node = FTreeViewWindow->GetNodeAt(x, y);
        if (node && FTreeViewWindow->GetHitTestInfoAt(x, y).Contains(htOnStateIcon)) ClickNode(node);
        // Handlers ran inside ClickNode and may have freed this object or dropped the view, so
        // both are tested before the hint. The local link makes the first test possible without
        // touching members.
        if (!link->Owner || !FTreeViewWindow) return;
      }
      ShowNodeHint(x, y);
      break;
    }
    default: break;
  }
}

void TCheckTree::ShowNodeHint(int x, int y)
{
  TTreeView* view = FTreeViewWindow;
  TTreeNode* node = view->GetNodeAt(x, y);
  std::string ownHint = view->Hint();
  if (FNodeTextAsHint && node) {
    // The node's text stands in as the view's hint just for the ActivateHint call; ownHint is put
    // back below.
    view->SetHint(node->Text());
    // The platform takes the text when asked; the tree keeps its own hint.
    if (Application) Application->ActivateHint(view, x, y);
  }
  view->SetHint(ownHint);
}

void TCheckTree::ClickNode(TTreeNode* node)
{
  bool handled = false;
  // The handler is asked before the null test in ToggleNode, so it can receive a null node.
  if (OnBeforClickTreeNode) OnBeforClickTreeNode(this, node, handled);
  if (!handled) ToggleNode(node);
}

void TCheckTree::ToggleNode(TTreeNode* node)
{
  if (!node) return;
  // Empty and grayed both become checked; checked becomes empty. A node without a check box is
  // turned away by ChangeState.
  TCheckKind next = KindOf(node->StateIndex()) == ckChecked ? ckEmpty : ckChecked;
  if (ChangeState(node, rkClkNode, IndexOf(next))) {
    UpdateChildren(node);
    UpdateParents(node);
  }
}

bool TCheckTree::ChangeState(TTreeNode* node, TRelationKind relation, int newIndex)
{
  TCheckKind current = KindOf(node->StateIndex());
  if (current == ckNone) return false;
  // Starts as consent, so a handler that leaves it alone accepts the change.
  bool change = true;
  if (OnChangeStateIndex) OnChangeStateIndex(this, node, relation, current, KindOf(newIndex), change);
  if (!change) return false;
  node->SetStateIndex(newIndex);
  return true;
}

void TCheckTree::UpdateChildren(TTreeNode* node)
{
  int index = node->StateIndex();
  // Grayed describes a mixture and is not passed down. A child that refuses, or has no check box,
  // keeps its whole subtree as it was.
  if (index != FStateIdxEmpty && index != FStateIdxChecked) return;
  for (TTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
    if (ChangeState(child, rkCldNode, index)) UpdateChildren(child);
}

void TCheckTree::UpdateParents(TTreeNode* node)
{
  TTreeNode* parent = node->Parent();
  // The climb ends at the top or at a parent that already shows the node's state.
  if (!parent || node->StateIndex() == parent->StateIndex()) return;
  int state = ChildrenState(parent);
  if (state != parent->StateIndex() && ChangeState(parent, rkParNode, state)) UpdateParents(parent);
}

// Sums up the direct children: one empty and one checked give grayed, and so does a single grayed
// one. The loop stops once that is certain. Children without a check box are ignored, and if no
// others exist the result is empty.
int TCheckTree::ChildrenState(TTreeNode* parent) const
{
  bool empty = false, checked = false, grayed = false;
  for (TTreeNode* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
    switch (KindOf(child->StateIndex())) {
      case ckEmpty: empty = true; break;
      case ckChecked: checked = true; break;
      case ckGrayed: grayed = true; break;
      default: break;
    }
    if (grayed || (empty && checked)) break;
  }
  if (grayed || (empty && checked)) return FStateIdxGrayed;
  if (empty) return FStateIdxEmpty;
  if (checked) return FStateIdxChecked;
  return FStateIdxEmpty;
}

void checkTreeInitialization() { RegisterClass(ClassOf<TCheckTree>()); }
