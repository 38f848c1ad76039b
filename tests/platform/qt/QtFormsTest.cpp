// Forms on screen: MDI children in the frame's area, merged menus, closing,
// modal showing and positions on the real (offscreen) screen.
#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include "platform/classes/ClassInfo.h"
#include "platform/forms/StdCtrls.h"
#include "plugin/wnBase.h"
#include "tests/platform/qt/QtTestSupport.h"

namespace {

// Two MDI child classes with their own menus, read from stored descriptions.
class TChildA : public TForm {
  T_CLASS(TChildA, TForm)
public:
  using TForm::TForm;
  // These stay null until LoadFormDescription binds them to the objects of the same name in the
  // text. Tests dereference mitemPrint and mitemReport right after loading.
  TMainMenu* mnuA = nullptr;
  TMenuItem* mitemFile = nullptr;
  TMenuItem* mitemPrint = nullptr;
  TMenuItem* mitemReport = nullptr;
};

class TChildB : public TForm {
  T_CLASS(TChildB, TForm)
public:
  using TForm::TForm;
  TMainMenu* mnuB = nullptr;
  TMenuItem* mitemData = nullptr;
};

// A menu item that tests want to reach needs three matching entries: the member, its T_FIELD here
// and the object's name in the description.
constexpr TFieldInfo kFieldsA[] = {T_FIELD(TChildA, mnuA), T_FIELD(TChildA, mitemFile), T_FIELD(TChildA, mitemPrint),
                                   T_FIELD(TChildA, mitemReport)};
constexpr TFieldInfo kFieldsB[] = {T_FIELD(TChildB, mnuB), T_FIELD(TChildB, mitemData)};

// Groups 0 and 5 are chosen against the frame's 0, 1, 9 and 10: the first takes the place of the
// frame's 文件, the second lands between 编辑 and 窗口. ShortCut 16464 is 16384 + 80, the Ctrl flag plus
// the code of P, which the shortcut test expects as Ctrl+P.
constexpr const char* kChildA = R"(object ChildA: TChildA
  Left = 30
  Top = 20
  Width = 400
  Height = 300
  Caption = '子窗体A'
  FormStyle = fsMDIChild
  Menu = mnuA
  object mnuA: TMainMenu
    object mitemFile: TMenuItem
      Caption = '文件(子窗体A)'
      GroupIndex = 0
      object mitemPrint: TMenuItem
        Caption = '打印'
        ShortCut = 16464
      end
    end
    object mitemReport: TMenuItem
      Caption = '报表'
      GroupIndex = 5
    end
  end
end
)";

// Group 2 equals none of the frame's groups, so 数据 is inserted after 编辑 and replaces nothing.
constexpr const char* kChildB = R"(object ChildB: TChildB
  Left = 60
  Top = 40
  Width = 350
  Height = 250
  Caption = '子窗体B'
  FormStyle = fsMDIChild
  Menu = mnuB
  object mnuB: TMainMenu
    object mitemData: TMenuItem
      Caption = '数据'
      GroupIndex = 2
    end
  end
end
)";

}  // namespace

// constinit refuses to compile unless the value is a constant, so the class information is ready
// before any dynamic initialiser runs. The field tables must therefore stay constexpr.
constinit const TClassInfo TChildA::ClassInfo_ = ComponentClass<TChildA>("TChildA", {}, kFieldsA);
constinit const TClassInfo TChildB::ClassInfo_ = ComponentClass<TChildB>("TChildB", {}, kFieldsB);

namespace {

// Notices when a component is destroyed.
class TWatch final : public TComponent {
  T_CLASS(TWatch, TComponent)
public:
  using TComponent::TComponent;
  // Once set it is not reset here, so each watch serves for one death.
  bool Gone = false;
  // The watched component must have been given this object through FreeNotification. Tests then
  // poll Gone instead of the component's pointer, which dangles after deletion.
  void Notification(TComponent* c, TOperation op) override
  {
    // The watch's own removal does not count, but that of any other component does, so register it
    // with one component at a time.
    if (op == opRemove && c != this) Gone = true;
    TComponent::Notification(c, op);
  }
};

}  // namespace

constinit const TClassInfo TWatch::ClassInfo_ = ComponentClass<TWatch>("TWatch");

namespace {

// Reads the bar as the user sees it, left to right. A form whose native widget is no QMainWindow,
// or that has none, gives an empty list.
QStringList BarTitles(TCustomForm* form)
{
  QStringList titles;
  auto* win = qobject_cast<QMainWindow*>(QtNativeWidget(form));
  if (!win) return titles;
  for (QAction* a : win->menuBar()->actions())
    if (a->isVisible() && !a->isSeparator()) titles << a->text();
  return titles;
}

// Gives each test a shown MDI frame that is also the application's main form. Children are created
// without an owner, so a test has to free them or close them with caFree before it ends.
class QtFormsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    frame = Create<TForm>(nullptr);
    frame->SetName("Frame");
    frame->SetCaption("框架");
    frame->SetFormStyle(fsMDIForm);
    frame->SetBounds(0, 0, 780, 560);
    auto* menu = Create<TMainMenu>(frame);
    // The gap between groups 1 and 9 leaves room for the children's groups 2 and 5, while group 0
    // is there to be replaced by a child's own.
    for (auto [caption, group] : {std::pair{"文件", 0}, {"编辑", 1}, {"窗口", 9}, {"帮助", 10}}) {
      auto* item = Create<TMenuItem>(frame);
      item->SetCaption(caption);
      item->SetGroupIndex(group);
      menu->Items()->Add(item);
    }
    frame->SetMenu(menu);
    Application->SetMainForm(frame);
    frame->Show();
    // Tests read the real size of the MDI area, so they may start only when the frame is on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(QtNativeWidget(frame)));
  }
  void TearDown() override
  {
    Drain();
    // Cleared before the frame is freed, so that the application does not keep a pointer to a dead
    // main form.
    Application->SetMainForm(nullptr);
    TObject::Free(frame);
    Drain();
  }
  // Returns the child loaded but not yet shown, so that a test can still change its bounds, state,
  // icon or handlers before the window appears.
  template <class T>
  T* MakeChild(const char* text)
  {
    T* f = Create<T>(nullptr);
    LoadFormDescription(f, text, "child.dfm");
    return f;
  }
  QMdiArea* Area() { return QtNativeWidget(frame)->findChild<QMdiArea*>(); }
  // Null when the form has no native widget or one of another kind; tests that depend on a
  // sub-window assert this first.
  static QMdiSubWindow* Sub(TCustomForm* f) { return qobject_cast<QMdiSubWindow*>(QtNativeWidget(f)); }
  TForm* frame = nullptr;
};

TEST_F(QtFormsTest, ChildIsASubWindowOfTheFrameAreaAtItsStoredPlace)
{
  auto* a = MakeChild<TChildA>(kChildA);
  a->Show();
  QMdiSubWindow* sub = Sub(a);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->mdiArea(), Area());
  EXPECT_TRUE(Area()->subWindowList().contains(sub));
  EXPECT_TRUE(sub->isVisible());
  // A sub-window's geometry includes its title bar and borders, so the stored Width and Height
  // mean the outer size. The client size compared below is that of the inner widget.
  EXPECT_EQ(sub->geometry(), QRect(30, 20, 400, 300));
  EXPECT_EQ(sub->windowTitle(), QString::fromUtf8("子窗体A"));
  EXPECT_EQ(frame->ActiveMDIChild(), a);
  // The model's client area is the sub-window's content.
  EXPECT_EQ(a->ClientWidth(), sub->widget()->width());
  EXPECT_EQ(a->ClientHeight(), sub->widget()->height());
  TObject::Free(a);
}

TEST_F(QtFormsTest, MaximizedChildFillsTheArea)
{
  auto* a = MakeChild<TChildA>(kChildA);
  // Set before Show, this tests that the state is carried to a window on its first showing; the
  // change to wsNormal below tests one already on screen.
  a->SetWindowState(wsMaximized);
  a->Show();
  ASSERT_NE(Sub(a), nullptr);
  EXPECT_TRUE(Sub(a)->isMaximized());
  a->SetWindowState(wsNormal);
  EXPECT_FALSE(Sub(a)->isMaximized());
  TObject::Free(a);
}

TEST_F(QtFormsTest, ChildMenusMergeByGroupIndexAndLeaveWithTheirWindows)
{
  const QStringList own{"文件", "编辑", "窗口", "帮助"};
  EXPECT_EQ(BarTitles(frame), own);

  auto* a = MakeChild<TChildA>(kChildA);
  auto* b = MakeChild<TChildB>(kChildB);
  auto* wa = Create<TWatch>(nullptr);
  a->FreeNotification(wa);
  // With caFree, Close ends in destruction; without a handler the child would only be minimised.
  // The casts give the braced list one element type, which TChildA* and TChildB* alone do not.
  for (TCustomForm* f : {static_cast<TCustomForm*>(a), static_cast<TCustomForm*>(b)})
    f->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };

  a->Show();
  // The child's group 0 replaces 文件, and its group 5 goes between 编辑 (1) and 窗口 (9).
  const QStringList withA{"文件(子窗体A)", "编辑", "报表", "窗口", "帮助"};
  EXPECT_EQ(BarTitles(frame), withA);

  b->Show();
  // With B active, A's items have left: the frame's own 文件 is back and 报表 is gone, though A is
  // still open.
  const QStringList withB{"文件", "编辑", "数据", "窗口", "帮助"};
  EXPECT_EQ(BarTitles(frame), withB);

  // Activation on screen reaches the model and the bar.
  Area()->setActiveSubWindow(Sub(a));
  EXPECT_EQ(frame->ActiveMDIChild(), a);
  EXPECT_EQ(BarTitles(frame), withA);

  // A changed item of the merged child shows at once.
  a->mitemReport->SetCaption("报表二");
  EXPECT_EQ(BarTitles(frame), (QStringList{"文件(子窗体A)", "编辑", "报表二", "窗口", "帮助"}));

  a->Close();
  // Destruction may come after Close returns, hence the wait. From here on a is a dangling
  // pointer; B becomes active and its menu returns.
  ASSERT_TRUE(WaitUntil([&] { return wa->Gone; }));
  EXPECT_EQ(BarTitles(frame), withB);
  b->Close();
  // B has no watch, so its end is seen in the frame's count of children.
  ASSERT_TRUE(WaitUntil([&] { return frame->MDIChildCount() == 0; }));
  EXPECT_EQ(BarTitles(frame), own);
  TObject::Free(wa);
}

TEST_F(QtFormsTest, ChildShortCutFiresOnlyWhileItsMenuIsMerged)
{
  auto* a = MakeChild<TChildA>(kChildA);
  auto* b = MakeChild<TChildB>(kChildB);
  int prints = 0;
  a->mitemPrint->OnClick = [&](TObject*) { ++prints; };
  a->Show();
  QWidget* win = QtNativeWidget(frame);
  win->activateWindow();
  // Qt fires a window's shortcuts only while that window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(win));
  QAction* print = nullptr;
  // The search covers the whole widget tree and takes an enabled action, since a disabled one with
  // the same caption would not fire.
  for (QAction* act : win->findChildren<QAction*>())
    if (act->text() == QString::fromUtf8("打印") && act->isEnabled()) print = act;
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(print->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
  // The key goes to the child's content and not to the menu, so the shortcut has to be found
  // through the frame's window.
  QTest::keyClick(Sub(a)->widget(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(prints, 1);
  b->Show();
  // A still exists but B's menu has taken its place, so the same key must leave the count at 1.
  QTest::keyClick(Sub(b)->widget(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(prints, 1);
  TObject::Free(b);
  TObject::Free(a);
}

// Whichever way the close starts, the end must be the same: OnDestroy has run, the native
// sub-window is deleted and both the area and the frame's list are empty.
TEST_F(QtFormsTest, ClosingAChildFreesModelAndWidget)
{
  struct Case {
    const char* how;
    std::function<void(QMdiSubWindow*)> close;
  };
  const Case cases[] = {
      {"close box", [](QMdiSubWindow* s) { s->close(); }},
      {"Ctrl+F4", [](QMdiSubWindow* s) { QTest::keyClick(s->widget(), Qt::Key_F4, Qt::ControlModifier); }},
      {"Ctrl+F4 in the frame",
       [](QMdiSubWindow*) {
         // The key is sent to the frame, which has to pass it on to its active child without
         // closing itself.
         QTest::keyClick(QtNativeWidget(Application->MainForm()), Qt::Key_F4, Qt::ControlModifier);
       }},
      {"frame's window menu", [](QMdiSubWindow*) { Application->MainForm()->ActiveMDIChild()->Close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    auto* a = MakeChild<TChildA>(kChildA);
    bool destroyed = false;
    a->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    a->OnDestroy = [&](TObject*) { destroyed = true; };
    auto* watch = Create<TWatch>(nullptr);
    a->FreeNotification(watch);
    a->Show();
    // A QPointer turns null when its object is deleted, so the check below does not touch freed
    // memory.
    QPointer<QMdiSubWindow> sub = Sub(a);
    ASSERT_TRUE(sub);
    sub->widget()->setFocus();
    c.close(sub);
    ASSERT_TRUE(WaitUntil([&] { return watch->Gone; }));
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(sub.isNull());
    EXPECT_TRUE(Area()->subWindowList().isEmpty());
    EXPECT_EQ(frame->MDIChildCount(), 0);
    TObject::Free(watch);
  }
}

TEST_F(QtFormsTest, CascadeKeepsEachChildsSizeWithinTheArea)
{
  auto* a = MakeChild<TChildA>(kChildA);
  auto* b = MakeChild<TChildB>(kChildB);
  a->Show();
  b->Show();
  // One child larger than the area: cascaded, it ends at the area's edge.
  auto* big = MakeChild<TChildB>(kChildB);
  big->Show();
  QRect space = Area()->viewport()->rect();
  // As large as the whole area, this child would overhang at any offset from the corner. Moved by
  // (d, d), it has to shrink by d in both directions to end exactly at the right and bottom edges.
  Sub(big)->resize(space.width(), space.height());
  // Arranging has to restore a maximised child first, and to its own 400 by 300, not to the size
  // of the area.
  Sub(a)->showMaximized();
  QtArrangeMDIChildren(frame, false);
  Drain();
  EXPECT_EQ(Sub(a)->size(), QSize(400, 300));
  EXPECT_EQ(Sub(b)->size(), QSize(350, 250));
  EXPECT_NE(Sub(a)->pos(), Sub(b)->pos());
  EXPECT_FALSE(Sub(a)->isMaximized());
  QRect bigRect = Sub(big)->geometry();
  // A positive sum means that the child was moved off the corner along at least one axis, so the
  // edge checks below are not met by a child left where it was.
  EXPECT_GT(bigRect.left() + bigRect.top(), 0);
  EXPECT_EQ(bigRect.right(), space.right());
  EXPECT_EQ(bigRect.bottom(), space.bottom());
  // Maximised and restored again, a child returns to its own size.
  Sub(b)->showMaximized();
  Sub(b)->showNormal();
  EXPECT_EQ(Sub(b)->size(), QSize(350, 250));
  // The model must have followed both changes made on the widget, and not have kept the maximised
  // width.
  EXPECT_EQ(b->Width(), 350);
  for (TCustomForm* f : {static_cast<TCustomForm*>(a), static_cast<TCustomForm*>(b), static_cast<TCustomForm*>(big)})
    TObject::Free(f);
}

TEST_F(QtFormsTest, StoredGeometryThatDoesNotFitIsMovedAndShrunkIntoTheAreaOrScreen)
{
  // The frame's borders and menu bar take part of its 780 by 560, so the cases are worked out from
  // the measured area.
  QRect space = Area()->viewport()->rect();
  struct Case {
    const char* what;
    QRect stored, expected;
  };
  // A child that would fit is moved and keeps its size; only one that is too large shrinks. In an
  // area of 780 by 500, the second case is stored at (680, 450) and has to open at (380, 200),
  // still 400 by 300.
  const Case cases[] = {
      {"fits", {30, 20, 400, 300}, {30, 20, 400, 300}},
      {"partly outside",
       {space.width() - 100, space.height() - 50, 400, 300},
       {space.width() - 400, space.height() - 300, 400, 300}},
      {"larger than the area", {-20, 10, space.width() + 300, space.height() + 200}, space},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* a = MakeChild<TChildA>(kChildA);
    a->SetBounds(c.stored.x(), c.stored.y(), c.stored.width(), c.stored.height());
    a->Show();
    EXPECT_EQ(Sub(a)->geometry(), c.expected);
    // QRect::right() is the last pixel inside, TRect's right the first one outside: left 30 and
    // width 400 give 429 and 430. Hence the + 1.
    EXPECT_EQ(a->BoundsRect(),
              (TRect{c.expected.left(), c.expected.top(), c.expected.right() + 1, c.expected.bottom() + 1}));
    TObject::Free(a);
  }

  // A top-level window larger than its screen opens within it.
  QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  auto* f = Create<TForm>(nullptr);
  // Starts in the middle and is 100 pixels too large each way, so the window must be both moved
  // and shrunk to match the available area.
  f->SetBounds(screen.width() / 2, 10, screen.width() + 100, screen.height() + 100);
  f->Show();
  QWidget* w = QtNativeWidget(f);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  EXPECT_EQ(w->frameGeometry(), screen);
  // The corrected size must also be written back to the model.
  EXPECT_EQ(f->Width(), screen.width());
  TObject::Free(f);
}

// A PNG file of SIZE pixels in ARGB.
std::string Png(int size, QRgb argb)
{
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(argb);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  // The string takes the array's full length, so zero bytes inside the PNG data are kept.
  return bytes.toStdString();
}

TEST_F(QtFormsTest, FormIconShowsOnItsWindowAtEverySize)
{
  const std::string small = Png(16, 0xFFFF0000u), large = Png(32, 0xFF0000FFu);
  // These views point into small and large, which must outlive every use of the icon resource.
  const std::string_view images[] = {small, large};
  const TIconResource icon{"test", images};
  auto* a = MakeChild<TChildA>(kChildA);
  a->Icon()->LoadFromResource(icon);
  a->Show();
  QIcon shown = Sub(a)->windowIcon();
  EXPECT_EQ(shown.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
  // Blue shows that the 32-pixel image itself was used, and not the red 16-pixel one scaled up.
  EXPECT_EQ(shown.pixmap(32, 32).toImage().pixel(5, 5), 0xFF0000FFu);
  // Changed later, the window follows.
  frame->Icon()->LoadFromResource(TIconResource{"test", std::span(images, 1)});
  // The frame was already on screen, so the new icon has to reach a live window. Only the first
  // image was passed, hence a single size.
  EXPECT_EQ(QtNativeWidget(frame)->windowIcon().availableSizes(), QList<QSize>{QSize(16, 16)});
  TObject::Free(a);
}

TEST_F(QtFormsTest, ChildWithoutCloseHandlerIsMinimised)
{
  auto* a = MakeChild<TChildA>(kChildA);
  a->Show();
  Sub(a)->close();
  // Without an OnClose handler the close request is turned into minimising. The form stays alive
  // and counts as visible, so the test still has to free it.
  EXPECT_EQ(a->WindowState(), wsMinimized);
  EXPECT_TRUE(Sub(a)->isMinimized());
  EXPECT_TRUE(a->Visible());
  TObject::Free(a);
}

TEST_F(QtFormsTest, ShowModalReturnsItsModalResult)
{
  struct Case {
    const char* how;
    TModalResult expected;
  };
  const Case cases[] = {{"button", mrOk}, {"close", mrCancel}, {"code", mrYes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    auto* dlg = Create<TForm>(nullptr);
    dlg->SetBounds(100, 100, 300, 200);
    auto* ok = Create<TButton>(dlg);
    ok->SetParent(dlg);
    ok->SetBounds(10, 10, 80, 25);
    ok->SetCaption("确定");
    ok->SetModalResult(mrOk);
    bool wasModal = false;
    std::string how = c.how;
    // Posted first because ShowModal blocks until the dialog ends; the function then runs inside
    // its loop. The captured references stay valid because ShowModal returns before the pass ends.
    Application->Post([&, how] {
      QWidget* w = QtNativeWidget(dlg);
      wasModal = w && QApplication::activeModalWidget() == w;
      // The button passes its own ModalResult to the form, closing the window gives mrCancel, and
      // a result set in code ends the loop by itself.
      if (how == "button") QTest::mouseClick(qobject_cast<QPushButton*>(QtNativeWidget(ok)), Qt::LeftButton);
      else if (how == "close") w->close();
      else dlg->SetModalResult(mrYes);
    });
    EXPECT_EQ(dlg->ShowModal(), c.expected);
    EXPECT_TRUE(wasModal);
    // A finished dialog is hidden, not destroyed, so the caller frees it.
    EXPECT_FALSE(QtNativeWidget(dlg)->isVisible());
    TObject::Free(dlg);
  }
}

TEST_F(QtFormsTest, BareBaseWindowIsCentredOnTheRealScreen)
{
  QSize screen = QGuiApplication::primaryScreen()->size();
  EXPECT_EQ(Screen->Width(), screen.width());
  EXPECT_EQ(Screen->Height(), screen.height());
  auto* f = Create<TfrmBase>(nullptr);
  f->Show();
  QWidget* w = QtNativeWidget(f);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  // Centring uses the full screen, not the available area, and whole-number division: on a screen
  // 800 pixels wide, left is (800 - 543) / 2 = 128.
  QRect expected((screen.width() - 543) / 2, (screen.height() - 390) / 2, 543, 390);
  EXPECT_EQ(f->BoundsRect(), (TRect{expected.left(), expected.top(), expected.right() + 1, expected.bottom() + 1}));
  EXPECT_EQ(w->frameGeometry(), expected);
  TObject::Free(f);
}

TEST_F(QtFormsTest, TopLevelFormFollowsModelAndUser)
{
  auto* f = Create<TForm>(nullptr);
  f->SetBounds(40, 30, 320, 240);
  f->SetCaption("窗体");
  f->Show();
  QWidget* w = QtNativeWidget(f);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  EXPECT_EQ(w->frameGeometry(), QRect(40, 30, 320, 240));
  EXPECT_EQ(w->windowTitle(), QString::fromUtf8("窗体"));
  f->SetBounds(50, 60, 300, 200);
  // A change made in the model shows on the window at once, without waiting for events.
  EXPECT_EQ(w->frameGeometry(), QRect(50, 60, 300, 200));
  // A resize on screen reaches the model.
  w->resize(w->width() + 20, w->height());
  // The resize was relative because QWidget::resize leaves out the window's frame: whatever the
  // borders, the outer width goes from 300 to 320.
  ASSERT_TRUE(WaitUntil([&] { return f->Width() == 320; }));
  f->Hide();
  EXPECT_FALSE(w->isVisible());
  TObject::Free(f);
}

}  // namespace

// Counts the paint events that reach any widget while it lives.
class TPaintCounter : public QObject {
public:
  // A filter on the application sees each event before its receiver does, so no widget has to be
  // registered. The application object must already exist.
  TPaintCounter() { qApp->installEventFilter(this); }
  ~TPaintCounter() override { qApp->removeEventFilter(this); }
  int count = 0;

protected:
  bool eventFilter(QObject* o, QEvent* e) override
  {
    if (e->type() == QEvent::Paint && o->isWidgetType()) ++count;
    // False lets the event go on, so counting does not change what is painted.
    return false;
  }
};

// An unseen process's windows work as on screen (an MDI child in the frame's
// area, at its place, with its client size), but nothing of them is painted;
// the same windows seen are painted.
TEST(QtUnseen, WindowsWorkButAreNeverPainted)
{
  // The seen pass is the control: it proves that the counter would have noticed paint events in
  // the unseen one.
  for (bool unseen : {false, true}) {
    SCOPED_TRACE(unseen ? "unseen" : "seen");
    // Set before the pass creates its first form, so that both windows are made in the mode under
    // test.
    QtSetUnseen(unseen);
    TPaintCounter paints;
    TForm* frame = Create<TForm>(nullptr);
    frame->SetFormStyle(fsMDIForm);
    frame->SetBounds(0, 0, 780, 560);
    Application->SetMainForm(frame);
    frame->Show();
    auto* child = Create<TChildA>(nullptr);
    LoadFormDescription(child, kChildA, "child.dfm");
    child->Show();
    auto* sub = qobject_cast<QMdiSubWindow*>(QtNativeWidget(child));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->mdiArea(), QtNativeWidget(frame)->findChild<QMdiArea*>());
    EXPECT_EQ(sub->geometry(), QRect(30, 20, 400, 300));
    EXPECT_EQ(child->ClientWidth(), sub->widget()->width());
    // Asks for painting at once, so a count of zero cannot merely mean that nothing needed to be
    // drawn.
    sub->widget()->repaint();
    QTest::qWait(50);
    Drain();
    if (unseen) EXPECT_EQ(paints.count, 0);
    else EXPECT_GT(paints.count, 0);
    TObject::Free(child);
    Application->SetMainForm(nullptr);
    TObject::Free(frame);
    Drain();
  }
  QtSetUnseen(false);
}
