// Forms: top-level windows, the MDI frame with its area, MDI children as
// sub-windows, and menu bars rebuilt from the model's merged items.
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/forms/ImgList.h"
#include "platform/qt/QtInternal.h"
#include "platform/qt/QtPlatform.h"

namespace qtr {
namespace {

class TFormHandle;

// The form's client area: its children live here.
class TContent final : public QWidget {
public:
  explicit TContent(TFormHandle* owner) : FOwner(owner) {}
  TFormHandle* FOwner;

protected:
  void resizeEvent(QResizeEvent* e) override;
};

// A form's window: its own QMainWindow (the MDI frame among them) or a
// QMdiSubWindow in the frame's area. Both tell the handle the same events.
template <class Base>
class TFormWindow final : public Base {
public:
  explicit TFormWindow(TFormHandle* owner) : FOwner(owner) {}
  TFormHandle* FOwner;

protected:
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
};
using TWindow = TFormWindow<QMainWindow>;
using TSubWindow = TFormWindow<QMdiSubWindow>;

TWindowState StateOf(Qt::WindowStates s)
{
  if (s & Qt::WindowMinimized) return wsMinimized;
  if (s & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

class TFormHandle final : public THandle {
public:
  explicit TFormHandle(TCustomForm* form);
  ~TFormHandle() override;
  bool ClientSize(int& width, int& height) override;
  void Attached() override;

  void CloseRequested(QCloseEvent* e);
  void FrameChanged();
  void StateChanged();
  void ContentResized();
  void RebuildMenuBar();
  void ChildGeometryChanged() { LayoutArea(); }

private:
  void Apply(TChange what) override;
  void ApplyAll() override;
  void ApplyVisible() override;
  void ApplyCaption() override;
  void ApplyColour() override;
  void ApplyGeometry();
  void ApplyIcon();
  void ApplyStyle();
  void HookMenu();
  void LayoutArea();
  QRect FitFrame(QRect r) const;
  void SubWindowActivated(QMdiSubWindow* sub);
  bool ItemInMenu(const TMenuItem* item) const;
  QMenu* BuildMenu(TMenuItem* item, QWidget* parent);
  QAction* BuildAction(TMenuItem* item, QObject* parent);
  void RetireBar();

  TCustomForm* FForm;
  bool FIsChild;
  bool FSyncing = false;
  bool FShown = false;
  bool FMarginsKnown = false;  // the window manager's frame is measured
  QPointer<QMdiArea> FArea;  // the frame's own area, or the one a child lives in
  QPointer<TContent> FContent;
  std::vector<QPointer<QObject>> FBarItems;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

void TContent::resizeEvent(QResizeEvent* e)
{
  QWidget::resizeEvent(e);
  if (FOwner) FOwner->ContentResized();
}

template <class Base>
void TFormWindow<Base>::closeEvent(QCloseEvent* e)
{
  if (FOwner) FOwner->CloseRequested(e);
  else Base::closeEvent(e);
}
template <class Base>
void TFormWindow<Base>::moveEvent(QMoveEvent* e)
{
  Base::moveEvent(e);
  if (FOwner) FOwner->FrameChanged();
}
template <class Base>
void TFormWindow<Base>::resizeEvent(QResizeEvent* e)
{
  Base::resizeEvent(e);
  if (FOwner) FOwner->FrameChanged();
}
template <class Base>
void TFormWindow<Base>::changeEvent(QEvent* e)
{
  Base::changeEvent(e);
  if (FOwner && e->type() == QEvent::WindowStateChange) FOwner->StateChanged();
}

QKeySequence CloseChildKey() { return QKeySequence(Qt::CTRL | Qt::Key_F4); }

QMdiArea* FrameArea()
{
  TCustomForm* frame = Application ? Application->MainForm() : nullptr;
  if (!frame || frame->FormStyle() != fsMDIForm) throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
  // The frame belongs to its own module: only that module may realise it.
  QWidget* w = QtNativeWidget(frame);
  QMdiArea* area = w ? w->findChild<QMdiArea*>(QLatin1String(kMdiAreaName)) : nullptr;
  if (!area) throw EInvalidOperation("Cannot create form. The MDI frame is not on screen");
  return area;
}

TFormHandle::TFormHandle(TCustomForm* form)
    : THandle(form), FForm(form), FIsChild(form->FormStyle() == fsMDIChild)
{
  QWidget* window = nullptr;
  if (FIsChild) {
    QMdiArea* area = FrameArea();
    FArea = area;
    auto* sub = new TSubWindow(this);
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    FContent = new TContent(this);
    sub->setWidget(FContent);
    area->addSubWindow(sub);
    // Ctrl+F4 is the frame's (see below); where the system menu has it too,
    // the two would cancel each other out.
    if (QMenu* system = sub->systemMenu())
      for (QAction* a : system->actions()) {
        QList<QKeySequence> keys = a->shortcuts();
        if (keys.removeAll(CloseChildKey())) a->setShortcuts(keys);
      }
    window = sub;
  } else {
    auto* win = new TWindow(this);
    win->menuBar()->setNativeMenuBar(false);
    FContent = new TContent(this);
    win->setCentralWidget(FContent);
    if (form->FormStyle() == fsMDIForm) {
      auto* area = new QMdiArea(FContent);
      area->setObjectName(QLatin1String(kMdiAreaName));
      area->setProperty(kBarrierProp, true);
      area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      QObject::connect(area, &QMdiArea::subWindowActivated, win, [this](QMdiSubWindow* s) { SubWindowActivated(s); });
      // Users of MDI applications close the active child with Ctrl+F4,
      // wherever the focus is in the frame.
      auto* closeChild = new QShortcut(CloseChildKey(), win);
      QObject::connect(closeChild, &QShortcut::activated, area, &QMdiArea::closeActiveSubWindow);
      FArea = area;
    }
    window = win;
  }
  Init(window, FContent);
}

TFormHandle::~TFormHandle()
{
  *FAlive = false;
  if (TMainMenu* m = FForm->Menu()) m->OnChange = nullptr;
  if (FContent) FContent->FOwner = nullptr;
  if (auto* w = dynamic_cast<TWindow*>(FWidget.data())) w->FOwner = nullptr;
  if (auto* s = dynamic_cast<TSubWindow*>(FWidget.data())) {
    s->FOwner = nullptr;
    // Leave the area first, so that it activates another child while this
    // window is still whole.
    if (FArea) FArea->removeSubWindow(s);
  }
  RetireBar();
  // Closing the application's main form ends the application.
  if (Application && Application->MainForm() == FForm && FShown && !Application->Terminated()) {
    Application->Terminate();
    QCoreApplication::quit();
  }
}

bool TFormHandle::ClientSize(int& width, int& height)
{
  if (!FShown || !FContent) return false;
  width = FContent->width();
  height = FContent->height();
  return true;
}

void TFormHandle::ApplyAll()
{
  THandle::ApplyAll();
  ApplyStyle();
  ApplyIcon();
  HookMenu();
}

void TFormHandle::Attached()
{
  FAttached = true;
  RealiseChildren();
  ApplyVisible();
}

void TFormHandle::Apply(TChange what)
{
  switch (what) {
    case TChange::Bounds:
      if (!FSyncing) ApplyGeometry();
      break;
    case TChange::WindowState:
      if (!FSyncing) ApplyVisible();
      break;
    case TChange::Menu: HookMenu(); break;
    case TChange::Style: ApplyStyle(); break;
    case TChange::Icon: ApplyIcon(); break;
    case TChange::ZOrder:
      if (!FWidget || !FWidget->isVisible()) break;
      if (FIsChild) {
        if (FArea) FArea->setActiveSubWindow(static_cast<QMdiSubWindow*>(FWidget.data()));
      } else {
        FWidget->raise();
        FWidget->activateWindow();
      }
      break;
    case TChange::Font:
      if (FContent) FContent->setFont(QtFont(*FForm->Font()));
      break;
    case TChange::Cursor:
      if (FContent) SetCursorShape(FContent, FForm->Cursor());
      break;
    case TChange::Parent: break;
    default: THandle::Apply(what);
  }
}

void TFormHandle::ApplyCaption()
{
  if (FWidget) FWidget->setWindowTitle(Text(FForm->Caption()));
}

void TFormHandle::ApplyColour()
{
  if (!FContent) return;
  QPalette p = FContent->palette();
  p.setColor(QPalette::Window, Colour(FForm->Color()));
  FContent->setPalette(p);
  FContent->setAutoFillBackground(true);
}

void TFormHandle::ApplyIcon()
{
  if (!FWidget) return;
  QIcon icon;
  for (std::string_view png : FForm->Icon()->Images()) {
    QPixmap px;
    if (px.loadFromData(reinterpret_cast<const uchar*>(png.data()), uint(png.size()), "PNG")) icon.addPixmap(px);
  }
  // An empty icon gives the window system's default back.
  FWidget->setWindowIcon(icon);
}

void TFormHandle::ApplyStyle()
{
  if (FIsChild || !FWidget || FWidget->isVisible()) return;
  Qt::WindowFlags f = Qt::Window;
  switch (FForm->BorderStyle()) {
    case bsNone: f |= Qt::FramelessWindowHint; break;
    case bsDialog: f = Qt::Dialog; break;
    case bsToolWindow:
    case bsSizeToolWin: f = Qt::Tool; break;
    default: break;
  }
  if (FForm->FormStyle() == fsStayOnTop) f |= Qt::WindowStaysOnTopHint;
  FWidget->setWindowFlags(f);
}

void TFormHandle::ApplyGeometry()
{
  QWidget* w = FWidget;
  if (!w) return;
  bool sizeOnly = !FShown && (FForm->Position() == poDefault || FForm->Position() == poDefaultPosOnly);
  // Stored bounds that do not fit the screen or area are moved and shrunk
  // into it; the model learns the result when the window reports it.
  QRect r = FitFrame(QRect(FForm->Left(), FForm->Top(), FForm->Width(), FForm->Height()));
  FSyncing = true;
  if (FIsChild) {
    if (sizeOnly) w->resize(r.size());
    else w->setGeometry(r);
  } else {
    // The model's bounds are the outer frame's; Qt sizes the inside.
    QRect fg = w->frameGeometry(), g = w->geometry();
    int dw = fg.width() - g.width(), dh = fg.height() - g.height();
    if (dw || dh) FMarginsKnown = true;
    if (!sizeOnly) w->move(r.topLeft());
    w->resize(std::max(0, r.width() - dw), std::max(0, r.height() - dh));
  }
  FSyncing = false;
  if (FShown && r != QRect(FForm->Left(), FForm->Top(), FForm->Width(), FForm->Height())) FrameChanged();
}

// R bounded by the space the window opens in: a child's by the area's
// viewport, a top-level window's by the available part of its screen.
QRect FitInto(QRect r, const QRect& space)
{
  if (space.isEmpty()) return r;
  r.setWidth(std::min(r.width(), space.width()));
  r.setHeight(std::min(r.height(), space.height()));
  r.moveLeft(std::clamp(r.left(), space.left(), space.right() + 1 - r.width()));
  r.moveTop(std::clamp(r.top(), space.top(), space.bottom() + 1 - r.height()));
  return r;
}

QRect TFormHandle::FitFrame(QRect r) const
{
  if (FIsChild) return FArea ? FitInto(r, FArea->viewport()->rect()) : r;
  QScreen* screen = QGuiApplication::screenAt(r.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? FitInto(r, screen->availableGeometry()) : r;
}

void TFormHandle::ApplyVisible()
{
  QWidget* w = FWidget;
  if (!w || !FAttached) return;
  if (!FForm->Visible()) {
    w->hide();
    return;
  }
  if (!FIsChild && !w->isVisible())
    w->setWindowModality(FForm->FormState().Contains(fsModal) ? Qt::ApplicationModal : Qt::NonModal);
  FSyncing = true;
  switch (FForm->WindowState()) {
    case wsMaximized: w->showMaximized(); break;
    case wsMinimized: w->showMinimized(); break;
    default:
      w->showNormal();
      break;
  }
  FSyncing = false;
  bool first = !FShown;
  FShown = true;
  if (FIsChild) {
    if (FArea) FArea->setActiveSubWindow(static_cast<QMdiSubWindow*>(w));
  } else {
    w->raise();
    w->activateWindow();
  }
  if (first && FForm->WindowState() == wsNormal) {
    // Frame margins are known once the window is shown.
    if (!FIsChild) ApplyGeometry();
    FrameChanged();
  }
  ContentResized();
}

void TFormHandle::StateChanged()
{
  if (FSyncing || !FWidget || FForm->IsDestroying()) return;
  TWindowState s = StateOf(FWidget->windowState());
  if (s == FForm->WindowState()) return;
  FSyncing = true;
  Guard(FForm, [&] { FForm->SetWindowState(s); });
  FSyncing = false;
}

void TFormHandle::FrameChanged()
{
  QWidget* w = FWidget;
  if (FSyncing || !FShown || !w || FForm->IsDestroying() || (w->windowState() & Qt::WindowMinimized)) return;
  if (!FIsChild && !FMarginsKnown && w->frameGeometry() != w->geometry() && !(w->windowState() & Qt::WindowMaximized)) {
    // A window manager tells its frame's size only once the window is up:
    // the window is fitted again with it, once.
    FMarginsKnown = true;
    ApplyGeometry();
  }
  QRect r = FIsChild ? w->geometry() : w->frameGeometry();
  FSyncing = true;
  Guard(FForm, [&] { FForm->SetBounds(r.x(), r.y(), r.width(), r.height()); });
  FSyncing = false;
}

void TFormHandle::ContentResized()
{
  if (!FShown || FForm->IsDestroying()) return;
  Guard(FForm, [&] {
    FForm->Realign();
    LayoutArea();
    if (FForm->OnResize) FForm->OnResize(FForm);
  });
}

void TFormHandle::LayoutArea()
{
  if (FIsChild || !FArea || !FContent) return;
  // The area takes what the aligned controls leave.
  QRect r = FContent->rect();
  for (int i = 0; i < FForm->ControlCount(); ++i) {
    TControl* c = FForm->Controls(i);
    if (!c->Visible()) continue;
    switch (c->Align()) {
      case alTop: r.setTop(std::max(r.top(), c->Top() + c->Height())); break;
      case alBottom: r.setBottom(std::min(r.bottom(), c->Top() - 1)); break;
      case alLeft: r.setLeft(std::max(r.left(), c->Left() + c->Width())); break;
      case alRight: r.setRight(std::min(r.right(), c->Left() - 1)); break;
      default: break;
    }
  }
  FArea->setGeometry(r);
  FArea->lower();
  FArea->show();
}

void TFormHandle::SubWindowActivated(QMdiSubWindow* sub)
{
  if (!sub || FForm->IsDestroying()) return;
  TControl* c = QtControlOf(sub->widget());
  if (!c || c->IsDestroying() || !IsClassNamed(c, "TCustomForm")) return;
  auto* child = static_cast<TCustomForm*>(c);
  if (child->FormStyle() != fsMDIChild || !child->Visible()) return;
  Guard(FForm, [&] { FForm->ActivateMDIChild(child); });
}

void TFormHandle::CloseRequested(QCloseEvent* e)
{
  // The model decides: its Close hides, minimises or frees the window.
  e->ignore();
  if (FForm->IsDestroying()) return;
  std::shared_ptr<bool> alive = FAlive;
  TCustomForm* form = FForm;
  Guard(form, [&] { form->Close(); });
  if (*alive && Application && Application->MainForm() == form && !form->Visible()) {
    Application->Terminate();
    QCoreApplication::quit();
  }
}

// ---- menus ---------------------------------------------------------------------

void TFormHandle::HookMenu()
{
  TMainMenu* menu = FForm->Menu();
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
  QObject::connect(a, &QAction::triggered, a, [this, alive, item] {
    // The item may have gone since the bar was built.
    if (!*alive || !ItemInMenu(item)) return;
    Guard(item, [&] { item->Click(); });
  });
  return a;
}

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
    if (!o) continue;
    // Deleted later: the bar may be rebuilt from one of its own actions.
    if (auto* m = qobject_cast<QMenu*>(o.data())) {
      if (win) win->menuBar()->removeAction(m->menuAction());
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
  RetireBar();
  QMenuBar* bar = win->menuBar();
  TMainMenu* menu = FForm->Menu();
  bar->setVisible(menu != nullptr);
  if (!menu) return;
  for (TMenuItem* item : menu->MergedItems()) {
    if (item->Count() > 0) {
      QMenu* m = BuildMenu(item, win);
      bar->addMenu(m);
      FBarItems.emplace_back(m);
    } else {
      QAction* a = BuildAction(item, win);
      bar->addAction(a);
      FBarItems.emplace_back(a);
    }
  }
}

}  // namespace

THandle* RealiseForm(TControl* control)
{
  if (!IsClassNamed(control, "TCustomForm") || control->Parent()) return nullptr;
  return new TFormHandle(static_cast<TCustomForm*>(control));
}

}  // namespace qtr

using namespace qtr;

std::vector<std::string> QtMenuBarTitles(const TCustomForm* form)
{
  std::vector<std::string> titles;
  auto* win = qobject_cast<QMainWindow*>(QtNativeWidget(form));
  if (!win || !win->menuBar()->isVisibleTo(win)) return titles;
  for (QAction* a : win->menuBar()->actions())
    if (a->isVisible() && !a->isSeparator()) titles.push_back(Utf8(a->text()));
  return titles;
}

bool QtSaveImage(const TControl* control, const std::string& fileName)
{
  QWidget* w = QtNativeWidget(control);
  if (!w || !w->isVisible()) return false;
  // Pending layouts and paints first, so the picture is what the user sees.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  return w->grab().save(Text(fileName), "PNG");
}

void QtArrangeMDIChildren(const TCustomForm* frame, bool tile)
{
  QWidget* w = QtNativeWidget(frame);
  QMdiArea* area = w ? w->findChild<QMdiArea*>(QLatin1String(kMdiAreaName)) : nullptr;
  if (!area) return;
  if (tile) {
    area->tileSubWindows();
    return;
  }
  // Qt cascades each child at its size hint, which a form of placed controls
  // does not have: each keeps its own size, bounded by the area.
  std::vector<std::pair<QPointer<QMdiSubWindow>, QSize>> sizes;
  for (QMdiSubWindow* sub : area->subWindowList()) {
    if (!sub->isVisible() || sub->isMinimized()) continue;
    if (sub->isMaximized()) sub->showNormal();
    sizes.emplace_back(sub, sub->size());
  }
  area->cascadeSubWindows();
  QRect space = area->viewport()->rect();
  for (auto& [sub, size] : sizes) {
    if (!sub) continue;
    // At its cascaded place, shrunk where it would leave the area.
    QSize fit(std::min(size.width(), space.right() + 1 - sub->x()), std::min(size.height(), space.bottom() + 1 - sub->y()));
    sub->resize(fit.expandedTo(sub->minimumSizeHint()));
  }
}

namespace qtr {

void ChildGeometryChanged(QWidget* parentClient)
{
  if (auto* c = dynamic_cast<TContent*>(parentClient))
    if (c->FOwner) c->FOwner->ChildGeometryChanged();
}

void RebuildMenuBar(TCustomForm* form)
{
  if (TMainMenu* m = form ? form->Menu() : nullptr) m->MenuChanged();
}

}  // namespace qtr
