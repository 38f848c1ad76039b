// Controls on screen: alignment, panels, splitters, labels, combo boxes,
// check boxes, progress bars, tool bars in a cool bar, tree views, menus.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "platform/forms/ComCtrls.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/ImgList.h"
#include "platform/forms/StdCtrls.h"
#include "tests/platform/qt/QtTestSupport.h"

namespace {

// The model's position and size as a QRect, ready to compare with a widget's geometry().
QRect Bounds(const TControl* c) { return QRect(c->Left(), c->Top(), c->Width(), c->Height()); }

// An image list of solid squares, one colour per image.
TImageList* SolidImages(TComponent* owner, std::initializer_list<uint32_t> colours, int size = 16)
{
  auto* list = Create<TImageList>(owner);
  list->SetWidth(size);
  list->SetHeight(size);
  // Pixels are 0xAARRGGBB; a 16 x 16 image takes 256 of them.
  for (uint32_t c : colours) list->Add(TImageData{std::vector<uint32_t>(size_t(size * size), c)});
  return list;
}

// Gives each test a form of its own. The tests compare model controls with the Qt widgets
// QtNativeWidget returns for them, then drive either side to see the other follow.
class QtControlsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    form = Create<TForm>(nullptr);
    form->SetBounds(20, 20, 420, 320);
  }
  void TearDown() override
  {
    TObject::Free(form);
    Drain();
  }
  template <class T>
  T* Add(TWinControl* parent, TAlign align = alNone)
  {
    // Owner and parent are separate: the form owns every control made here, even a button whose
    // parent is a tool bar, and TearDown frees the form alone.
    T* c = Create<T>(form);
    c->SetParent(parent);
    if (align != alNone) c->SetAlign(align);
    return c;
  }
  void ShowForm()
  {
    form->Show();
    // A failed ASSERT here leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(QtNativeWidget(form)));
  }
  TForm* form = nullptr;
};

TEST_F(QtControlsTest, AlignedPanelsAndSplitterFollowTheModel)
{
  auto* top = Add<TPanel>(form, alTop);
  top->SetHeight(40);
  auto* left = Add<TPanel>(form, alLeft);
  left->SetWidth(100);
  auto* split = Add<TSplitter>(form);
  // Put at x = 100, the left panel's right edge, before it is aligned, so that alignment places it
  // after the panel and not before.
  split->SetLeft(100);
  split->SetAlign(alLeft);
  auto* client = Add<TPanel>(form, alClient);
  client->SetBevelOuter(bvLowered);
  ShowForm();

  QWidget* content = QtClientWidget(form);
  for (TControl* c : {static_cast<TControl*>(top), static_cast<TControl*>(left), static_cast<TControl*>(split),
                      static_cast<TControl*>(client)}) {
    SCOPED_TRACE(std::string(c->ClassName()));
    ASSERT_NE(QtNativeWidget(c), nullptr);
    EXPECT_EQ(QtNativeWidget(c)->parentWidget(), content);
    EXPECT_EQ(QtNativeWidget(c)->geometry(), Bounds(c));
  }
  // The client panel fills what the window gives the form.
  EXPECT_EQ(client->Left() + client->Width(), content->width());
  EXPECT_EQ(top->Height() + client->Height(), content->height());

  // Resized from the Qt side, as a user would. The change reaches the model through events, hence
  // the wait before the comparison.
  QtNativeWidget(form)->resize(QtNativeWidget(form)->width() + 30, QtNativeWidget(form)->height() + 10);
  ASSERT_TRUE(WaitUntil([&] { return client->Left() + client->Width() == content->width(); }));
  EXPECT_EQ(QtNativeWidget(client)->geometry(), Bounds(client));

  // Dragging the splitter resizes its neighbour through the model.
  QWidget* sw = QtNativeWidget(split);
  QTest::mousePress(sw, Qt::LeftButton, {}, QPoint(1, 10));
  QTest::mouseMove(sw, QPoint(21, 10));
  // The splitter has moved 20 px with the mouse by now, so the pointer that was at x = 21 is at x
  // = 1 of it. The panel grows by 21 - 1 = 20, from 100 to 120.
  QTest::mouseRelease(QtNativeWidget(split), Qt::LeftButton, {}, QPoint(1, 10));
  EXPECT_EQ(left->Width(), 120);
  EXPECT_EQ(split->Left(), 120);
  EXPECT_EQ(QtNativeWidget(left)->width(), 120);
  sw = QtNativeWidget(split);
  QTest::mousePress(sw, Qt::LeftButton, {}, QPoint(1, 10));
  // 301 px to the left would make the panel 120 - 301 = -181 px wide; the splitter stops at
  // MinSize.
  QTest::mouseMove(sw, QPoint(-300, 10));
  QTest::mouseRelease(sw, Qt::LeftButton, {}, QPoint(-300, 10));
  EXPECT_EQ(left->Width(), split->MinSize());
}

TEST_F(QtControlsTest, ControlAddedToAShownFormIsRealised)
{
  ShowForm();
  auto* label = Add<TLabel>(form);
  label->SetBounds(5, 6, 80, 14);
  // A doubled ampersand in a caption stands for one, and the label widget gets the text already
  // reduced.
  label->SetCaption("标签&&说明");
  auto* w = qobject_cast<QLabel*>(QtNativeWidget(label));
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->text(), QString::fromUtf8("标签&说明"));
  EXPECT_EQ(w->geometry(), QRect(5, 6, 80, 14));
  label->Hide();
  EXPECT_FALSE(w->isVisible());
}

TEST_F(QtControlsTest, ComboBoxRaisesOnChangeOnlyForUserPicks)
{
  auto* pick = Add<TComboBox>(form);
  pick->SetStyle(csDropDownList);
  pick->Items()->Add("一");
  pick->Items()->Add("二");
  pick->Items()->Add("三");
  pick->SetItemIndex(0);
  int changes = 0;
  pick->OnChange = [&](TObject*) { ++changes; };
  ShowForm();
  auto* w = qobject_cast<QComboBox*>(QtNativeWidget(pick));
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->isEditable());
  EXPECT_EQ(w->count(), 3);
  EXPECT_EQ(w->currentIndex(), 0);
  QTest::keyClick(w, Qt::Key_Down);
  EXPECT_EQ(pick->ItemIndex(), 1);
  EXPECT_EQ(changes, 1);
  // Set by the program, the index reaches the widget but raises no OnChange: the count stays at 1.
  pick->SetItemIndex(2);
  EXPECT_EQ(w->currentIndex(), 2);
  EXPECT_EQ(changes, 1);

  auto* edit = Add<TComboBox>(form);
  edit->SetTop(40);
  edit->SetStyle(csDropDown);
  edit->Items()->Add("甲");
  int edits = 0;
  edit->OnChange = [&](TObject*) { ++edits; };
  auto* ew = qobject_cast<QComboBox*>(QtNativeWidget(edit));
  ASSERT_NE(ew, nullptr);
  ASSERT_TRUE(ew->isEditable());
  // Two key strokes are two changes of the text, so OnChange comes twice; the SetText below adds
  // none.
  QTest::keyClicks(ew->lineEdit(), "ab");
  EXPECT_EQ(edit->Text(), "ab");
  EXPECT_EQ(edits, 2);
  edit->SetText("甲");
  EXPECT_EQ(ew->currentText(), QString::fromUtf8("甲"));
  EXPECT_EQ(edits, 2);
}

TEST_F(QtControlsTest, CheckBoxAndProgressBar)
{
  auto* check = Add<TCheckBox>(form);
  check->SetCaption("明细");
  int clicks = 0;
  check->OnClick = [&](TObject*) { ++clicks; };
  auto* progress = Add<TProgressBar>(form);
  progress->SetTop(30);
  progress->SetMax(200);
  ShowForm();
  auto* cw = qobject_cast<QCheckBox*>(QtNativeWidget(check));
  ASSERT_NE(cw, nullptr);
  EXPECT_EQ(cw->text(), QString::fromUtf8("明细"));
  // Clicked near the left edge, on the box itself, as the empty part of a wide check box does not
  // react.
  QTest::mouseClick(cw, Qt::LeftButton, {}, QPoint(5, cw->height() / 2));
  EXPECT_TRUE(check->Checked());
  EXPECT_EQ(clicks, 1);
  check->SetChecked(false);
  EXPECT_FALSE(cw->isChecked());

  auto* pw = qobject_cast<QProgressBar*>(QtNativeWidget(progress));
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(pw->maximum(), 200);
  // Steps come at most a frame apart on the screen: the last one shows by
  // the next frame, an end at once.
  progress->SetPosition(10);
  // Follows the step to 10 without a pause, so 10 may never show, and the widget is given up to a
  // second to reach 150.
  progress->SetPosition(150);
  EXPECT_TRUE(QTest::qWaitFor([&] { return pw->value() == 150; }, 1000));
  // 500 is beyond the maximum of 200 and is cut to it. This check and the one for 0 do not wait.
  progress->SetPosition(500);
  EXPECT_EQ(pw->value(), 200);
  progress->SetPosition(0);
  EXPECT_EQ(pw->value(), 0);
}

TEST_F(QtControlsTest, ToolBarInCoolBarShowsCaptionedButtonsInOrder)
{
  auto* cool = Add<TCoolBar>(form);
  // Made without a parent, since the cool bar's band places it: SetControl below puts it into the
  // cool bar's client widget.
  auto* bar = Create<TToolBar>(form);
  cool->Bands()->Add();
  cool->Bands()->Band(0)->SetControl(bar);
  bar->SetShowCaptions(true);
  bar->SetImages(SolidImages(form, {0xFFFF0000u, 0xFF00FF00u}));
  // Made out of order: the positions decide.
  auto* close = Add<TToolButton>(bar);
  // The left edges 70, 60 and 0 give the order open, separator, close, the reverse of the order of
  // creation.
  close->SetBounds(70, 0, 50, 30);
  close->SetCaption("关闭");
  close->SetImageIndex(1);
  auto* sep = Add<TToolButton>(bar);
  sep->SetBounds(60, 0, 8, 30);
  sep->SetStyle(tbsSeparator);
  auto* open = Add<TToolButton>(bar);
  open->SetBounds(0, 0, 50, 30);
  open->SetCaption("打开");
  open->SetImageIndex(0);
  int opens = 0;
  open->OnClick = [&](TObject*) { ++opens; };
  ShowForm();

  auto* tb = qobject_cast<QToolBar*>(QtNativeWidget(bar));
  ASSERT_NE(tb, nullptr);
  EXPECT_EQ(tb->parentWidget(), QtClientWidget(cool));
  EXPECT_EQ(tb->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  QList<QAction*> actions = tb->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->text(), QString::fromUtf8("打开"));
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2]->text(), QString::fromUtf8("关闭"));
  EXPECT_FALSE(actions[0]->icon().isNull());
  // The middle pixel of the icon is red, so image index 0 picked the first square of the list.
  EXPECT_EQ(actions[0]->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(255, 0, 0));

  auto* ow = qobject_cast<QToolButton*>(QtNativeWidget(open));
  ASSERT_NE(ow, nullptr);
  QTest::mouseClick(ow, Qt::LeftButton);
  EXPECT_EQ(opens, 1);
  open->SetEnabled(false);
  EXPECT_FALSE(actions[0]->isEnabled());
  // Hiding keeps the action in the bar and makes it invisible; freeing the button takes it out,
  // from 3 to 2.
  close->Hide();
  EXPECT_FALSE(actions[2]->isVisible());
  TObject::Free(close);
  EXPECT_EQ(tb->actions().size(), 2);
}

TEST_F(QtControlsTest, TreeViewShowsNodesImagesAndStateImages)
{
  auto* tree = Add<TTreeView>(form, alClient);
  tree->SetImages(SolidImages(form, {0xFF0000FFu}));
  tree->SetStateImages(SolidImages(form, {0xFF00FF00u, 0xFFFF0000u}));
  TTreeNode* root = tree->Items()->Add(nullptr, "全部");
  root->SetImageIndex(0);
  root->SetStateIndex(1);
  TTreeNode* one = tree->Items()->AddChild(root, "一");
  tree->Items()->AddChild(root, "二");
  bool allow = true;
  // The handler answers through its reference argument. It reads allow at each call, so setting
  // that to false later forbids expanding without a new handler.
  tree->OnExpanding = [&](TObject*, TTreeNode*, bool& a) { a = allow; };
  ShowForm();

  auto* tw = qobject_cast<QTreeWidget*>(QtNativeWidget(tree));
  ASSERT_NE(tw, nullptr);
  EXPECT_EQ(QtClientWidget(tree), tw->viewport());
  ASSERT_EQ(tw->topLevelItemCount(), 1);
  QTreeWidgetItem* ri = tw->topLevelItem(0);
  EXPECT_EQ(ri->text(0), QString::fromUtf8("全部"));
  EXPECT_EQ(ri->childCount(), 2);
  EXPECT_FALSE(ri->icon(0).isNull());

  // The state image is drawn left of the node's image and text.
  QRect r = tw->visualItemRect(ri);
  // A grab is a copy of the pixels, so each state change needs a new one. At 4 px from the item's
  // left edge the sample lies inside the 16 px state image.
  QImage shot = tw->viewport()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(r.left() + 4, r.center().y()), QColor(255, 0, 0));
  root->SetStateIndex(0);
  shot = tw->viewport()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(r.left() + 4, r.center().y()), QColor(0, 255, 0));

  root->Expand(false);
  EXPECT_TRUE(ri->isExpanded());
  tw->collapseItem(ri);
  EXPECT_FALSE(root->Expanded());
  allow = false;
  // The widget itself asks to expand and the handler refuses, so widget and model must both stay
  // closed.
  tw->expandItem(ri);
  EXPECT_FALSE(root->Expanded());
  EXPECT_FALSE(tw->topLevelItem(0)->isExpanded());

  tw->setCurrentItem(ri->child(0));
  EXPECT_EQ(tree->Selected(), one);
  tree->Items()->AddChild(root, "三");
  ASSERT_EQ(tw->topLevelItem(0)->childCount(), 3);
  EXPECT_EQ(tw->topLevelItem(0)->child(2)->text(0), QString::fromUtf8("三"));
  // The deleted node is the selected one; no neighbour may become current in its place.
  one->Delete();
  EXPECT_EQ(tw->topLevelItem(0)->childCount(), 2);
  EXPECT_EQ(tw->currentItem(), nullptr);
}

TEST_F(QtControlsTest, MainMenuHasImagesShortCutsAndSeparators)
{
  auto* menu = Create<TMainMenu>(form);
  menu->SetImages(SolidImages(form, {0xFF0000FFu}));
  auto* file = Create<TMenuItem>(form);
  file->SetCaption("文件(&F)");
  menu->Items()->Add(file);
  auto* open = Create<TMenuItem>(form);
  open->SetCaption("打开(&O)");
  open->SetImageIndex(0);
  open->SetShortCut(scCtrl | 'O');
  file->Add(open);
  auto* line = Create<TMenuItem>(form);
  // A caption of a single hyphen makes the item a separator.
  line->SetCaption("-");
  file->Add(line);
  auto* quit = Create<TMenuItem>(form);
  quit->SetCaption("退出");
  quit->SetEnabled(false);
  file->Add(quit);
  int opens = 0;
  open->OnClick = [&](TObject*) { ++opens; };
  form->SetMenu(menu);
  ShowForm();

  auto* win = qobject_cast<QMainWindow*>(QtNativeWidget(form));
  ASSERT_NE(win, nullptr);
  QList<QAction*> top = win->menuBar()->actions();
  ASSERT_EQ(top.size(), 1);
  EXPECT_EQ(top[0]->text(), QString::fromUtf8("文件(&F)"));
  QMenu* m = top[0]->menu();
  ASSERT_NE(m, nullptr);
  QList<QAction*> items = m->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
  EXPECT_FALSE(items[0]->icon().isNull());
  EXPECT_TRUE(items[1]->isSeparator());
  EXPECT_FALSE(items[2]->isEnabled());
  items[0]->trigger();
  EXPECT_EQ(opens, 1);
  // A model change rebuilds the bar.
  quit->SetEnabled(true);
  // Read again from the menu bar, as the actions in items may be gone once the bar is rebuilt.
  EXPECT_TRUE(win->menuBar()->actions()[0]->menu()->actions()[2]->isEnabled());
}

}  // namespace
