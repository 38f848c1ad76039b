// Menu bars: rebuilt from the model's merged items whenever the model's menu
// (or a merged child's) changes.
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>

#include "platform/qt/QtFormHandle.h"
#include "platform/qt/QtPlatform.h"

namespace qtr {

// Only a form that is not a child rebuilds a bar of its own. A child passes the change to the
// frame's menu, and only while that menu has this one merged.
void TFormHandle::HookMenu()
{
  TMainMenu* menu = FForm->Menu();
  // The handlers are stored in the model's menu, so they hold their own share of the flag and can
  // still read it once this handle is gone.
  std::shared_ptr<bool> alive = FAlive;
  if (menu) {
    if (FIsChild) {
      // A child's menu shows in the frame while it is merged there.
      menu->OnChange = [alive, menu](TMenu*) {
        if (!*alive) return;
        TCustomForm* frame = Application ? Application->MainForm() : nullptr;
        if (frame && frame->Menu() && frame->Menu()->Merged() == menu) frame->Menu()->MenuChanged();
      };
    } else {
      menu->OnChange = [alive, this](TMenu*) {
        if (*alive) RebuildMenuBar();
      };
    }
  }
  if (FIsChild) {
    TCustomForm* frame = Application ? Application->MainForm() : nullptr;
    if (frame && frame->Menu() && frame->ActiveMDIChild() == FForm) frame->Menu()->MenuChanged();
  } else {
    RebuildMenuBar();
  }
}

// Compares addresses only and never reads through ITEM, so the caller may pass a pointer whose
// item has been deleted. The walk starts from the items merged now and covers submenus at any
// depth.
bool TFormHandle::ItemInMenu(const TMenuItem* item) const
{
  TMainMenu* menu = FForm->Menu();
  if (!menu) return false;
  std::vector<const TMenuItem*> todo;
  for (TMenuItem* i : menu->MergedItems()) todo.push_back(i);
  while (!todo.empty()) {
    const TMenuItem* i = todo.back();
    todo.pop_back();
    if (i == item) return true;
    for (int k = 0; k < i->Count(); ++k) todo.push_back(i->Items(k));
  }
  return false;
}

QAction* TFormHandle::BuildAction(TMenuItem* item, QObject* parent)
{
  auto* a = new QAction(Text(item->Caption()), parent);
  a->setShortcut(KeySequence(item->ShortCut()));
  a->setEnabled(item->Enabled());
  a->setVisible(item->Visible());
  // Qt ignores setChecked on an action that is not checkable, so setCheckable comes first.
  if (item->Checked()) {
    a->setCheckable(true);
    a->setChecked(true);
  }
  if (TMenu* m = item->GetParentMenu()) {
    QPixmap px = QtImage(m->Images(), item->ImageIndex());
    if (!px.isNull()) a->setIcon(QIcon(px));
  }
  a->setProperty("groupIndex", int(item->GroupIndex()));
  std::shared_ptr<bool> alive = FAlive;
  // The order of the tests matters: ItemInMenu reads this handle, so the flag is tested first, and
  // ITEM is used only once it has been found in the menu.
  QObject::connect(a, &QAction::triggered, a, [this, alive, item] {
    // The item may have gone since the bar was built.
    if (!*alive || !ItemInMenu(item)) return;
    Guard(item, [&] { item->Click(); });
  });
  return a;
}

// Recurses for items with children. Each submenu has M as its parent because addMenu takes no
// ownership, so deleting the top menu deletes the whole tree.
QMenu* TFormHandle::BuildMenu(TMenuItem* item, QWidget* parent)
{
  auto* m = new QMenu(Text(item->Caption()), parent);
  m->menuAction()->setVisible(item->Visible());
  m->menuAction()->setEnabled(item->Enabled());
  m->menuAction()->setProperty("groupIndex", int(item->GroupIndex()));
  for (int i = 0; i < item->Count(); ++i) {
    TMenuItem* sub = item->Items(i);
    if (sub->IsLine()) {
      m->addSeparator()->setVisible(sub->Visible());
    } else if (sub->Count() > 0) {
      m->addMenu(BuildMenu(sub, m));
    } else {
      m->addAction(BuildAction(sub, m));
    }
  }
  return m;
}

void TFormHandle::RetireBar()
{
  auto* win = qobject_cast<QMainWindow*>(FWidget.data());
  for (QPointer<QObject>& o : FBarItems) {
    // Null when Qt has already deleted the object, for example with its window.
    if (!o) continue;
    // Deleted later: the bar may be rebuilt from one of its own actions.
    if (auto* m = qobject_cast<QMenu*>(o.data())) {
      if (win) win->menuBar()->removeAction(m->menuAction());
      // The search is recursive, so it reaches actions in submenus too. They are cut off now
      // because deleteLater leaves them alive until the event loop runs.
      for (QAction* a : m->findChildren<QAction*>()) QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
      m->deleteLater();
    } else if (auto* a = qobject_cast<QAction*>(o.data())) {
      if (win) win->menuBar()->removeAction(a);
      QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
      a->deleteLater();
    }
  }
  FBarItems.clear();
}

void TFormHandle::RebuildMenuBar()
{
  auto* win = qobject_cast<QMainWindow*>(FWidget.data());
  if (!win || FIsChild || FForm->IsDestroying()) return;
  // Comes before the test for a missing menu, so a form that lost its menu keeps no old entries in
  // its hidden bar.
  RetireBar();
  QMenuBar* bar = win->menuBar();
  TMainMenu* menu = FForm->Menu();
  bar->setVisible(menu != nullptr);
  if (!menu) return;
  for (TMenuItem* item : menu->MergedItems()) {
    if (item->Count() > 0) {
      QMenu* m = BuildMenu(item, win);
      bar->addMenu(m);
      // Only top-level entries are recorded; what lies below them goes with its menu.
      FBarItems.emplace_back(m);
    } else {
      QAction* a = BuildAction(item, win);
      bar->addAction(a);
      FBarItems.emplace_back(a);
    }
  }
}

void RebuildMenuBar(TCustomForm* form)
{
  if (TMainMenu* m = form ? form->Menu() : nullptr) m->MenuChanged();
}

}  // namespace qtr

using namespace qtr;

std::vector<std::string> QtMenuBarTitles(const TCustomForm* form)
{
  std::vector<std::string> titles;
  auto* win = qobject_cast<QMainWindow*>(QtNativeWidget(form));
  // isVisibleTo ignores whether the window itself is shown, so titles can be read before the form
  // appears.
  if (!win || !win->menuBar()->isVisibleTo(win)) return titles;
  for (QAction* a : win->menuBar()->actions())
    if (a->isVisible() && !a->isSeparator()) titles.push_back(Utf8(a->text()));
  return titles;
}
