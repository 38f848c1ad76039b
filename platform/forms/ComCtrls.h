// Tool bars, cool bars, progress bars and tree views.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/forms/Controls.h"
#include "platform/forms/ImgList.h"

class TCustomImageList;

enum TEdgeStyle { esNone, esRaised, esLowered };
// Written out by hand, with nothing tying it to the enum: a value added to TEdgeStyle needs its
// own entry here. The same holds for the TToolButtonStyle table below.
template <>
struct TEnumInfo<TEdgeStyle> {
  static constexpr TEnumName<TEdgeStyle> Names[] = {
      {"esNone", esNone}, {"esRaised", esRaised}, {"esLowered", esLowered}};
  static constexpr bool AcceptsInteger = false;
};

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };
template <>
struct TEnumInfo<TToolButtonStyle> {
  static constexpr TEnumName<TToolButtonStyle> Names[] = {{"tbsButton", tbsButton},
                                                          {"tbsCheck", tbsCheck},
                                                          {"tbsDropDown", tbsDropDown},
                                                          {"tbsSeparator", tbsSeparator},
                                                          {"tbsDivider", tbsDivider}};
  static constexpr bool AcceptsInteger = false;
};

class TToolBar;

// The setters for image and style store the value and then call Changed, which reaches a widget
// only when one exists and the form is not loading. Values set earlier just stay in the fields,
// where the widget can read them later.
class TToolButton : public TGraphicControl {
  T_CLASS(TToolButton, TGraphicControl)
public:
  explicit TToolButton(TComponent* owner);
  int32_t ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t v)
  {
    FImageIndex = v;
    Changed(TChange::Images);
  }
  TToolButtonStyle Style() const { return FStyle; }
  void SetStyle(TToolButtonStyle v)
  {
    FStyle = v;
    Changed(TChange::Style);
  }
  // Both separator styles count, so code that must skip gaps between buttons should ask this and
  // not compare Style with tbsSeparator alone.
  bool IsSeparator() const { return FStyle == tbsSeparator || FStyle == tbsDivider; }
  bool Wrap() const { return FWrap; }
  void SetWrap(bool v) { FWrap = v; }
  // A click on a disabled or separator button does nothing.
  void Click() override;

private:
  // -1 is no valid list position, so a new button names no image.
  int32_t FImageIndex = -1;
  TToolButtonStyle FStyle = tbsButton;
  bool FWrap = false;
};

class TToolBar : public TWinControl {
  T_CLASS(TToolBar, TWinControl)
public:
  explicit TToolBar(TComponent* owner);
  int ButtonHeight() const { return FButtonHeight; }
  // The value is stored as given, with no lower limit, and a widget is told afterwards so that it
  // reads the new height.
  void SetButtonHeight(int32_t v)
  {
    FButtonHeight = v;
    Changed(TChange::Style);
  }
  int ButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(int32_t v)
  {
    FButtonWidth = v;
    Changed(TChange::Style);
  }
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* v);
  bool ShowCaptions() const { return FShowCaptions; }
  void SetShowCaptions(bool v)
  {
    FShowCaptions = v;
    Changed(TChange::Style);
  }
  bool Flat() const { return FFlat; }
  // Only stores the flag, as do the docking, edge and wrap setters below. None of them calls
  // Changed, unlike the size and caption setters.
  void SetFlat(bool v) { FFlat = v; }
  void SetDockSite(bool v) { FDockSite = v; }
  void SetEdgeInner(TEdgeStyle v) { FEdgeInner = v; }
  void SetEdgeOuter(TEdgeStyle v) { FEdgeOuter = v; }
  void SetWrapable(bool v) { FWrapable = v; }
  // The buttons and other controls, from the left.
  std::vector<TControl*> Buttons() const;
  void Notification(TComponent* component, TOperation operation) override;

private:
  int FButtonHeight = 22, FButtonWidth = 23;
  // A plain pointer: the class declares no destructor of its own, so the list is not deleted along
  // with the bar.
  TCustomImageList* FImages = nullptr;
  bool FShowCaptions = false, FFlat = false, FDockSite = false, FWrapable = true;
  TEdgeStyle FEdgeInner = esRaised, FEdgeOuter = esLowered;
};

class TCoolBar;

// One band of a cool bar, kept as a collection item and not as a control. The control it carries
// is a separate object, reached through FControl, which is null until SetControl gives it one. The
// inline setters only fill fields and tell neither the bar nor a widget.
class TCoolBand : public TCollectionItem {
  T_CLASS(TCoolBand, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
  TWinControl* Control() const { return FControl; }
  void SetControl(TWinControl* v);
  int32_t ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t v) { FImageIndex = v; }
  int MinHeight() const { return FMinHeight; }
  void SetMinHeight(int32_t v) { FMinHeight = v; }
  int Width() const { return FWidth; }
  void SetWidth(int32_t v) { FWidth = v; }
  const std::string& Text() const { return FText; }
  void SetText(const std::string& v) { FText = v; }
  bool Break() const { return FBreak; }
  void SetBreak(bool v) { FBreak = v; }

private:
  friend class TCoolBar;
  TCoolBar* CoolBar() const;
  TWinControl* FControl = nullptr;
  int32_t FImageIndex = -1;
  int FMinHeight = 25, FWidth = 0;
  std::string FText;
  bool FBreak = true;
};

class TCoolBands : public TCollection {
  T_CLASS(TCoolBands, TCollection)
public:
  // The bar owns this collection through its FBands, so the link back to the bar is a plain
  // pointer that must not be used to delete it.
  explicit TCoolBands(TCoolBar* bar) : FCoolBar(bar) {}
  TCoolBar* CoolBar() const { return FCoolBar; }
  // The cast is unchecked. It is valid because NewItem makes TCoolBand objects, so no item of
  // another class may be put in this collection.
  TCoolBand* Band(int i) const { return static_cast<TCoolBand*>(Item(i)); }

protected:
  TCollectionItem* NewItem() override { return new TCoolBand(this); }

private:
  TCoolBar* FCoolBar;
};

class TCoolBar : public TWinControl {
  T_CLASS(TCoolBar, TWinControl)
public:
  explicit TCoolBar(TComponent* owner);
  ~TCoolBar() override;
  TCoolBands* Bands() { return FBands.get(); }
  void Notification(TComponent* component, TOperation operation) override;
  // With AutoSize the bar is as tall as its bands' controls need.
  void ControlResized(TControl* control) override;

private:
  // Destroyed before the TWinControl destructor detaches the remaining children, so nothing that
  // runs in that base destructor may rely on the bands.
  std::unique_ptr<TCoolBands> FBands;
};

class TProgressBar : public TWinControl {
  T_CLASS(TProgressBar, TWinControl)
public:
  explicit TProgressBar(TComponent* owner);
  int Min() const { return FMin; }
  // The order matters here and in SetMax: the limit is stored first so that Clamp works with the
  // new range, and Changed comes last so that the widget reads a position already settled.
  void SetMin(int32_t v)
  {
    FMin = v;
    Clamp();
    Changed(TChange::Range);
  }
  int Max() const { return FMax; }
  void SetMax(int32_t v)
  {
    FMax = v;
    Clamp();
    Changed(TChange::Range);
  }
  int Position() const { return FPosition; }
  // Kept within Min..Max.
  void SetPosition(int32_t v);
  int Step() const { return FStep; }
  void SetStep(int32_t v) { FStep = v; }
  // Goes through SetPosition and so keeps to the limits: with Max 100, Position 95 and Step 10 it
  // asks for 105 and ends at 100. A negative Step moves backwards.
  void StepIt() { SetPosition(FPosition + FStep); }
  void SetSmooth(bool v) { FSmooth = v; }

private:
  void Clamp();
  int FMin = 0, FMax = 100, FPosition = 0, FStep = 10;
  bool FSmooth = false;
};

class TTreeView;
class TTreeNodes;

// A node is linked three ways: to the collection it belongs to, to its parent (null for a root)
// and to its direct children. Copying is forbidden because a copy would share the child pointers
// and yet stand in no sibling list.
class TTreeNode {
public:
  // Only records the links. The node does not appear in its parent's children or among the roots
  // until it is added through TTreeNodes.
  TTreeNode(TTreeNodes* owner, TTreeNode* parent) : FOwner(owner), FParent(parent) {}
  // Virtual: components keep their own node classes in the tree.
  virtual ~TTreeNode();
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;

  const std::string& Text() const { return FText; }
  void SetText(const std::string& v);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int v);
  int SelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(int v) { FSelectedIndex = v; }
  int StateIndex() const { return FStateIndex; }
  void SetStateIndex(int v);
  void* Data() const { return FData; }
  // The pointer is untyped, so a reader must cast it back to exactly the type that was stored.
  void SetData(void* v) { FData = v; }
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool v);
  void Expand(bool recurse);
  void Collapse(bool recurse);
  // Shows an expand button even without children (filled on demand).
  bool HasChildren() const { return FHasChildren || !FChildren.empty(); }
  // Clearing the flag does not hide real children: HasChildren stays true as long as FChildren has
  // an entry.
  void SetHasChildren(bool v);

  TTreeNode* Parent() const { return FParent; }
  // Direct children only, unlike TTreeNodes::Count, which takes in every level.
  int Count() const { return static_cast<int>(FChildren.size()); }
  TTreeNode* Item(int index) const;
  int Index() const;
  int Level() const;
  TTreeNode* GetFirstChild() const { return FChildren.empty() ? nullptr : FChildren.front(); }
  TTreeNode* GetNextSibling() const;
  TTreeNode* GetPrevSibling() const;
  // The next node in depth-first order, or null.
  TTreeNode* GetNext() const;
  void DeleteChildren();
  // Deletes this node (and its children) from the tree.
  void Delete();
  TTreeNodes* Owner() const { return FOwner; }

private:
  friend class TTreeNodes;
  TTreeNodes* FOwner;
  TTreeNode* FParent;
  // Direct children in sibling order, the first one at the front.
  std::vector<TTreeNode*> FChildren;
  std::string FText;
  int FImageIndex = -1, FSelectedIndex = -1, FStateIndex = -1;
  void* FData = nullptr;
  bool FExpanded = false, FHasChildren = false;
};

// Holds the root nodes itself, while deeper nodes sit in their parents' FChildren. Nodes keep a
// pointer to this object, so it must stay at one address while they exist; TTreeView ensures that
// by holding it as a member.
class TTreeNodes {
public:
  explicit TTreeNodes(TTreeView* view) : FView(view) {}
  ~TTreeNodes();
  TTreeView* Owner() const { return FView; }
  // Total number of nodes at every level.
  int Count() const { return FCount; }
  TTreeNode* GetFirstNode() const { return FRoots.empty() ? nullptr : FRoots.front(); }
  int RootCount() const { return static_cast<int>(FRoots.size()); }
  TTreeNode* Root(int index) const;
  // A node after the last sibling of SIBLING (a root when SIBLING is null).
  TTreeNode* Add(TTreeNode* sibling, const std::string& text);
  TTreeNode* AddObject(TTreeNode* sibling, const std::string& text, void* data);
  TTreeNode* AddChild(TTreeNode* parent, const std::string& text);
  TTreeNode* AddChildObject(TTreeNode* parent, const std::string& text, void* data);
  // Adds NODE, made for these nodes and not yet in the tree, as the last
  // child of PARENT (a root when null); the tree owns it from now on.
  TTreeNode* AddNode(TTreeNode* node, TTreeNode* parent, const std::string& text, void* data);
  void Delete(TTreeNode* node);
  void Clear();
  // A counter and not a flag, so that updates can nest: after two calls FUpdate is 2, and each
  // call needs its own EndUpdate.
  void BeginUpdate() { ++FUpdate; }
  void EndUpdate();

private:
  friend class TTreeNode;
  // Lets code treat roots and children alike, a null parent meaning the root list. It returns the
  // list itself, so edits change the tree, and the reference is dead once that parent is deleted.
  std::vector<TTreeNode*>& SiblingsOf(TTreeNode* parent) { return parent ? parent->FChildren : FRoots; }
  void Changed();
  TTreeView* FView;
  std::vector<TTreeNode*> FRoots;
  // A stored total, not worked out on demand, so code that adds or removes nodes must keep it in
  // step, whole subtrees included.
  int FCount = 0;
  int FUpdate = 0;
};

// The parts of a tree view at a point.
enum THitTest {
  htAbove,
  htBelow,
  htNowhere,
  htOnItem,
  htOnButton,
  htOnIcon,
  htOnIndent,
  htOnLabel,
  htOnRight,
  htOnStateIcon,
  htToLeft,
  htToRight
};
using THitTests = TSet<THitTest>;

// Holds the nodes, the options and the selection, while questions about screen positions go to the
// realised widget, which alone knows the drawn geometry.
class TTreeView : public TWinControl {
  T_CLASS(TTreeView, TWinControl)
public:
  explicit TTreeView(TComponent* owner);
  ~TTreeView() override;
  TTreeNodes* Items() { return &FItems; }
  int Indent() const { return FIndent; }
  void SetIndent(int32_t v)
  {
    FIndent = v;
    Changed(TChange::Style);
  }
  bool AutoExpand() const { return FAutoExpand; }
  void SetAutoExpand(bool v) { FAutoExpand = v; }
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool v) { FMultiSelect = v; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool v) { FHideSelection = v; }
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* v);
  TCustomImageList* StateImages() const { return FStateImages; }
  void SetStateImages(TCustomImageList* v);
  TTreeNode* Selected() const { return FSelected; }
  void SetSelected(TTreeNode* node);
  void FullExpand();
  void FullCollapse();
  // What lies at client point X, Y, answered by the realised widget with the
  // geometry it draws; {htNowhere} while the tree view has no widget.
  THitTests GetHitTestInfoAt(int x, int y);
  // The node of the row at client point X, Y, or null.
  TTreeNode* GetNodeAt(int x, int y);
  void Notification(TComponent* component, TOperation operation) override;

  // Raised when a node is about to expand; set the flag false to refuse.
  std::function<void(TObject* sender, TTreeNode* node, bool& allowExpansion)> OnExpanding;
  // An unset handler is an empty std::function, and calling one throws std::bad_function_call, so
  // test it before raising the event, as TControl::Click does with OnClick.
  std::function<void(TObject* sender, TTreeNode* node)> OnChange;
  std::function<void(TObject* sender, TTreeNode* node)> OnDeletion;

private:
  friend class TTreeNodes;
  friend class TTreeNode;
  // Members are destroyed in reverse order, so the nodes go after the fields below but before the
  // event handlers declared above. Moving this member above the handlers would end their lifetime
  // before that of the nodes.
  TTreeNodes FItems;
  int FIndent = 19;
  bool FAutoExpand = false, FMultiSelect = false, FReadOnly = false, FHideSelection = true;
  TCustomImageList* FImages = nullptr;
  TCustomImageList* FStateImages = nullptr;
  // Points into FItems without owning the node; null means no selection. It must not outlast the
  // node it names.
  TTreeNode* FSelected = nullptr;
};
