// TDynamicTree: fills a tree view from a self-referencing table under a
// virtual top node, level by level or all at once, on the main thread or
// through query threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ado/AdoQuery.h"
#include "platform/classes/ClassInfo.h"
#include "platform/forms/ComCtrls.h"

class TQueryThread;
class TDynamicTree;

class TExceptDynamicTree : public Exception {
public:
  using Exception::Exception;
};

enum TAutoExpandKind { aekNone, aekTitleNode, aekFirstLeaf };
template <>
struct TEnumInfo<TAutoExpandKind> {
  static constexpr TEnumName<TAutoExpandKind> Names[] = {
      {"aekNone", aekNone}, {"aekTitleNode", aekTitleNode}, {"aekFirstLeaf", aekFirstLeaf}};
  static constexpr bool AcceptsInteger = false;
};

// The data of every node the tree adds; the node owns it.
class TItemInfo : public TObject {
public:
  static const TClassInfo ClassInfo_;
  TClass ClassType() const override { return &ClassInfo_; }
  std::string Caption, Id, Pid;
  TTreeNode* Node = nullptr;
  uint8_t Kind = 0;  // 0 the virtual top node, 1 a row, 2 a placeholder
  bool IsLeaf = false;
};

// Makes empty item information of one class (TItemInfo or a derived one).
using TItemInfoClass = TItemInfo* (*)();
template <class T>
TItemInfo* NewItemInfo()
{
  return new T;
}

class TNodeItem : public TTreeNode {
public:
  TNodeItem(TTreeNodes* owner, TDynamicTree* tree) : TTreeNode(owner, nullptr), Tree(tree) {}
  ~TNodeItem() override;
  TItemInfo* ItemInfo() const { return static_cast<TItemInfo*>(Data()); }
  std::vector<TNodeItem*>* List = nullptr;
  bool ExpandAfterLoad = false;
  bool ChildrenLoaded = false;
  bool AutoExpanded = false;
  TDynamicTree* Tree;
};

// FIELDS: the current row (null for the virtual top node).
using TOnBeforAddNode =
    std::function<void(TObject* sender, TADOQuery* fields, TTreeNode* node, TItemInfoClass& itemInfoClass)>;
using TOnAfterAddNode = std::function<void(TObject* sender, TADOQuery* fields, TTreeNode* node, TItemInfo* itemInfo)>;

class TDynamicTree : public TComponent {
  T_CLASS(TDynamicTree, TComponent)
public:
  explicit TDynamicTree(TComponent* owner);
  ~TDynamicTree() override;
  void BeforeDestruction() override;

  const std::string& TopVirNodeIdValue() const { return FTopVirNodeIdValue; }
  void SetTopVirNodeIdValue(const std::string& v) { FTopVirNodeIdValue = v; }
  const std::string& TopVirNodeTitle() const { return FTopVirNodeTitle; }
  void SetTopVirNodeTitle(const std::string& v);
  TOnBeforAddNode OnBeforAddNode;
  TOnAfterAddNode OnAfterAddNode;
  TStrings* SqlTable() { return &FSqlTable; }
  void SetSqlTable(const TStrings* v) { FSqlTable.Assign(v); }
  const std::string& FieldId() const { return FFieldId; }
  void SetFieldId(const std::string& v);
  const std::string& FieldPid() const { return FFieldPid; }
  void SetFieldPid(const std::string& v) { FFieldPid = v; }
  const std::string& FieldIsLeaf() const { return FFieldIsLeaf; }
  void SetFieldIsLeaf(const std::string& v) { FFieldIsLeaf = v; }
  const std::string& ValueIsLeaf() const { return FValueIsLeaf; }
  void SetValueIsLeaf(const std::string& v) { FValueIsLeaf = v; }
  const std::string& FieldCaption() const { return FFieldCaption; }
  void SetFieldCaption(const std::string& v) { FFieldCaption = v; }
  const std::string& FieldText() const { return FFieldText; }
  void SetFieldText(const std::string& v) { FFieldText = v; }
  const std::string& FieldOrderBy() const { return FFieldOrderBy; }
  void SetFieldOrderBy(const std::string& v) { FFieldOrderBy = v; }
  TADOConnection* AdoConn() const { return FAdoConn; }
  void SetAdoConn(TADOConnection* v);
  TTreeView* TreeView() const { return FTreeView; }
  void SetTreeView(TTreeView* v);
  bool Active() const { return FActive; }
  void SetActive(bool v);
  bool LoadAll() const { return FLoadAll; }
  void SetLoadAll(bool v);
  TAutoExpandKind AutoExpandKind() const { return FAutoExpandKind; }
  void SetAutoExpandKind(TAutoExpandKind v);
  bool SyncDataLoad() const { return FSyncDataLoad; }
  void SetSyncDataLoad(bool v) { FSyncDataLoad = v; }

  // Placeholders still waiting for their parent's children; running threads.
  int PendingCount() const { return static_cast<int>(FPendingNodes.size()); }
  int ThreadCount() const { return static_cast<int>(FThreads.size()); }

  void Notification(TComponent* component, TOperation operation) override;

private:
  friend class TNodeItem;
  void Activate();
  void Deactivate();
  void CheckProperties() const;
  bool CanWork();
  void LoadRoot();
  void LoadChildren(TNodeItem* node);
  void AddRecordNode(TNodeItem* parent, TADOQuery* row, TQueryThread* thread);
  void TreeExpanding(TObject* sender, TTreeNode* node, bool& allowExpansion);
  void QueryFinished(TQueryThread* sender, TADOQuery* query);
  void ThreadTerminated(TObject* sender);
  void AutoExpand();
  TTreeNode* FirstLeaf() const;
  void Detach(TQueryThread* thread);
  void NodeGone(TNodeItem* node);
  void SelectTarget(TTreeNode* target);

  std::string FTopVirNodeIdValue, FTopVirNodeTitle;
  TStringList FSqlTable;
  std::string FFieldId, FFieldPid, FFieldIsLeaf, FValueIsLeaf, FFieldCaption, FFieldText, FFieldOrderBy;
  TADOConnection* FAdoConn = nullptr;
  TTreeView* FTreeView = nullptr;
  bool FActive = false, FLoadAll = false, FSyncDataLoad = true;
  TAutoExpandKind FAutoExpandKind = aekTitleNode;
  std::function<void(TObject*, TTreeNode*, bool&)> FSavedOnExpanding;
  std::vector<TNodeItem*> FPendingNodes;
  std::vector<TQueryThread*> FThreads;
  // Changes whenever the nodes are cleared: a node pointer held across a
  // handler or an event pause is valid only while it is unchanged.
  uint64_t FEpoch = 0;
  // Expires with the component, for code that resumes after an event pause.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

// Registers the tree components with the class registry.
void componentsInitialization();
