// TCheckTree: turns the state images of a tree view into three-state check
// boxes (empty, checked, grayed), toggled by a click on the state image or by
// the space bar, passed down to the descendants and summed up in the
// ancestors; optionally shows a node's text as the tree view's hint.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/forms/ComCtrls.h"
#include "platform/forms/Forms.h"

class TExceptCheckTree : public Exception {
public:
  using Exception::Exception;
};

enum TCheckKind { ckEmpty, ckChecked, ckGrayed, ckNone };
enum TRelationKind { rkClkNode, rkCldNode, rkParNode };

class TCheckTree;
using TOnChangeStateIndex = std::function<void(TObject* sender, TTreeNode* node, TRelationKind relationKind,
                                               TCheckKind curCheckKind, TCheckKind willCheckKind, bool& boolToChange)>;
using TOnBeforClickTreeNode = std::function<void(TObject* sender, TTreeNode* node, bool& handled)>;

class TCheckTree : public TComponent {
  T_CLASS(TCheckTree, TComponent)
public:
  // Joins the application's message observers (keeping the one found).
  explicit TCheckTree(TComponent* owner);
  // Leaves them, so that observers joined before and after keep working.
  ~TCheckTree() override;

  bool Active() const { return FActive; }
  void SetActive(bool v) { FActive = v; }
  TTreeView* TreeViewWindow() const { return FTreeViewWindow; }
  void SetTreeViewWindow(TTreeView* v);
  int StateIdxEmpty() const { return FStateIdxEmpty; }
  void SetStateIdxEmpty(int32_t v);
  int StateIdxChecked() const { return FStateIdxChecked; }
  void SetStateIdxChecked(int32_t v);
  int StateIdxGrayed() const { return FStateIdxGrayed; }
  void SetStateIdxGrayed(int32_t v);
  bool NodeTextAsHint() const { return FNodeTextAsHint; }
  void SetNodeTextAsHint(bool v) { FNodeTextAsHint = v; }

  // Asked before any node changes its state; may refuse.
  TOnChangeStateIndex OnChangeStateIndex;
  // Asked before a click or the space bar toggles a node; may suppress it.
  TOnBeforClickTreeNode OnBeforClickTreeNode;

  // The kind a state-image index stands for; the last equal index wins.
  TCheckKind KindOf(int stateIndex) const;
  // The state-image index of a kind (-1 for ckNone).
  int IndexOf(TCheckKind kind) const;

  void Notification(TComponent* component, TOperation operation) override;

private:
  struct TLink;
  struct TObserver;
  void AppMessage(TMsg& msg, bool& handled);
  void ClickNode(TTreeNode* node);
  void ToggleNode(TTreeNode* node);
  bool ChangeState(TTreeNode* node, TRelationKind relation, int newIndex);
  void UpdateChildren(TTreeNode* node);
  void UpdateParents(TTreeNode* node);
  int ChildrenState(TTreeNode* parent) const;
  void ShowNodeHint(int x, int y);
  static int CheckIndex(const char* name, int32_t v);

  bool FActive = false;
  TTreeView* FTreeViewWindow = nullptr;
  int FStateIdxEmpty = 1, FStateIdxChecked = 2, FStateIdxGrayed = 3;
  bool FNodeTextAsHint = true;
  // Our place in the chain of observers; it holds the one installed before.
  std::shared_ptr<TLink> FLink;
};

// Registers TCheckTree with the class registry.
void checkTreeInitialization();
