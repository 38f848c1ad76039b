// The host's frame on the offscreen platform, and its batch steps.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <sstream>

#include "host/frame/HostFrame.h"
#include "host/frame/QtSteps.h"
#include "platform/classes/ClassInfo.h"
#include "platform/classes/FormLoader.h"
#include "platform/qt/QtPlatform.h"

namespace {

// Starts the form and Qt layers once for the whole program, so all tests here share one
// Application and must leave it as they found it.
class TQtEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    FormsInitialization();
    QtInitialization(true);
  }
  void TearDown() override
  {
    // Shuts down in the reverse of the starting order, with Qt before the forms it shows; the
    // class layer goes last.
    QtFinalization();
    FormsFinalization();
    ClassesFinalization();
  }
};
// The initializer registers the environment before main runs the tests. GoogleTest owns the object
// and deletes it, so nothing here may.
const ::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

// A child like the system's MDI children: two menus of group index 1.
class TChild : public TForm {
  T_CLASS(TChild, TForm)
public:
  using TForm::TForm;
  // Null until LoadFormDescription has read kChild, whose objects bear the same names as these
  // members.
  TMainMenu* mnuChild = nullptr;
  TMenuItem* mitemOption = nullptr;
  TMenuItem* mitemData = nullptr;
};
constexpr TFieldInfo kChildFields[] = {T_FIELD(TChild, mnuChild), T_FIELD(TChild, mitemOption),
                                       T_FIELD(TChild, mitemData)};

// Both menus have group index 1, so on merging they take the place of the frame's own menu of that
// group, 报表, while 系统, 窗口 and 帮助 stay around them.
constexpr const char* kChild = R"(object Child: TChild
  Caption = '报表窗口'
  FormStyle = fsMDIChild
  Menu = mnuChild
  WindowState = wsMaximized
  object mnuChild: TMainMenu
    object mitemOption: TMenuItem
      Caption = '辅助功能(&S)'
      GroupIndex = 1
    end
    object mitemData: TMenuItem
      Caption = '数据操作(&P)'
      GroupIndex = 1
    end
  end
end
)";

}  // namespace

// constinit makes the compiler refuse any initialization at run time, so the class data is ready
// before other static objects are constructed.
constinit const TClassInfo TChild::ClassInfo_ = ComponentClass<TChild>("TChild", {}, kChildFields);

namespace {

const TBatchStepKind& Kind(const std::string& step)
{
  // Static because the function returns a reference into the vector, which must live on after the
  // call.
  static const std::vector<TBatchStepKind> kinds = QtBatchSteps();
  for (const TBatchStepKind& k : kinds)
    if (k.name == step) return k;
  throw Exception("no step " + step);
}

// Runs the step without calling its check first, so a test can hand it an argument that fails only
// while running. The result is what the step wrote, including the closing newline.
std::string Step(const std::string& step, const std::string& arg = {})
{
  std::ostringstream out;
  TBatchRun run{out};
  Kind(step).run(run, arg);
  return out.str();
}

class HostFrameTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The callback counts the requests to open the report. It captures the fixture, which outlives
    // the frame because TearDown frees the frame first.
    frame = CreateHostFrame({"财政预算管理系统", 2025, "演示用户", "101001 财政局"}, [this] { ++opened; });
    frame->Show();
    // Geometry and mouse clicks are meaningful only once the window is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(QtNativeWidget(frame)));
  }
  void TearDown() override
  {
    TObject::Free(frame);
    // Runs the events still queued after the frame is gone, so they don't reach into the next
    // test.
    QTest::qWait(0);
  }
  THostFrame* frame = nullptr;
  int opened = 0;
};

const char kOwnMenus[] = "menus 系统(&X)|报表(&R)|窗口(&W)|帮助(&H)\n";

TEST_F(HostFrameTest, FrameShowsMenusToolBarAndStatus)
{
  EXPECT_EQ(Application->MainForm(), frame);
  EXPECT_EQ(QtNativeWidget(frame)->windowTitle().toStdString(), "财政预算管理系统");
  EXPECT_EQ(QtNativeWidget(frame)->windowIcon().availableSizes(),
            (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(64, 64), QSize(256, 256)}));
  EXPECT_EQ(Step("menus"), kOwnMenus);
  EXPECT_EQ(frame->pnlYear->Caption(), " 预算年度：2025");
  EXPECT_EQ(frame->pnlUser->Caption(), " 用户：演示用户");
  EXPECT_EQ(frame->pnlDepartment->Caption(), " 单位：101001 财政局");

  // The MDI area lies between the tool bar and the status bar.
  QMdiArea* area = QtNativeWidget(frame)->findChild<QMdiArea*>();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->geometry().top(), frame->tblHost->Top() + frame->tblHost->Height());
  // QRect's bottom is top + height - 1: an area at 40 that is 60 high has its bottom at 99, and
  // the status bar must start at 100.
  EXPECT_EQ(area->geometry().bottom() + 1, frame->pnlStatus->Top());
  EXPECT_EQ(frame->pnlStatus->Top() + frame->pnlStatus->Height(), frame->ClientHeight());

  auto* button = qobject_cast<QToolButton*>(QtNativeWidget(frame->tbtnReport));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text().toStdString(), "汇总打印");
  EXPECT_FALSE(button->icon().isNull());
  // The tool button and the menu item lead to the same callback; the count going to 1 and then 2
  // shows that each calls it exactly once.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(opened, 1);
  frame->mitemOpenReport->Click();
  EXPECT_EQ(opened, 2);
}

TEST_F(HostFrameTest, OpensOnTheScreensAvailableAreaAndTellsItsExitFromTheWindows)
{
  int left, top, width, height;
  ASSERT_TRUE(QtScreenWorkArea(left, top, width, height));
  EXPECT_EQ((std::vector<int>{frame->Left(), frame->Top(), frame->Width(), frame->Height()}),
            (std::vector<int>{left, top, width, height}));
  // frameGeometry includes the window's border and title, so the whole window, not just its
  // contents, must fit the area.
  EXPECT_EQ(QtNativeWidget(frame)->frameGeometry(), QRect(left, top, width, height));
  // Ends the host, unlike a window's own command that closes the window.
  EXPECT_EQ(frame->mitemExit->Caption(), "退出系统(&X)");
}

// Records the message boxes; everything else as the screen's services do.
class TAboutBox final : public TApplicationServices {
public:
  // The base is borrowed, not owned, and must outlive this object.
  explicit TAboutBox(TApplicationServices* base) : FBase(base) {}
  std::string Text;
  void ProcessMessages() override { FBase->ProcessMessages(); }
  bool HandleMessage() override { return FBase->HandleMessage(); }
  void Post(std::function<void()> call) override { FBase->Post(std::move(call)); }
  // Answers OK at once; a real modal box would wait for a click that no one makes.
  int MessageBox(const std::string& text, const std::string&, int) override
  {
    Text = text;
    return IDOK;
  }
  void ShowException(const std::string& message) override { Text = message; }
  bool ExecuteSaveDialog(TSaveDialog*) override { return false; }
  bool SelectDirectory(const std::string&, std::string&) override { return false; }

private:
  TApplicationServices* FBase;
};

TEST_F(HostFrameTest, TheAboutBoxShowsTheVersion)
{
  TApplicationServices* screen = Application->Services();
  TAboutBox box(screen);
  // The box lives on this test's stack, so the screen's services must be put back before the test
  // returns. That is done ahead of the check.
  Application->SetServices(&box);
  frame->mitemAbout->Click();
  Application->SetServices(screen);
  EXPECT_NE(box.Text.find("版本 " TALVENOR_PROJECT_VERSION), std::string::npos) << box.Text;
}

TEST_F(HostFrameTest, StatusBarSaysWhereAnExportWent)
{
  frame->ShowExported("/home/k/报表/教育局2013年汇总.xls");
  EXPECT_EQ(frame->pnlMessage->Caption(), " 已导出到文件 教育局2013年汇总.xls（/home/k/报表）");
}

TEST_F(HostFrameTest, StatusBarSaysWhereThePrintWent)
{
  EXPECT_EQ(frame->pnlMessage->Caption(), "");
  // A file is named first, with its directory in brackets. Without a file the queue is named, and
  // the job number is added only when it isn't 0: job 17 is shown, job 0 leaves the queue's name
  // alone.
  struct {
    const char* file;
    const char* queue;
    int job;
    const char* said;
  } cases[] = {
      {"/home/clerk/报表/printed-2.pdf", "", 0, " 已打印到文件 printed-2.pdf（/home/clerk/报表）"},
      {"", "财务室打印机", 17, " 已送打印机 财务室打印机，作业号 17"},
      {"", "PDF", 0, " 已送打印机 PDF"},
  };
  for (const auto& c : cases) {
    frame->ShowPrinted(c.file, c.queue, c.job);
    EXPECT_EQ(frame->pnlMessage->Caption(), c.said);
  }
  // Beside the department, filling the rest of the bar.
  EXPECT_EQ(frame->pnlMessage->Left(), frame->pnlDepartment->Left() + frame->pnlDepartment->Width());
  EXPECT_EQ(frame->pnlMessage->Left() + frame->pnlMessage->Width(), frame->pnlStatus->Width());
}

TEST_F(HostFrameTest, ChildMenusMergeAndTheWindowListFollows)
{
  auto* child = Create<TChild>(nullptr);
  LoadFormDescription(child, kChild, "child.dfm");
  // The child was created without an owner, so closing has to free it; the count of MDI children
  // below reaches 0 that way.
  child->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
  child->Show();
  EXPECT_EQ(Step("menus"), "menus 系统(&X)|辅助功能(&S)|数据操作(&P)|窗口(&W)|帮助(&H)\n");
  // The window list is brought up to date from the event loop, hence the wait. It has the frame's
  // four own entries and one for the child, which is therefore at index 4.
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->mitemWindow->Count() == 5; }));
  EXPECT_EQ(frame->mitemWindow->Items(4)->Caption(), "&1 报表窗口");
  EXPECT_TRUE(frame->mitemWindow->Items(4)->Checked());

  frame->mitemCloseChild->Click();
  // Waits because the child may go only after the click has returned.
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->MDIChildCount() == 0; }));
  EXPECT_EQ(Step("menus"), kOwnMenus);
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->mitemWindow->Count() == 4; }));
}

TEST_F(HostFrameTest, ScreenshotStepWritesThePicture)
{
  QTemporaryDir dir;
  std::string file = (dir.path() + "/frame.png").toStdString();
  EXPECT_EQ(Step("screenshot", file), "screenshot " + file + "\n");
  QImage img(QString::fromStdString(file));
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.size(), QtNativeWidget(frame)->size());
  // A picture that can't be written must throw, not be reported as done.
  EXPECT_THROW(Step("screenshot", dir.path().toStdString() + "/no/such/dir/x.png"), Exception);
}

TEST(QtStepsTest, StepsAndTheirArguments)
{
  struct Case {
    const char* step;
    const char* arg;
    bool error;
  };
  const Case cases[] = {{"screenshot", "a.png", false}, {"screenshot", "a.jpg", true}, {"screenshot", "x", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + ":" + c.arg);
    // check returns the complaint, and an empty string accepts the argument. So `a.png` passes,
    // while `a.jpg` and the bare `x` are turned down before the step runs.
    EXPECT_EQ(!Kind(c.step).check(c.arg).empty(), c.error);
  }
  EXPECT_TRUE(Kind("menus").argument.empty());
  EXPECT_FALSE(Kind("screenshot").argument.empty());
}

}  // namespace
