// The MDI child window classes and the report window's shell.
#include <gtest/gtest.h>

#include "report/bwnTalvenor.h"
#include "tests/support/PluginUnits.h"
#include "windows/wnBsTrvTC.h"

namespace {

class MdiChildTest : public THostFixture {
protected:
  // Gives the single open window as a T. The cast is not checked, so T must be the class that was
  // shown or a base of it. ASSERT_* cannot be used in a function that returns a value, so a
  // missing window comes back as null for the caller to check.
  template <class T>
  T* Only()
  {
    auto w = Windows();
    EXPECT_EQ(w.size(), 1u);
    return w.empty() ? nullptr : static_cast<T*>(w[0]);
  }
};

TEST_F(MdiChildTest, ChildIsShownModelessAsAnMdiChildWithItsStoredDescription)
{
  EXPECT_EQ(Show("TfrmBsCld"), 0);
  auto* w = Only<TfrmBsCld>();
  ASSERT_NE(w, nullptr);
  // The text after << is evaluated only when the check fails, so Errors[0] is not touched while
  // Errors is empty.
  EXPECT_TRUE(Errors.empty()) << Errors[0];
  ASSERT_NE(w->ShowModalFlag, nullptr);
  EXPECT_EQ(*w->ShowModalFlag, 0);
  EXPECT_FALSE(w->FormState().Contains(fsModal));
  EXPECT_EQ(w->FormStyle(), fsMDIChild);
  EXPECT_EQ(w->WindowState(), wsMaximized);
  EXPECT_EQ(w->Caption(), "frmBsCld");
  EXPECT_EQ(w->Menu(), w->mnuChildMain);
  EXPECT_EQ(Frame->ActiveMDIChild(), w);
  ASSERT_NE(w->tblChildMain, nullptr);
  EXPECT_EQ(w->tblChildMain->Parent(), w->ctblChild);
  EXPECT_TRUE(w->tblChildMain->ShowCaptions());
  ASSERT_EQ(w->ctblChild->Bands()->Count(), 1);
  EXPECT_EQ(w->ctblChild->Bands()->Band(0)->Control(), w->tblChildMain);
  EXPECT_EQ(w->ctblChild->Bands()->Band(0)->MinHeight(), 35);
  EXPECT_EQ(w->Font()->Name(), "宋体");
  EXPECT_EQ(w->Font()->Height(), -12);
  EXPECT_EQ(w->Font()->Charset(), GB2312_CHARSET);
}

TEST_F(MdiChildTest, ChildMenusReplaceTheFramesItemsOfTheirGroupWhileActive)
{
  EXPECT_EQ(MenuBar(FrameMenu), "文件(&F)|报表(&R)|窗口(&W)|帮助(&H)");
  Show("TfrmBsCld");
  // 报表 gives way to the child's two menus, while the items on either side stay. Closing the child
  // must bring back exactly the first bar.
  EXPECT_EQ(MenuBar(FrameMenu), "文件(&F)|辅助功能(&S)|数据操作(&P)|窗口(&W)|帮助(&H)");
  Only<TfrmBsCld>()->Close();
  Drain();
  EXPECT_EQ(MenuBar(FrameMenu), "文件(&F)|报表(&R)|窗口(&W)|帮助(&H)");
}

TEST_F(MdiChildTest, ClosingFreesTheChildAndALaterRequestMakesANewOne)
{
  Show("TfrmBsCld");
  TCustomForm* first = Only<TCustomForm>();
  // first must not be used after the Drain that follows.
  first->Close();
  Drain();
  EXPECT_TRUE(Windows().empty());
  EXPECT_EQ(Frame->MDIChildCount(), 0);
  EXPECT_EQ(Manager.Released.size(), 1u);
  Show("TfrmBsCld");
  EXPECT_EQ(Windows().size(), 1u);
}

TEST_F(MdiChildTest, TwoChildrenOfDifferentClassesReleaseOnceAfterTheLast)
{
  Show("TfrmBsCld");
  Show("TbfrmTalvenor");
  ASSERT_EQ(Windows().size(), 2u) << (Errors.empty() ? "" : Errors[0]);
  EXPECT_EQ(Frame->ActiveMDIChild()->ClassName(), "TbfrmTalvenor");
  // Closes the window shown last. The release has to wait, because TfrmBsCld is still open, and
  // that window becomes active again with its menus.
  Windows()[1]->Close();
  Drain();
  EXPECT_TRUE(Manager.Released.empty());
  EXPECT_EQ(Frame->ActiveMDIChild()->ClassName(), "TfrmBsCld");
  EXPECT_EQ(MenuBar(FrameMenu), "文件(&F)|辅助功能(&S)|数据操作(&P)|窗口(&W)|帮助(&H)");
  Windows()[0]->Close();
  Drain();
  EXPECT_EQ(Manager.Released.size(), 1u);
}

TEST_F(MdiChildTest, ReportWindowOpensAtItsStoredPlaceNeitherCentredNorMaximised)
{
  Show("TbfrmTalvenor");
  auto* w = Only<TbfrmTalvenor>();
  ASSERT_NE(w, nullptr);
  // TRect holds left, top, right and bottom, so the size 829 by 613 is added to the corner 592,
  // 192.
  EXPECT_EQ(w->BoundsRect(), (TRect{592, 192, 592 + 829, 192 + 613}));
  EXPECT_EQ(w->Caption(), "支付范围划分建议表汇总打印");
  EXPECT_EQ(w->WindowState(), wsNormal);
  EXPECT_EQ(w->Position(), poDesigned);
  EXPECT_EQ(*w->ShowModalFlag, 0);
}

TEST_F(MdiChildTest, TreeAndPanelsLayoutFollowsTheWindowSize)
{
  Show("TfrmBsTrvTC");
  auto* w = Only<TfrmBsTrvTC>();
  ASSERT_NE(w, nullptr);
  // Below the cool bar, the bottom panel fills the client area.
  EXPECT_EQ(w->pnlBottom->Top(), w->ctblChild->Height());
  EXPECT_EQ(w->pnlBottom->Width(), w->ClientWidth());
  EXPECT_EQ(w->pnlLeft->Left(), 0);
  EXPECT_EQ(w->pnlLeft->Width(), 171);
  EXPECT_EQ(w->Splitter1->Left(), 171);
  // The tree panel of 171 and the splitter of 3 come before it.
  EXPECT_EQ(w->pnlNo->Left(), 174);
  EXPECT_EQ(w->pnlNo->Width(), w->pnlBottom->Width() - 174);
  EXPECT_EQ(w->pnlBTop->Height(), 149);
  EXPECT_EQ(w->Splitter2->Top(), 149);
  // Below the top panel of 149 and the second splitter of 2.
  EXPECT_EQ(w->pnlBBotton->Top(), 151);
  EXPECT_EQ(w->pnlTopMessage->Height(), 23);
  // The message strip sits at the bottom of the top panel, at 126.
  EXPECT_EQ(w->pnlTopMessage->Top(), 149 - 23);
  EXPECT_EQ(w->trvList->Parent(), w->pnlLeft);
  // Inside the raised bevel, as stored.
  EXPECT_EQ(w->trvList->BoundsRect(), (TRect{1, 1, 1 + 169, 1 + w->pnlLeft->Height() - 2}));
  // Growing the window grows the client-aligned panels only.
  w->SetWidth(w->Width() + 100);
  // The tree panel keeps its 171, so the extra 100 go to pnlNo, still the bottom panel's width
  // less 174.
  EXPECT_EQ(w->pnlLeft->Width(), 171);
  EXPECT_EQ(w->pnlNo->Width(), w->pnlBottom->Width() - 174);
  // Dragging the splitter resizes the tree panel.
  w->Splitter1->MoveBy(29);
  // 171 and the 29 dragged make 200, and the splitter moves along with the panel's edge.
  EXPECT_EQ(w->pnlLeft->Width(), 200);
  EXPECT_EQ(w->Splitter1->Left(), 200);
}

}  // namespace
