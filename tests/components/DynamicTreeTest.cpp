// The dynamic tree over a SQLite file: lazy and full loading, on the main
// thread and through query threads, node events, automatic expansion,
// property errors and freeing while threads run.
#include <chrono>
#include <string>
#include <vector>

#include "components/untDynamicTree.h"
#include "platform/forms/ComCtrls.h"
#include "tests/components/ComponentsTestSupport.h"

namespace {

// Each test starts with a configured tree that is inactive and has neither connection nor view,
// because SetUp takes both away again after SetUpTree. A test must call Bind or SetUpTree before
// it activates the tree.
class DynamicTreeTest : public ComponentsTest {
protected:
  void SetUp() override
  {
    ComponentsTest::SetUp();
    FView = Create<TTreeView>(nullptr);
    FTree = Create<TDynamicTree>(nullptr);
    SetUpTree();
    FTree->SetAdoConn(nullptr);
    FTree->SetTreeView(nullptr);
  }
  void SetUpTree()
  {
    // Deactivating first lets a test call this again between rounds, whatever state the previous
    // round left.
    FTree->SetActive(false);
    FTree->SqlTable()->SetText("select id, pid, name, leaf, code from unit");
    FTree->SetFieldId("id");
    FTree->SetFieldPid("pid");
    FTree->SetFieldIsLeaf("leaf");
    FTree->SetValueIsLeaf("1");
    FTree->SetFieldCaption("name");
    FTree->SetFieldText("name");
    FTree->SetTopVirNodeIdValue("0");
    FTree->SetTopVirNodeTitle("全部单位");
    FTree->SetAutoExpandKind(aekNone);
    Bind();
  }
  void TearDown() override
  {
    // The tree goes first, while the view and the connection it was bound to still exist.
    TObject::Free(FTree);
    TObject::Free(FView);
    ComponentsTest::TearDown();
  }
  void Bind()
  {
    FTree->SetAdoConn(FConn);
    FTree->SetTreeView(FView);
  }
  // The tree as text: one line per node, indented by level.
  std::string Dump() const
  {
    std::string out;
    // GetNext walks depth first and includes collapsed nodes, so Dump shows what is loaded, not
    // what is visible. 南京 is at level 3 and gets six spaces.
    for (TTreeNode* n = FView->Items()->GetFirstNode(); n; n = n->GetNext())
      out += std::string(size_t(n->Level()) * 2, ' ') + n->Text() + "\n";
    return out;
  }
  // Zero says only that no query thread is outstanding, not that rows arrived, so waits combine it
  // with a look at the nodes they expect.
  bool AllLoaded() { return FTree->ThreadCount() == 0; }
  // Returns the first match in tree order, or null. The search uses the displayed text, so a node
  // renamed by an event must be looked up by its new text.
  TTreeNode* Find(const std::string& text) const
  {
    for (TTreeNode* n = FView->Items()->GetFirstNode(); n; n = n->GetNext())
      if (n->Text() == text) return n;
    return nullptr;
  }
  TTreeView* FView = nullptr;
  TDynamicTree* FTree = nullptr;
};

// The dump once everything is loaded: the top node, the seven rows and no placeholder.
const char* const kFull = "全部单位\n  华东\n    上海\n    江苏\n      南京\n  华北\n    北京\n  O'Brien\n";

TEST_F(DynamicTreeTest, LoadsLazilyOnExpansionAndAllAtOnce)
{
  for (bool sync : {true, false}) {
    SCOPED_TRACE(sync ? "main thread" : "query threads");
    FTree->SetActive(false);
    FTree->SetSyncDataLoad(sync);
    // The first round ends with LoadAll on, so the second must turn it off again to start lazily.
    FTree->SetLoadAll(false);
    Bind();
    FTree->SetActive(true);
    ASSERT_TRUE(ServeUntil([&] { return AllLoaded() && Find("华东"); }));
    // Only the first level is loaded. None of its three nodes has the leaf value '1', so each gets
    // a 【】 placeholder that makes it expandable, and each counts as pending. O'Brien is among them
    // because its leaf column is empty, although it has no children.
    EXPECT_EQ(Dump(), "全部单位\n  华东\n    【】\n  华北\n    【】\n  O'Brien\n    【】\n");
    EXPECT_EQ(FTree->PendingCount(), 3);
    Find("华东")->Expand(false);
    ASSERT_TRUE(ServeUntil([&] { return AllLoaded() && Find("江苏"); }));
    EXPECT_TRUE(Find("华东")->Expanded());
    EXPECT_EQ(Find("上海")->Count(), 0);  // a leaf: no placeholder
    // The quote in the id of O'Brien reaches the statement doubled.
    Find("O'Brien")->Expand(false);
    // No row has pid 3, so the placeholder goes and the count falls from 1 to 0.
    ASSERT_TRUE(ServeUntil([&] { return AllLoaded() && Find("O'Brien")->Count() == 0; }));
    // Switching LoadAll on in an active tree loads what is still pending, here 江苏 and 华北, without
    // a new activation.
    FTree->SetLoadAll(true);
    ASSERT_TRUE(ServeUntil([&] { return AllLoaded() && Find("南京") && Find("北京"); }));
    EXPECT_EQ(Dump(), kFull);
    EXPECT_EQ(FTree->PendingCount(), 0);
  }
}

TEST_F(DynamicTreeTest, EventsShapeNodesAndTextFallsBackToCaptionAndId)
{
  struct TMyInfo : TItemInfo {};
  std::vector<std::string> after;
  FTree->OnBeforAddNode = [&](TObject* sender, TADOQuery* fields, TTreeNode* node, TItemInfoClass& cls) {
    EXPECT_EQ(sender, FTree);
    // The top node has no row behind it, so fields can be null. A text set here is kept instead of
    // the column's value.
    if (fields && fields->FieldByName("code")->AsString() == "SH") node->SetText("沪");
    // Chooses the item type to create for the node; OnAfterAddNode checks that it received that
    // type.
    cls = &NewItemInfo<TMyInfo>;
  };
  FTree->OnAfterAddNode = [&](TObject*, TADOQuery* fields, TTreeNode* node, TItemInfo* info) {
    EXPECT_NE(dynamic_cast<TMyInfo*>(info), nullptr);
    EXPECT_EQ(info->Node, node);
    after.push_back(fields ? info->Id + "/" + info->Pid : info->Pid + info->Caption);
  };
  FTree->SetLoadAll(true);
  Bind();
  FTree->SetFieldText("");  // allowed to be empty after activation only
  FTree->SetFieldText("name");
  FTree->SetActive(true);
  EXPECT_EQ(Dump(), "全部单位\n  华东\n    沪\n    江苏\n      南京\n  华北\n    北京\n  O'Brien\n");
  // One call for the top node and one for each of the seven rows.
  EXPECT_EQ(after.size(), 8u);
  FTree->SetActive(false);
  after.clear();
  FTree->SetLoadAll(false);
  FTree->SetActive(true);
  FTree->SetFieldText("");  // emptied after activation: caption(id)
  // 华东 got its text while the field was still "name", but its children are built only now. 江苏
  // therefore becomes caption(id), while 上海 still takes the text set by the event.
  Find("华东")->Expand(false);
  EXPECT_NE(Find("江苏(12)"), nullptr);
  EXPECT_NE(Find("沪"), nullptr);
  // The top node comes first and is recorded as pid plus caption; the row with id 1 and pid 0
  // follows.
  EXPECT_EQ(after.front(), "★^_^");
  EXPECT_EQ(after[1], "1/0");
}

TEST_F(DynamicTreeTest, AutoExpandsToTheFirstLeaf)
{
  // In the lazy round the path to the leaf is not loaded yet, so automatic expansion has to load
  // 华东's children on its way to 上海.
  for (bool loadAll : {true, false}) {
    SCOPED_TRACE(loadAll);
    FTree->SetActive(false);
    FTree->SetLoadAll(loadAll);
    FTree->SetAutoExpandKind(aekFirstLeaf);
    Bind();
    FTree->SetActive(true);
    ASSERT_NE(FView->Selected(), nullptr);
    EXPECT_EQ(FView->Selected()->Text(), "上海");
    EXPECT_TRUE(Find("全部单位")->Expanded());
    EXPECT_TRUE(Find("华东")->Expanded());
    auto* item = dynamic_cast<TNodeItem*>(FView->Selected());
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->AutoExpanded);
    // With the selection cleared, a repeated expansion would show itself by selecting 上海 again.
    FView->SetSelected(nullptr);
    FTree->SetAutoExpandKind(aekFirstLeaf);  // already done once: nothing new
    EXPECT_EQ(FView->Selected(), nullptr);
  }
  FTree->SetActive(false);
  FTree->SetAutoExpandKind(aekTitleNode);
  FTree->SetActive(true);
  EXPECT_EQ(FView->Selected(), Find("全部单位"));
  EXPECT_TRUE(Find("全部单位")->Expanded());
}

TEST_F(DynamicTreeTest, PiidTakesEveryRowAndOrderFollowsTheId)
{
  FTree->SetFieldOrderBy("name");
  // Setting the id field replaces the order by name. By name, O'Brien would come first, since its
  // Latin letter sorts before the Chinese ones; by id 3 it comes last.
  FTree->SetFieldId("id");  // orders by the id again
  Bind();
  FTree->SetActive(true);
  EXPECT_EQ(Dump(), "全部单位\n  华东\n    【】\n  华北\n    【】\n  O'Brien\n    【】\n");
  FTree->SetActive(false);
  FTree->SqlTable()->SetText("select id, pid as Piid, name, leaf from unit");
  FTree->SetFieldPid("Piid");
  FTree->SetActive(true);
  // With the exact spelling "Piid" the parent filter is off, so all seven rows, even 121 from the
  // third level, hang directly under the top node.
  EXPECT_EQ(Find("全部单位")->Count(), 7);
  FTree->SetActive(false);
  FTree->SetFieldPid("piid");  // other letter case: filtered as usual
  FTree->SetActive(true);
  // The query is unchanged, only the property's spelling differs. The filter on parent 0 is back
  // and leaves ids 1, 2 and 3.
  EXPECT_EQ(Find("全部单位")->Count(), 3);
}

TEST_F(DynamicTreeTest, ActivationChecksThePropertiesInOrder)
{
  // Break spoils an otherwise complete setup, and Message is the error that activation must then
  // raise.
  struct Case {
    std::function<void()> Break;
    std::string Message;
  };
  TADOConnection closed(nullptr);
  std::vector<Case> cases = {
      {[&] {
         // Both the view and the connection are wrong here, so the message about the view proves
         // that it is checked first.
         FTree->SetTreeView(nullptr);
         FTree->SetAdoConn(&closed);
       },
       "没有指定TreeView属性值！"},
      {[&] { FTree->SetAdoConn(nullptr); }, "没有指定AdoConn属性值！"},
      {[&] { FTree->SetAdoConn(&closed); }, "指定的AdoConnection没有打开！"},
      {[&] { FTree->SqlTable()->SetText("  \n "); }, "没有指定SqlTable属性值！"},
      {[&] { FTree->SetFieldId(" "); }, "没有指定FieldId属性值！"},
      {[&] { FTree->SetFieldPid(""); }, "没有指定FieldPid属性值！"},
      {[&] { FTree->SetFieldIsLeaf(""); }, "没有指定FieldIsLeaf属性值！"},
      {[&] { FTree->SetFieldCaption(""); }, "没有指定FieldCaption属性值！"},
      {[&] { FTree->SetFieldText(""); }, "没有指定FieldText属性值！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    // Restores what the previous case spoiled, so that errors do not add up from case to case.
    SetUpTree();
    c.Break();
    try {
      FTree->SetActive(true);
      ADD_FAILURE() << "no error";
    } catch (const TExceptDynamicTree& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_FALSE(FTree->Active());
    EXPECT_EQ(FView->Items()->Count(), 0);
  }
  FTree->SetAdoConn(nullptr);
}

TEST_F(DynamicTreeTest, FreeingTheTreeOrTheViewWhileThreadsRun)
{
  // Round 0 frees the tree, round 1 frees the view, and round 2 only deactivates the tree.
  for (int which : {0, 1, 2}) {
    SCOPED_TRACE(which);
    if (!FTree) FTree = Create<TDynamicTree>(nullptr);
    if (!FView) FView = Create<TTreeView>(nullptr);
    SetUpTree();
    FTree->SetSyncDataLoad(false);
    FTree->SetActive(true);
    // The result is handed over on the main thread, which has handled no messages since
    // activation, so the count is still 1 however fast the query ran.
    ASSERT_EQ(FTree->ThreadCount(), 1);  // the first level is loading
    if (which == 0) {
      TObject::Free(FTree);
      FTree = nullptr;
    } else if (which == 1) {
      TObject::Free(FView);
      FView = nullptr;
      // The tree learns that its view is gone, drops the pointer and deactivates itself.
      EXPECT_FALSE(FTree->Active());
      EXPECT_EQ(FTree->TreeView(), nullptr);
    } else {
      FTree->SetActive(false);
      EXPECT_EQ(FView->Items()->Count(), 0);
    }
    // The detached threads end and free themselves; nothing reaches the tree.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The count of all live threads is used because in round 0 no tree is left to ask for its own.
    while (TThread::LiveCount() > 0 && std::chrono::steady_clock::now() < deadline) {
      CheckSynchronize(50);
      Application->ProcessMessages();
    }
    ASSERT_EQ(TThread::LiveCount(), 0) << "a loading thread did not end";
    // Handles what is still queued, so that a late call adding nodes would show in the count
    // below.
    Application->ProcessMessages();
    if (FView) {
      EXPECT_EQ(FView->Items()->Count(), 0);
    }
  }
}

}  // namespace
