/*
 * Holds the state and rules behind tool bars, cool bars, progress bars and tree views, and the
 * property tables through which stored forms set them. Setters store a value and, where the
 * display depends on it, report a change. References to image lists and band controls are paired
 * with free notifications, so Notification can clear them when the target goes away. Tree nodes
 * belong to a node collection, which does the adding and deleting, keeps the count and passes
 * changes to its view unless an update is open.
 */
#include "platform/forms/ComCtrls.h"

#include <algorithm>

#include "platform/classes/ClassInfo.h"

namespace {

constexpr TPropInfo kToolButtonProps[] = {
    T_PROP("ImageIndex", &TToolButton::SetImageIndex),
    T_PROP("Style", &TToolButton::SetStyle),
    T_PROP("Wrap", &TToolButton::SetWrap),
};

constexpr TPropInfo kToolBarProps[] = {
    T_PROP("ButtonHeight", &TToolBar::SetButtonHeight),
    T_PROP("ButtonWidth", &TToolBar::SetButtonWidth),
    T_PROP("Images", &TToolBar::SetImages),
    T_PROP("ShowCaptions", &TToolBar::SetShowCaptions),
    T_PROP("Flat", &TToolBar::SetFlat),
    T_PROP("DockSite", &TToolBar::SetDockSite),
    T_PROP("EdgeInner", &TToolBar::SetEdgeInner),
    T_PROP("EdgeOuter", &TToolBar::SetEdgeOuter),
    T_PROP("Wrapable", &TToolBar::SetWrapable),
};

constexpr TPropInfo kCoolBandProps[] = {
    T_PROP("Control", &TCoolBand::SetControl),     T_PROP("ImageIndex", &TCoolBand::SetImageIndex),
    T_PROP("MinHeight", &TCoolBand::SetMinHeight), T_PROP("Width", &TCoolBand::SetWidth),
    T_PROP("Text", &TCoolBand::SetText),           T_PROP("Break", &TCoolBand::SetBreak),
};

constexpr TPropInfo kCoolBarProps[] = {
    T_OBJPROP("Bands", &TCoolBar::Bands),
};

constexpr TPropInfo kProgressBarProps[] = {
    T_PROP("Min", &TProgressBar::SetMin),           T_PROP("Max", &TProgressBar::SetMax),
    T_PROP("Position", &TProgressBar::SetPosition), T_PROP("Step", &TProgressBar::SetStep),
    T_PROP("Smooth", &TProgressBar::SetSmooth),
};

constexpr TPropInfo kTreeViewProps[] = {
    T_PROP("Indent", &TTreeView::SetIndent),
    T_PROP("AutoExpand", &TTreeView::SetAutoExpand),
    T_PROP("MultiSelect", &TTreeView::SetMultiSelect),
    T_PROP("ReadOnly", &TTreeView::SetReadOnly),
    T_PROP("HideSelection", &TTreeView::SetHideSelection),
    T_PROP("Images", &TTreeView::SetImages),
    T_PROP("StateImages", &TTreeView::SetStateImages),
};

}  // namespace

constinit const TClassInfo TToolButton::ClassInfo_ = ComponentClass<TToolButton>("TToolButton", kToolButtonProps);
constinit const TClassInfo TToolBar::ClassInfo_ = ComponentClass<TToolBar>("TToolBar", kToolBarProps);
// Bands are collection items, not components, so they are described without an owner-taking
// constructor.
constinit const TClassInfo TCoolBand::ClassInfo_ = PlainClass<TCoolBand>("TCoolBand", kCoolBandProps);
constinit const TClassInfo TCoolBands::ClassInfo_ = PlainClass<TCoolBands>("TCoolBands");
constinit const TClassInfo TCoolBar::ClassInfo_ = ComponentClass<TCoolBar>("TCoolBar", kCoolBarProps);
constinit const TClassInfo TProgressBar::ClassInfo_ = ComponentClass<TProgressBar>("TProgressBar", kProgressBarProps);
constinit const TClassInfo TTreeView::ClassInfo_ = ComponentClass<TTreeView>("TTreeView", kTreeViewProps);

// ---- tool bar ------------------------------------------------------------------

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 23, 22); }

void TToolButton::Click()
{
  // Disabled buttons and separators drop the click before the inherited handling sees it.
  if (!Enabled() || IsSeparator()) return;
  TGraphicControl::Click();
}

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner)
{
  SetBounds(0, 0, 150, 29);
  SetAlign(alTop);
}

void TToolBar::SetImages(TCustomImageList* v)
{
  // The old list is released before the new one is registered, so setting the same list again
  // leaves it registered. The registration is what lets Notification clear FImages.
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = v;
  if (v) v->FreeNotification(this);
  Changed(TChange::Images);
}

std::vector<TControl*> TToolBar::Buttons() const
{
  std::vector<TControl*> v;
  for (int i = 0; i < ControlCount(); ++i) v.push_back(Controls(i));
  // Order follows the position on screen, not the order of creation. Controls with an equal Left
  // keep their child order.
  std::stable_sort(v.begin(), v.end(), [](TControl* a, TControl* b) { return a->Left() < b->Left(); });
  return v;
}

void TToolBar::Notification(TComponent* component, TOperation operation)
{
  if (operation == opRemove && component == FImages) FImages = nullptr;
  TWinControl::Notification(component, operation);
}

// ---- cool bar ------------------------------------------------------------------

TCoolBar* TCoolBand::CoolBar() const { return static_cast<TCoolBands*>(Collection())->CoolBar(); }

void TCoolBand::SetControl(TWinControl* v)
{
  // The bar registers for the notification on the band's behalf, because a band is not a component
  // and cannot receive one.
  TCoolBar* bar = CoolBar();
  if (FControl) FControl->RemoveFreeNotification(bar);
  FControl = v;
  if (v) {
    v->FreeNotification(bar);
    if (v->Parent() != bar) v->SetParent(bar);
    v->SetAlign(alNone);  // the band places its control
  }
}

TCoolBar::TCoolBar(TComponent* owner) : TWinControl(owner), FBands(new TCoolBands(this))
{
  SetBounds(0, 0, 150, 75);
  SetAlign(alTop);
}

TCoolBar::~TCoolBar() = default;

void TCoolBar::Notification(TComponent* component, TOperation operation)
{
  // The field is cleared directly: SetControl would call back into the control that is being
  // removed.
  if (operation == opRemove)
    for (int i = 0; i < FBands->Count(); ++i)
      if (FBands->Band(i)->FControl == component) FBands->Band(i)->FControl = nullptr;
  TWinControl::Notification(component, operation);
}

void TCoolBar::ControlResized(TControl*)
{
  // During loading the bands and their controls may still be incomplete, and during destruction a
  // new size has no use.
  if (!AutoSize() || IsLoading() || IsDestroying()) return;
  int bottom = 0;
  for (int i = 0; i < FBands->Count(); ++i)
    if (TWinControl* c = FBands->Band(i)->Control(); c && c->Visible())
      bottom = std::max(bottom, c->Top() + c->Height());
  // The band's frame: two pixels above and below its control.
  int wanted = bottom + 4;
  // The bar only grows here. A control at top 2 with height 25 gives bottom 27 and wanted 31, so a
  // bar of 29 becomes 31 and one of 75 stays. With no visible control bottom is 0 and the height
  // is kept.
  if (bottom > 0 && wanted > Height()) SetHeight(wanted);
}

// ---- progress bar --------------------------------------------------------------

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 150, 16); }

// std::clamp needs a lower bound no greater than the upper one. With FMin 10 and FMax 5 both
// bounds become 10, and so does the position.
void TProgressBar::Clamp() { FPosition = std::clamp(FPosition, FMin, std::max(FMin, FMax)); }

void TProgressBar::SetPosition(int32_t v)
{
  FPosition = v;
  Clamp();
  Changed(TChange::Position);
}

// ---- tree nodes ----------------------------------------------------------------

TTreeNode::~TTreeNode()
{
  // Deletes the whole subtree recursively without events or counting. TTreeNodes::Delete empties a
  // node first, so this loop then finds nothing.
  for (TTreeNode* c : FChildren) delete c;
}

void TTreeNode::SetText(const std::string& v)
{
  FText = v;
  FOwner->Changed();
}

void TTreeNode::SetImageIndex(int v)
{
  FImageIndex = v;
  FOwner->Changed();
}

void TTreeNode::SetStateIndex(int v)
{
  FStateIndex = v;
  FOwner->Changed();
}

void TTreeNode::SetExpanded(bool v)
{
  // An unchanged state returns early, so OnExpanding is not asked again for an open node. Only
  // expanding can be refused; collapsing asks nobody.
  if (v == FExpanded) return;
  if (v) {
    bool allow = true;
    TTreeView* view = FOwner->Owner();
    if (view && view->OnExpanding) view->OnExpanding(view, this, allow);
    if (!allow) return;
  }
  FExpanded = v;
  FOwner->Changed();
}

void TTreeNode::Expand(bool recurse)
{
  SetExpanded(true);
  // The size is read again on each pass because an OnExpanding handler may add nodes while the
  // loop runs. A refusal at this node does not stop its children from being expanded.
  if (recurse)
    for (size_t i = 0; i < FChildren.size(); ++i) FChildren[i]->Expand(true);
}

void TTreeNode::Collapse(bool recurse)
{
  SetExpanded(false);
  if (recurse)
    for (TTreeNode* c : FChildren) c->Collapse(true);
}

void TTreeNode::SetHasChildren(bool v)
{
  // Only the flag changes; it is independent of the nodes actually held in FChildren.
  FHasChildren = v;
  FOwner->Changed();
}

TTreeNode* TTreeNode::Item(int index) const
{
  if (index < 0 || index >= Count()) throw EListError("Tree node index out of bounds (" + IntToStr(index) + ")");
  return FChildren[static_cast<size_t>(index)];
}

int TTreeNode::Index() const
{
  // Root nodes have no parent, so their siblings are the collection's roots. The search is linear
  // in the number of siblings.
  const auto& sib = FParent ? FParent->FChildren : FOwner->FRoots;
  auto it = std::find(sib.begin(), sib.end(), this);
  return static_cast<int>(it - sib.begin());
}

int TTreeNode::Level() const
{
  // Counts the ancestors: a root is at level 0, its child at level 1.
  int l = 0;
  for (TTreeNode* p = FParent; p; p = p->FParent) ++l;
  return l;
}

TTreeNode* TTreeNode::GetNextSibling() const
{
  const auto& sib = FParent ? FParent->FChildren : FOwner->FRoots;
  size_t i = static_cast<size_t>(Index()) + 1;
  return i < sib.size() ? sib[i] : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const
{
  const auto& sib = FParent ? FParent->FChildren : FOwner->FRoots;
  int i = Index();
  return i > 0 ? sib[static_cast<size_t>(i - 1)] : nullptr;
}

TTreeNode* TTreeNode::GetNext() const
{
  // Walks in display order, ignoring whether nodes are expanded: first child, else the next
  // sibling of the nearest ancestor that has one. With root A holding B and C, followed by root D,
  // the order is A, B, C, D, then null.
  if (!FChildren.empty()) return FChildren.front();
  for (const TTreeNode* n = this; n; n = n->FParent)
    if (TTreeNode* s = n->GetNextSibling()) return s;
  return nullptr;
}

// Goes through the collection's Delete, so each descendant raises OnDeletion and lowers the count.
void TTreeNode::DeleteChildren()
{
  while (!FChildren.empty()) FOwner->Delete(FChildren.back());
}

void TTreeNode::Delete() { FOwner->Delete(this); }

TTreeNodes::~TTreeNodes()
{
  // With the view pointer cleared, nothing below can reach the view. The nodes are deleted
  // directly, without OnDeletion.
  FView = nullptr;
  for (TTreeNode* n : FRoots) delete n;
}

TTreeNode* TTreeNodes::Root(int index) const
{
  if (index < 0 || index >= RootCount()) throw EListError("Tree node index out of bounds (" + IntToStr(index) + ")");
  return FRoots[static_cast<size_t>(index)];
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const std::string& text) { return AddObject(sibling, text, nullptr); }

TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const std::string& text, void* data)
{
  // The sibling only selects the level: the node is appended after the last node there, not next
  // to the sibling. Null means the root level.
  return AddChildObject(sibling ? sibling->FParent : nullptr, text, data);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const std::string& text)
{
  return AddChildObject(parent, text, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const std::string& text, void* data)
{
  auto* n = new TTreeNode(this, parent);
  n->FText = text;
  n->FData = data;
  // The text and data are set before the node is linked and announced, so the view never sees it
  // half filled.
  SiblingsOf(parent).push_back(n);
  ++FCount;
  Changed();
  return n;
}

TTreeNode* TTreeNodes::AddNode(TTreeNode* node, TTreeNode* parent, const std::string& text, void* data)
{
  // Accepts only a node made for this collection that has no parent and no children yet.
  if (!node || node->FOwner != this || node->FParent || !node->FChildren.empty())
    throw EListError("Tree node cannot be added here");
  node->FParent = parent;
  node->FText = text;
  node->FData = data;
  SiblingsOf(parent).push_back(node);
  ++FCount;
  Changed();
  return node;
}

void TTreeNodes::Delete(TTreeNode* node)
{
  // Children go first, so OnDeletion runs for the descendants before the node itself.
  node->DeleteChildren();
  if (FView) {
    // The selection is dropped before the event, so a handler does not find the dying node
    // selected. The node is still linked then, and its text and data can be read.
    if (FView->FSelected == node) FView->FSelected = nullptr;
    if (FView->OnDeletion) FView->OnDeletion(FView, node);
  }
  auto& sib = SiblingsOf(node->FParent);
  sib.erase(std::find(sib.begin(), sib.end(), node));
  delete node;
  --FCount;
  Changed();
}

void TTreeNodes::Clear()
{
  // Holds back the notices of the single deletions; the view hears of one change at the end.
  // OnDeletion still runs for each node.
  BeginUpdate();
  while (!FRoots.empty()) Delete(FRoots.back());
  EndUpdate();
}

void TTreeNodes::EndUpdate()
{
  // Updates nest, and only the outermost end reports. A call without a matching BeginUpdate does
  // nothing.
  if (FUpdate > 0 && --FUpdate == 0) Changed();
}

void TTreeNodes::Changed()
{
  if (FUpdate == 0 && FView) FView->Changed(TChange::Items);
}

// ---- tree view -----------------------------------------------------------------

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner), FItems(this)
{
  SetBounds(0, 0, 121, 97);
  SetColor(clWindow);
  SetParentColor(false);
}

TTreeView::~TTreeView()
{
  // The handlers are dropped before the nodes are cleared, so no user code is called with a view
  // that is being destroyed. FItems is then already empty when its own destructor runs.
  OnDeletion = nullptr;
  OnChange = nullptr;
  FItems.Clear();
}

void TTreeView::SetImages(TCustomImageList* v)
{
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = v;
  if (v) v->FreeNotification(this);
  Changed(TChange::Images);
}

void TTreeView::SetStateImages(TCustomImageList* v)
{
  if (FStateImages) FStateImages->RemoveFreeNotification(this);
  FStateImages = v;
  if (v) v->FreeNotification(this);
  Changed(TChange::Images);
}

void TTreeView::SetSelected(TTreeNode* node)
{
  // Null clears the selection. OnChange runs on each call, even when the node was already
  // selected.
  FSelected = node;
  Changed(TChange::ItemIndex);
  if (OnChange) OnChange(this, node);
}

void TTreeView::FullExpand()
{
  for (TTreeNode* n = FItems.GetFirstNode(); n; n = n->GetNextSibling()) n->Expand(true);
}

THitTests TTreeView::GetHitTestInfoAt(int x, int y)
{
  TTreeNode* node = nullptr;
  uint64_t parts = 0;
  THitTests r;
  // Without a window handle there is nothing to test against, so the answer is htNowhere.
  if (!Handle() || !Handle()->TreeHitTest(x, y, node, parts)) return {htNowhere};
  // Bit i of parts stands for the hit test value i: parts 5 gives the values 0 and 2. Bits above
  // htToRight are ignored.
  for (unsigned i = 0; i <= unsigned(htToRight); ++i)
    if ((parts >> i) & 1u) r.Include(THitTest(i));
  return r.Empty() ? THitTests{htNowhere} : r;
}

TTreeNode* TTreeView::GetNodeAt(int x, int y)
{
  TTreeNode* node = nullptr;
  uint64_t parts = 0;
  // The handle fills in node; it stays null when the test reports a hit without setting one.
  if (!Handle() || !Handle()->TreeHitTest(x, y, node, parts)) return nullptr;
  return node;
}

void TTreeView::FullCollapse()
{
  for (TTreeNode* n = FItems.GetFirstNode(); n; n = n->GetNextSibling()) n->Collapse(true);
}

void TTreeView::Notification(TComponent* component, TOperation operation)
{
  if (operation == opRemove) {
    // Both fields are tested separately, since one list may serve as both.
    if (component == FImages) FImages = nullptr;
    if (component == FStateImages) FStateImages = nullptr;
  }
  TWinControl::Notification(component, operation);
}
