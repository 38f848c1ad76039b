// The plug-in entry: records, show handlers, release notices, placement.
#include <gtest/gtest.h>

#include "platform/rtl/CodePage.h"
#include "plugin/wnBase.h"
#include "report/bwnTalvenor.h"
#include "tests/support/PluginUnits.h"

namespace {

// Adds nothing to the shared host fixture; it only gives these tests their own suite name.
class PlugInEntryTest : public THostFixture {};

// Host and plug-in share these records by memory layout, so reordering, inserting or resizing a
// field breaks a host built against the old one. The offsets step by 8, the size of a pointer on a
// 64-bit platform.
TEST_F(PlugInEntryTest, RecordsHaveTheDocumentedLayout)
{
  // offsetof is fully defined only for standard-layout types, so this has to hold before the
  // offsets mean anything.
  static_assert(std::is_standard_layout_v<TPlugInParam> && std::is_standard_layout_v<TPlugInInfo> &&
                std::is_standard_layout_v<TPubVariable>);
  EXPECT_EQ(offsetof(TPlugInInfo, PlugInID), 0u);
  EXPECT_EQ(offsetof(TPlugInInfo, ModuleName), 8u);
  EXPECT_EQ(offsetof(TPlugInInfo, SystemName), 16u);
  EXPECT_EQ(offsetof(TPlugInInfo, Description), 24u);
  EXPECT_EQ(offsetof(TPlugInParam, PubVariable), 0u);
  EXPECT_EQ(offsetof(TPlugInParam, PlugInInfo), 8u);
  EXPECT_EQ(offsetof(TPlugInParam, PlugInManager), 16u);
  EXPECT_EQ(offsetof(TPlugInParam, HostApplication), 24u);
  EXPECT_EQ(offsetof(TPlugInParam, HostScreen), 32u);
  EXPECT_EQ(offsetof(TPubVariable, BudgetYear), 0u);
  EXPECT_EQ(offsetof(TPubVariable, DbManager), 8u);
  EXPECT_EQ(offsetof(TPubVariable, SysParams), 16u);
  EXPECT_EQ(offsetof(TPubVariable, HostField), 24u);
  EXPECT_EQ(offsetof(TPubVariable, User), 32u);
  EXPECT_EQ(offsetof(TPubVariable, Department), 40u);
}

// The second call must find the live window by its class name and activate it instead of creating
// another; comparing the pointer with w shows this.
TEST_F(PlugInEntryTest, ShowsTheWindowOnceAndAgainOnASecondCall)
{
  EXPECT_EQ(Show("TbfrmTalvenor"), 0);
  ASSERT_EQ(Windows().size(), 1u);
  TCustomForm* w = Windows()[0];
  EXPECT_EQ(w->ClassName(), "TbfrmTalvenor");
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(Show("tbfrmtalvenor"), 0);  // any letter case
  ASSERT_EQ(Windows().size(), 1u);
  EXPECT_EQ(Windows()[0], w);
  EXPECT_EQ(Frame->ActiveMDIChild(), w);
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(PubVariable, &Pub);
  EXPECT_EQ(PlugInParam, &Param);
}

// The entry returns 0 here too, so its result does not tell whether a window appeared; the error
// text does. With an empty name the message just has nothing between its two parts.
TEST_F(PlugInEntryTest, UnregisteredOrEmptyNameIsReportedAndShowsNothing)
{
  for (const char* name : {"NoSuchWindow", ""}) {
    Errors.clear();
    EXPECT_EQ(Show(name), 0);
    ASSERT_EQ(Errors.size(), 1u) << name;
    EXPECT_EQ(Errors[0], std::string("类") + name + "没有进行注册或不存在！");
    EXPECT_TRUE(Windows().empty());
  }
}

// The byte FF cannot start a character in this code page. Only the fixed part of the message is
// compared, so the way the bad name is shown stays open.
TEST_F(PlugInEntryTest, ClassNameInvalidInCodePage936IsAnUnregisteredName)
{
  EXPECT_EQ(Show("Tbfrm\xff\xffTalvenor"), 0);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("没有进行注册或不存在"), std::string::npos);
  EXPECT_TRUE(Windows().empty());
}

// The texts are filled in although the class lookup fails, while the host's PlugInID stays as it
// was. With value_or a failed conversion shows up as a mismatch.
TEST_F(PlugInEntryTest, DescriptionTextsAreWrittenInCodePage936EvenWithoutAWindow)
{
  Show("NoSuchWindow");
  EXPECT_EQ(Info.PlugInID, 4711);
  ASSERT_NE(Info.ModuleName, nullptr);
  EXPECT_EQ(Cp936ToUtf8(Info.ModuleName).value_or(""), "授权支出模块");
  EXPECT_EQ(Cp936ToUtf8(Info.SystemName).value_or(""), "支付管理子系统");
  EXPECT_EQ(Cp936ToUtf8(Info.Description).value_or(""), "完成授权支付的支出、查询等功能");
}

TEST_F(PlugInEntryTest, ClosingTheOnlyWindowSendsOneReleaseNoticeWithTheHostsId)
{
  Show("TbfrmTalvenor");
  Windows()[0]->Close();
  EXPECT_EQ(Windows().size(), 1u);  // freed from the event loop, not inside Close
  // The deferred free runs here; with it the last window goes and the notice is sent.
  Drain();
  EXPECT_TRUE(Windows().empty());
  EXPECT_EQ(Manager.Released, std::vector<int32_t>{4711});
  // Opening it again starts the count again.
  Show("TbfrmTalvenor");
  Windows()[0]->Close();
  Drain();
  EXPECT_EQ(Manager.Released, (std::vector<int32_t>{4711, 4711}));
}

// The fixture's Manager still exists and is merely not passed, so its empty list shows that
// nothing was sent.
TEST_F(PlugInEntryTest, NoReleaseNoticeWithoutAManager)
{
  Param.PlugInManager = nullptr;
  Show("TbfrmTalvenor");
  Windows()[0]->Close();
  Drain();
  EXPECT_TRUE(Manager.Released.empty());
}

// The call must be posted before Show, because Show returns only once the modal loop ends, and
// setting the modal result is what ends it. The flag starts at -1, so the 1 seen later must come
// from the window.
TEST_F(PlugInEntryTest, BareBaseWindowIsShownModallyAndCentred)
{
  bool sawModal = false;
  int flag = -1;
  TRect place;
  // The modal loop serves this call: it plays the user who closes the window.
  Application->Post([&] {
    for (TCustomForm* f : Windows()) {
      if (f->ClassName() != "TfrmBase") continue;
      sawModal = f->FormState().Contains(fsModal);
      flag = *static_cast<TfrmBase*>(f)->ShowModalFlag;
      place = f->BoundsRect();
      f->SetModalResult(mrOk);
    }
  });
  EXPECT_EQ(Show("TfrmBase"), 0);
  EXPECT_TRUE(sawModal);
  EXPECT_EQ(flag, 1);
  // The same 240 and 189 come out of the first case of CenterOnScreenUsesTruncatingDivision, a 543
  // by 390 window on a 1024 by 768 screen.
  EXPECT_EQ(place.Top, 189);
  EXPECT_EQ(place.Left, 240);
  ASSERT_EQ(Windows().size(), 1u);
  EXPECT_FALSE(Windows()[0]->Visible());  // hidden, not freed: the default close action
}

// Left is (screen width - width) / 2 in integers: (1024 - 543) / 2 = 240 and (1024 - 1030) / 2 =
// -3. For 800 - 801 the result is 0, where rounding down would give -1, so a shift instead of the
// division would change the place.
TEST_F(PlugInEntryTest, CenterOnScreenUsesTruncatingDivision)
{
  struct Case {
    int screenW, screenH, w, h, left, top;
  } cases[] = {{1024, 768, 543, 390, 240, 189}, {1024, 768, 1030, 390, -3, 189}, {800, 600, 801, 601, 0, 0}};
  TForm* f = Create<TForm>(nullptr);
  for (const Case& c : cases) {
    Screen->SetDefaultSize(c.screenW, c.screenH);
    f->SetBounds(0, 0, c.w, c.h);
    CenterOnScreen(f);
    EXPECT_EQ(f->Left(), c.left) << c.w;
    EXPECT_EQ(f->Top(), c.top) << c.h;
  }
  // Screen is shared by the tests, so the default size is put back for those that follow.
  Screen->SetDefaultSize(1024, 768);
  TObject::Free(f);
}

// The entry makes the globals Application and Screen point to the host's objects, and the detach
// call puts the plug-in's own back. The detach must come before the host's objects are freed, or
// the globals would point to freed memory.
TEST_F(PlugInEntryTest, TheEntryAdoptsTheHostsObjectsAndUnloadGivesThemBack)
{
  TApplication* hostApp = Create<TApplication>(nullptr);
  TScreen* hostScreen = Create<TScreen>(nullptr);
  TApplication* own = Application;
  TScreen* ownScreen = Screen;
  std::vector<std::string> hostErrors;
  hostApp->OnException = [&](TObject*, const Exception& e) { hostErrors.push_back(e.Message()); };
  TPlugInParam p{&Pub, &Info, &Manager, hostApp, hostScreen};
  ShowPlugInWindow("NoSuchWindow", &p);
  EXPECT_EQ(Application, hostApp);
  EXPECT_EQ(Screen, hostScreen);
  EXPECT_EQ(hostErrors.size(), 1u);  // reported by the host's application
  DllHandler(DLL_PROCESS_DETACH);
  EXPECT_EQ(Application, own);
  EXPECT_EQ(Screen, ownScreen);
  EXPECT_EQ(SavedApplication, own);
  TObject::Free(hostScreen);
  TObject::Free(hostApp);
}

// A missing record gives -1 and reports nothing. A record without Info gives 0 and one error,
// which arrives in Errors through the Application passed in it.
TEST_F(PlugInEntryTest, NullParameterRecordIsRefusedWithoutACrash)
{
  EXPECT_EQ(ShowPlugInWindow("TbfrmTalvenor", nullptr), -1);
  TPlugInParam noInfo{&Pub, nullptr, &Manager, Application, Screen};
  EXPECT_EQ(ShowPlugInWindow("TbfrmTalvenor", &noInfo), 0);
  EXPECT_EQ(Errors.size(), 1u);
  EXPECT_TRUE(Windows().empty());
}

}  // namespace
