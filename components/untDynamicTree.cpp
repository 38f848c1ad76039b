/*
 * Fills a tree view from an SQL source level by level: a node's children are the rows whose parent
 * field equals its id, read when it is expanded or, with LoadAll, at once. Activate hooks
 * OnExpanding and builds the top node; LoadChildren runs the query here or on a thread, and
 * AddRecordNode turns each row into a node. Handlers and pumped messages can clear, rebuild or
 * destroy the tree in mid-load. FEpoch changes with each clearing, CanWork tests the state and
 * FAlive reveals destruction, so they are checked after such calls.
 */
#include "components/untDynamicTree.h"

#include <algorithm>

#include "components/untQueryThread.h"
#include "platform/classes/FormLoader.h"
#include "platform/forms/Forms.h"

namespace {

constexpr TPropInfo kDynamicTreeProps[] = {
    T_PROP("TopVirNodeIdValue", &TDynamicTree::SetTopVirNodeIdValue),
    T_PROP("TopVirNodeTitle", &TDynamicTree::SetTopVirNodeTitle),
    T_EVENT("OnBeforAddNode", &TDynamicTree::OnBeforAddNode),
    T_EVENT("OnAfterAddNode", &TDynamicTree::OnAfterAddNode),
    T_OBJPROP("SqlTable", &TDynamicTree::SqlTable),
    T_PROP("FieldId", &TDynamicTree::SetFieldId),
    T_PROP("FieldPid", &TDynamicTree::SetFieldPid),
    T_PROP("FieldIsLeaf", &TDynamicTree::SetFieldIsLeaf),
    T_PROP("ValueIsLeaf", &TDynamicTree::SetValueIsLeaf),
    T_PROP("FieldCaption", &TDynamicTree::SetFieldCaption),
    T_PROP("FieldText", &TDynamicTree::SetFieldText),
    T_PROP("FieldOrderBy", &TDynamicTree::SetFieldOrderBy),
    T_PROP("AdoConn", &TDynamicTree::SetAdoConn),
    T_PROP("TreeView", &TDynamicTree::SetTreeView),
    T_PROP("Active", &TDynamicTree::SetActive),
    T_PROP("LoadAll", &TDynamicTree::SetLoadAll),
    T_PROP("AutoExpandKind", &TDynamicTree::SetAutoExpandKind),
    T_PROP("SyncDataLoad", &TDynamicTree::SetSyncDataLoad),
};

const std::string kNoPropValue = "没有指定%S属性值！";

// Doubles single quotes so that an id stays inside its SQL literal: O'Neil becomes O''Neil.
std::string QuoteBody(const std::string& s)
{
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

[[noreturn]] void MissingProperty(const char* name)
{
  std::string m = kNoPropValue;
  m.replace(m.find("%S"), 2, name);
  throw TExceptDynamicTree(m);
}

}  // namespace

constinit const TClassInfo TItemInfo::ClassInfo_{"TItemInfo", &TObject::ClassInfo_, nullptr, {}, {}, {}, nullptr};
constinit const TClassInfo TDynamicTree::ClassInfo_ = ComponentClass<TDynamicTree>("TDynamicTree", kDynamicTreeProps);

// ---- nodes ---------------------------------------------------------------------

TNodeItem::~TNodeItem()
{
  TItemInfo* info = ItemInfo();
  if (info) {
    // A placeholder takes itself out of the pending list, so that list holds no freed node. List
    // is set once the placeholder has been queued; before that there is nothing to search.
    if (info->Kind == 2 && List) {
      auto it = std::find(List->begin(), List->end(), this);
      if (it != List->end()) List->erase(it);
    }
    delete info;
    SetData(nullptr);
  }
  // Lets the component detach a background load that would deliver to this node. Tree is null when
  // AddRecordNode abandons a node early.
  if (Tree) Tree->NodeGone(this);
}

// ---- the component -----------------------------------------------------------------

TDynamicTree::TDynamicTree(TComponent* owner) : TComponent(owner) {}

TDynamicTree::~TDynamicTree() { Deactivate(); }

void TDynamicTree::BeforeDestruction()
{
  // Clears the tree before the base class does its part; the destructor's own call then finds
  // FActive false and returns.
  Deactivate();
  TComponent::BeforeDestruction();
}

void TDynamicTree::SetTopVirNodeTitle(const std::string& v)
{
  if (v == FTopVirNodeTitle) return;
  // Remembered because Deactivate resets it. The title enters the tree in LoadRoot, so a new one
  // needs a rebuild.
  bool was = FActive;
  Deactivate();
  FTopVirNodeTitle = v;
  if (was) SetActive(true);
}

void TDynamicTree::SetFieldId(const std::string& v)
{
  FFieldId = v;
  // Sorting follows the id field unless told otherwise, so a different FieldOrderBy has to be set
  // after FieldId.
  FFieldOrderBy = v;
}

void TDynamicTree::SetAdoConn(TADOConnection* v)
{
  if (v == FAdoConn) return;
  // A new connection leaves the component inactive, even if it was active before; the caller
  // activates it again.
  Deactivate();
  if (FAdoConn) FAdoConn->RemoveFreeNotification(this);
  FAdoConn = v;
  if (v) v->FreeNotification(this);
}

void TDynamicTree::SetTreeView(TTreeView* v)
{
  if (v == FTreeView) return;
  bool was = FActive;
  // Must come while FTreeView is still the old view, so that this one is cleared and gets its
  // OnExpanding handler back.
  Deactivate();
  if (FTreeView) FTreeView->RemoveFreeNotification(this);
  FTreeView = v;
  if (v) {
    v->FreeNotification(this);
    if (was) SetActive(true);
  }
}

void TDynamicTree::SetActive(bool v)
{
  if (v == FActive) return;
  if (v) Activate();
  else Deactivate();
}

void TDynamicTree::SetLoadAll(bool v)
{
  if (v == FLoadAll) return;
  FLoadAll = v;
  if (!v) return;
  // Loading a parent deletes its placeholder, whose destructor shortens the list, so the loop
  // works until no node is waiting.
  while (!FPendingNodes.empty() && CanWork()) {
    auto* parent = static_cast<TNodeItem*>(FPendingNodes.front()->Parent());
    if (!parent) break;
    size_t before = FPendingNodes.size();
    LoadChildren(parent);
    // Gives up when the same parent is still in front and the list has not changed in length,
    // which would otherwise loop forever.
    if (FPendingNodes.size() == before && !FPendingNodes.empty() && FPendingNodes.front()->Parent() == parent) break;
  }
}

void TDynamicTree::SetAutoExpandKind(TAutoExpandKind v)
{
  FAutoExpandKind = v;
  if (FActive) AutoExpand();
}

void TDynamicTree::Notification(TComponent* component, TOperation operation)
{
  if (operation == opRemove) {
    // Going through the setters with null deactivates the component while both pointers can still
    // be used.
    if (component == FTreeView) SetTreeView(nullptr);
    if (component == FAdoConn) SetAdoConn(nullptr);
  }
  TComponent::Notification(component, operation);
}

void TDynamicTree::CheckProperties() const
{
  if (!FTreeView) MissingProperty("TreeView");
  if (!FAdoConn) MissingProperty("AdoConn");
  if (!FAdoConn->Connected()) throw TExceptDynamicTree("指定的AdoConnection没有打开！");
  // The lines are joined before trimming, so a list of blank lines counts as missing too.
  std::string sql;
  for (int i = 0; i < FSqlTable.Count(); ++i) sql += FSqlTable.Strings(i);
  if (Trim(sql).empty()) MissingProperty("SqlTable");
  if (Trim(FFieldId).empty()) MissingProperty("FieldId");
  if (Trim(FFieldPid).empty()) MissingProperty("FieldPid");
  if (Trim(FFieldIsLeaf).empty()) MissingProperty("FieldIsLeaf");
  if (Trim(FFieldCaption).empty()) MissingProperty("FieldCaption");
  if (Trim(FFieldText).empty()) MissingProperty("FieldText");
}

void TDynamicTree::Activate()
{
  // Throws before anything is changed, so a failed activation leaves the view and its handler
  // untouched.
  CheckProperties();
  FSavedOnExpanding = FTreeView->OnExpanding;
  FTreeView->OnExpanding = [this](TObject* s, TTreeNode* n, bool& allow) { TreeExpanding(s, n, allow); };
  // Set before LoadRoot, because CanWork refuses to load while it is false.
  FActive = true;
  LoadRoot();
}

void TDynamicTree::Deactivate()
{
  if (!FActive) return;
  // Cleared first, so a nested call during the cleanup returns at once.
  FActive = false;
  // Running loads lose their callbacks and so cannot reach this component later. The thread
  // objects are not deleted here. Counting down keeps the remaining indexes valid while entries
  // are erased.
  for (size_t i = FThreads.size(); i-- > 0;) {
    TQueryThread* t = FThreads[i];
    FThreads.erase(FThreads.begin() + static_cast<std::ptrdiff_t>(i));
    t->Terminate();
    t->OnQueryFinished = nullptr;
    t->OnTerminate = nullptr;
  }
  if (FTreeView) {
    FTreeView->OnExpanding = FSavedOnExpanding;
    FSavedOnExpanding = nullptr;
    // Raised before the nodes go, so a load that was interrupted by this call sees that its node
    // pointers are stale.
    ++FEpoch;
    FTreeView->Items()->Clear();
  }
}

// Not a plain test: when a condition fails it deactivates, which clears the tree. After a false
// result callers must not touch nodes that were in it.
bool TDynamicTree::CanWork()
{
  bool ok = FActive && FAdoConn && FAdoConn->Connected() && FTreeView && !(Application && Application->Terminated()) &&
            !ComponentState().Contains(csDesigning) && !(Owner() && Owner()->ComponentState().Contains(csDesigning));
  if (!ok) Deactivate();
  return ok;
}

void TDynamicTree::NodeGone(TNodeItem* node)
{
  // A background load whose node is gone is detached: its rows have nowhere to go.
  for (size_t i = FThreads.size(); i-- > 0;) {
    TQueryThread* t = FThreads[i];
    if (t->Data != node) continue;
    FThreads.erase(FThreads.begin() + static_cast<std::ptrdiff_t>(i));
    t->Terminate();
    t->OnQueryFinished = nullptr;
    t->OnTerminate = nullptr;
  }
}

void TDynamicTree::LoadRoot()
{
  ++FEpoch;
  FTreeView->Items()->Clear();
  // The top node comes from no query. Its id is the parent value that the first query looks for.
  auto* node = new TNodeItem(FTreeView->Items(), this);
  bool added = false;
  uint64_t epoch = 0;
  try {
    // A handler may replace this factory to attach its own info class, and may set the node's
    // text, which then wins over the title.
    TItemInfoClass cls = &NewItemInfo<TItemInfo>;
    if (OnBeforAddNode) OnBeforAddNode(this, nullptr, node, cls);
    TItemInfo* info = cls();
    info->Kind = 0;
    info->Node = node;
    info->Id = FTopVirNodeIdValue;
    info->Pid = "★";
    info->Caption = "^_^";
    info->IsLeaf = false;
    node->SetData(info);
    std::string text = Trim(node->Text()).empty() ? FTopVirNodeTitle : node->Text();
    if (!CanWork()) {
      // Until AddNode the node belongs to this method and is deleted by hand; afterwards the tree
      // owns it.
      delete node;
      return;
    }
    FTreeView->Items()->AddNode(node, nullptr, text, info);
    added = true;
    epoch = FEpoch;
    if (OnAfterAddNode) OnAfterAddNode(this, nullptr, node, info);
    if (epoch != FEpoch) return;
    LoadChildren(node);
    if (epoch != FEpoch) return;
    AutoExpand();
  } catch (...) {
    // Errors end here, those of the first query included: a node not yet added is freed, an added
    // one is removed if the tree has not been rebuilt since.
    if (!added) delete node;
    else if (epoch == FEpoch && FTreeView) node->Delete();
  }
}

void TDynamicTree::LoadChildren(TNodeItem* node)
{
  if (!CanWork() || !node || !node->ItemInfo()) return;
  uint64_t epoch = FEpoch;
  // Also deletes the placeholder, which leaves the pending list through its destructor.
  node->DeleteChildren();
  auto* q = Create<TADOQuery>(nullptr);
  try {
    q->SetConnection(FAdoConn);
    std::string source;
    for (int i = 0; i < FSqlTable.Count(); ++i) source += (i ? "\n" : "") + FSqlTable.Strings(i);
    // For the source "select * from dept", parent field pid, id 01 and order field id this gives:
    // select a.* from (select * from dept) a where a.pid='01' Order by a.id. With a parent field
    // named Piid there is no filter and the source is read whole.
    std::string sql = "select a.* from (" + Trim(source);
    if (FFieldPid != "Piid") sql += ") a where a." + Trim(FFieldPid) + "='" + QuoteBody(node->ItemInfo()->Id) + "'";
    else sql += ") a ";
    if (!Trim(FFieldOrderBy).empty()) sql += " Order by a." + Trim(FFieldOrderBy);
    q->SQL()->SetText(sql);
  } catch (...) {
    TObject::Free(q);
    throw;
  }
  // Set before the first row arrives, because AutoExpand may expand this node during the load and
  // TreeExpanding would query it again.
  node->ChildrenLoaded = true;
  if (FSyncDataLoad) {
    try {
      q->Open();
      std::weak_ptr<int> alive = FAlive;
      // The life test stands first since the later ones read members of this object.
      while (!alive.expired() && !q->Eof() && CanWork() && epoch == FEpoch) {
        AddRecordNode(node, q, nullptr);
        if (epoch != FEpoch) break;
        q->Next();
      }
    } catch (...) {
      TObject::Free(q);
      throw;
    }
    TObject::Free(q);
    return;
  }
  // From here the query belongs to the thread's path and is freed in QueryFinished. Callbacks and
  // Data are in place before Resume, so the thread cannot finish without them.
  auto* t = new TQueryThread(true, q);
  FThreads.push_back(t);
  t->OnTerminate = [this](TObject* s) { ThreadTerminated(s); };
  t->OnQueryFinished = [this](TQueryThread* s, TADOQuery* query) { QueryFinished(s, query); };
  t->Data = node;
  if (!CanWork()) t->Terminate();
  t->Resume();
}

void TDynamicTree::QueryFinished(TQueryThread* sender, TADOQuery* query)
{
  // Closes and frees the query on each way out, including the early returns and exceptions below.
  std::unique_ptr<TADOQuery, void (*)(TADOQuery*)> release(query, [](TADOQuery* q) {
    if (q) q->Close();
    TObject::Free(q);
  });
  if (sender->IsTerminated() || !CanWork()) return;
  std::weak_ptr<int> alive = FAlive;
  // This pointer holds as long as the thread is not terminated: when the node dies, NodeGone
  // terminates the load. Hence the repeated tests in the loop.
  auto* node = static_cast<TNodeItem*>(sender->Data);
  query->First();
  while (!query->Eof() && !sender->IsTerminated()) {
    if (!CanWork()) return;
    AddRecordNode(node, query, sender);
    if (!CanWork()) return;
    // Keeps the program responsive between rows, at the price that any handler may run here.
    Application->ProcessMessages();
    // The tree may be gone, deactivated or rebuilt after the pause.
    if (alive.expired() || sender->IsTerminated() || !CanWork()) return;
    query->Next();
  }
}

void TDynamicTree::ThreadTerminated(TObject* sender)
{
  // When work has stopped, Deactivate has already emptied the thread list.
  if (!CanWork()) return;
  auto it = std::find(FThreads.begin(), FThreads.end(), sender);
  if (it != FThreads.end()) FThreads.erase(it);
}

void TDynamicTree::AddRecordNode(TNodeItem* parent, TADOQuery* row, TQueryThread* thread)
{
  if (!CanWork() || (thread && thread->IsTerminated())) return;
  auto* node = new TNodeItem(FTreeView->Items(), this);
  TItemInfo* info = nullptr;
  TItemInfoClass cls = &NewItemInfo<TItemInfo>;
  try {
    if (OnBeforAddNode) OnBeforAddNode(this, row, node, cls);
    info = cls();
  } catch (...) {
    // The node is not in the tree yet, so NodeGone has nothing to detach; cutting the link keeps
    // the destructor away from the component.
    node->Tree = nullptr;
    delete node;
    throw;
  }
  if (!parent->ItemInfo()) {
    node->Tree = nullptr;
    delete node;
    delete info;
    if (CanWork() && !(thread && thread->IsTerminated())) throw TExceptDynamicTree("节点信息丢失！");
    return;
  }
  bool added = false;
  uint64_t epoch = FEpoch;
  try {
    info->Kind = 1;
    info->Node = node;
    info->Id = row->FieldByName(FFieldId)->AsString();
    info->Pid = row->FieldByName(FFieldPid)->AsString();
    info->Caption = row->FieldByName(FFieldCaption)->AsString();
    // Compared as text: with "1" as the leaf value, a row is a leaf when its field reads exactly
    // "1".
    info->IsLeaf = row->FieldByName(FFieldIsLeaf)->AsString() == FValueIsLeaf;
    node->SetData(info);
    // Text set by the handler comes first, then the text field, and without one the caption and
    // id, as in Office(0101).
    std::string text = node->Text();
    if (Trim(text).empty())
      text = !FFieldText.empty() ? row->FieldByName(FFieldText)->AsString() : info->Caption + "(" + info->Id + ")";
    if (!CanWork()) {
      delete node;
      return;
    }
    FTreeView->Items()->AddNode(node, parent, text, info);
    added = true;
    // TreeExpanding leaves this mark because a background load has nothing to show until its first
    // row. It is cleared before Expand so that later rows do not expand the parent again.
    if (parent->ExpandAfterLoad) {
      parent->ExpandAfterLoad = false;
      parent->Expand(false);
      if (epoch != FEpoch) return;
    }
    if (OnAfterAddNode) OnAfterAddNode(this, row, node, info);
    if (epoch != FEpoch || !CanWork()) return;
    if (info->IsLeaf) {
      node->ChildrenLoaded = true;
    } else if (FLoadAll) {
      // Loads depth first: the node's descendants are requested before the next row of this level
      // is handled.
      LoadChildren(node);
      if (epoch != FEpoch) return;
    } else {
      // A non-leaf that is not loaded yet gets one dummy child, so the view offers to expand it.
      // The pending list lets SetLoadAll find it later.
      auto* holder = new TNodeItem(FTreeView->Items(), this);
      TItemInfo* hinfo = nullptr;
      try {
        hinfo = cls();
        hinfo->Kind = 2;
        hinfo->Node = holder;
        holder->SetData(hinfo);
        holder->ChildrenLoaded = true;  // a placeholder is never queried
      } catch (...) {
        delete holder;
        throw;
      }
      if (!CanWork()) {
        delete holder;
        return;
      }
      FTreeView->Items()->AddNode(holder, node, "【】", hinfo);
      // Set together with the queueing, so a placeholder deleted earlier does not search the list.
      holder->List = &FPendingNodes;
      FPendingNodes.push_back(holder);
    }
    AutoExpand();
  } catch (...) {
    if (!added) {
      // Once attached, the info is freed by the node's destructor; freeing it here as well would
      // delete it twice.
      if (!node->Data()) delete info;
      delete node;
    } else if (epoch == FEpoch && FTreeView) {
      // A failure after adding, also in a nested load, removes this node with its subtree. The
      // error goes no further, so the remaining rows are still read.
      node->Delete();
    }
  }
}

TTreeNode* TDynamicTree::FirstLeaf() const
{
  // Follows first children to the bottom; the result may be a placeholder.
  TTreeNode* n = FTreeView ? FTreeView->Items()->GetFirstNode() : nullptr;
  while (n && n->GetFirstChild()) n = n->GetFirstChild();
  return n;
}

void TDynamicTree::SelectTarget(TTreeNode* target)
{
  // Selecting shows the node: its ancestors open, top first.
  std::vector<TTreeNode*> chain;
  // Collected from the nearest ancestor upwards, so the loop below runs backwards to open the top
  // first.
  for (TTreeNode* p = target->Parent(); p; p = p->Parent()) chain.push_back(p);
  uint64_t epoch = FEpoch;
  for (size_t i = chain.size(); i-- > 0;) {
    chain[i]->Expand(false);
    if (epoch != FEpoch) return;
  }
  FTreeView->SetSelected(target);
  // Marks the target as done, so that later calls do not pull the selection back to it.
  if (auto* item = dynamic_cast<TNodeItem*>(target)) item->AutoExpanded = true;
}

void TDynamicTree::AutoExpand()
{
  // This runs after each added row, so the cases below return early once their target has been
  // handled.
  if (!FTreeView || !FActive) return;
  uint64_t epoch = FEpoch;
  switch (FAutoExpandKind) {
    case aekNone: return;
    case aekTitleNode: {
      TTreeNode* first = FTreeView->Items()->GetFirstNode();
      if (!first) return;
      auto* item = dynamic_cast<TNodeItem*>(first);
      if ((item && item->AutoExpanded) || (first->Expanded() && FTreeView->Selected() == first)) return;
      FTreeView->SetSelected(first);
      first->Expand(false);
      if (epoch != FEpoch) return;
      if (item) item->AutoExpanded = true;
      return;
    }
    case aekFirstLeaf: {
      TTreeNode* leaf = FirstLeaf();
      if (!leaf) return;
      auto* item = dynamic_cast<TNodeItem*>(leaf);
      if ((item && item->AutoExpanded) || FTreeView->Selected() == leaf) return;
      TTreeNode* target = leaf;
      TTreeNode* current = leaf;
      // Each pass opens the parent, takes its first child afresh and steps down to that child's
      // first child. For Title, A and a placeholder: opening A replaces the placeholder with A's
      // rows, and the walk goes on from the first of them until a node has no children.
      for (;;) {
        TTreeNode* parent = current->Parent();
        if (!parent) break;
        parent->Expand(false);  // may load it, which deletes a placeholder CURRENT
        if (epoch != FEpoch) return;
        TTreeNode* child = parent->GetFirstChild();
        // With background loading the rows are not there yet; AutoExpand runs again when they are
        // added.
        if (!child) return;
        target = child;
        child->Expand(false);
        if (epoch != FEpoch) return;
        current = child->GetFirstChild();
        if (!current) break;
      }
      // A node that was removed while the walk loaded is not selected.
      if (auto* t = dynamic_cast<TNodeItem*>(target); t && t->ItemInfo() && t->ItemInfo()->Kind == 2) return;
      SelectTarget(target);
      return;
    }
  }
}

void TDynamicTree::TreeExpanding(TObject* sender, TTreeNode* node, bool& allowExpansion)
{
  // The handler found at activation is asked first, and its refusal prevents the load.
  if (FSavedOnExpanding) FSavedOnExpanding(sender, node, allowExpansion);
  auto* item = dynamic_cast<TNodeItem*>(node);
  if (!allowExpansion || !item || !item->ItemInfo() || item->ChildrenLoaded) return;
  uint64_t epoch = FEpoch;
  std::weak_ptr<int> alive = FAlive;
  // Set before loading, since a synchronous load adds its first row inside LoadChildren.
  item->ExpandAfterLoad = true;
  try {
    LoadChildren(item);
  } catch (...) {
    if (!alive.expired() && epoch != FEpoch) allowExpansion = false;
    throw;
  }
  // The node itself is gone when the tree was cleared meanwhile.
  if (alive.expired() || epoch != FEpoch) allowExpansion = false;
}

void componentsInitialization() { RegisterClasses({ClassOf<TDynamicTree>()}); }
