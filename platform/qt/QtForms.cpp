// Forms: top-level windows, the MDI frame with its area, and MDI children as
// sub-windows: made, shown, kept in step with the model's state and closed.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QShortcut>

#include "platform/forms/ImgList.h"
#include "platform/qt/QtFormHandle.h"
#include "platform/qt/QtPlatform.h"

namespace qtr {
namespace {

// Each form handle ties a model form to a Qt window and a content widget, and changes travel both
// ways. Model changes enter through Apply and its helpers; Qt events enter through the widgets'
// overrides, which call the handle through FOwner, and it passes them to the model inside Guard.
// FSyncing marks a bounds or state change under way so that its echo is dropped, and FShown holds
// back size reports until the first show. The constructor builds the widgets, Attached realises
// the children and then shows the window, and the destructor clears FOwner so that late events
// find no handle.
TWindowState StateOf(Qt::WindowStates s)
{
  if (s & Qt::WindowMinimized) return wsMinimized;
  if (s & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

QKeySequence CloseChildKey() { return QKeySequence(Qt::CTRL | Qt::Key_F4); }

// The constructor calls this before it makes a sub-window, so a throw leaves no widget behind. The
// area sits inside the frame's content widget, and findChild reaches it there because it searches
// recursively.
QMdiArea* FrameArea()
{
  TCustomForm* frame = Application ? Application->MainForm() : nullptr;
  if (!frame || frame->FormStyle() != fsMDIForm)
    throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
  // The frame belongs to its own module: only that module may realise it.
  QWidget* w = QtNativeWidget(frame);
  QMdiArea* area = w ? w->findChild<QMdiArea*>(QLatin1String(kMdiAreaName)) : nullptr;
  if (!area) throw EInvalidOperation("Cannot create form. The MDI frame is not on screen");
  return area;
}

}  // namespace

void TContent::resizeEvent(QResizeEvent* e)
{
  QWidget::resizeEvent(e);
  if (FOwner) FOwner->ContentResized();
}

template <class Base>
void TFormWindow<Base>::closeEvent(QCloseEvent* e)
{
  // The base class's own closing is bypassed while a handle exists, so a sub-window stays in its
  // area until the model has decided.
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

TFormHandle::TFormHandle(TCustomForm* form) : THandle(form), FForm(form), FIsChild(form->FormStyle() == fsMDIChild)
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
        // Only the one key is taken out: an action with another shortcut besides Ctrl+F4 keeps
        // that one, and an action without Ctrl+F4 is not touched.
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
      // The area gets no Qt layout; LayoutArea places it, after each resize of the content and
      // whenever a child's geometry changes.
      auto* area = new QMdiArea(FContent);
      area->setObjectName(QLatin1String(kMdiAreaName));
      area->setProperty(kBarrierProp, true);
      area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      QObject::connect(area, &QMdiArea::subWindowActivated, win, [this](QMdiSubWindow* s) { SubWindowActivated(s); });
      // Users of MDI applications close the active child with Ctrl+F4,
      // wherever the focus is in the frame.
      auto* closeChild = new QShortcut(CloseChildKey(), win);
      // This sends the active child an ordinary close event, so Ctrl+F4 ends in that child's
      // CloseRequested like a click on its close button.
      QObject::connect(closeChild, &QShortcut::activated, area, &QMdiArea::closeActiveSubWindow);
      FArea = area;
    }
    window = win;
  }
  Init(window, FContent);
}

// Clearing the flag behind FAlive comes first: a CloseRequested still on the stack holds a copy of
// the pointer and learns from it that this handle is gone.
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
    // A main form that was never shown does not end the application, and the Terminated test keeps
    // an exit already under way from being started again.
    Application->Terminate();
    QCoreApplication::quit();
  }
}

// Until the first show this returns false and leaves both arguments untouched, so callers must not
// read them then.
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
  // ApplyVisible does nothing until this flag is set. The children are realised before it runs, so
  // the window appears with its controls in place.
  FAttached = true;
  RealiseChildren();
  ApplyVisible();
}

void TFormHandle::Apply(TChange what)
{
  switch (what) {
    case TChange::Bounds:
      // While FrameChanged passes the user's move to SetBounds, FSyncing is true, and the
      // resulting Bounds change must not move the window again.
      if (!FSyncing) ApplyGeometry();
      break;
    case TChange::WindowState:
      if (!FSyncing) ApplyVisible();
      break;
    case TChange::Menu: HookMenu(); break;
    case TChange::Style: ApplyStyle(); break;
    case TChange::Icon: ApplyIcon(); break;
    case TChange::ZOrder:
      // A hidden window needs no raising here, since ApplyVisible raises and activates it when it
      // is shown.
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
    // RealiseForm accepts only forms without a parent, so there is no parent widget to follow.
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
  // Qt hides a visible window when its flags are set, so a window on screen is left as it is. A
  // child's frame belongs to its sub-window.
  if (FIsChild || !FWidget || FWidget->isVisible()) return;
  Qt::WindowFlags f = Qt::Window;
  switch (FForm->BorderStyle()) {
    case bsNone: f |= Qt::FramelessWindowHint; break;
    // Qt::Dialog and Qt::Tool already contain the Qt::Window bit, so they replace the value
    // instead of being added to it.
    case bsDialog: f = Qt::Dialog; break;
    case bsToolWindow:
    case bsSizeToolWin: f = Qt::Tool; break;
    default: break;
  }
  if (FForm->FormStyle() == fsStayOnTop) f |= Qt::WindowStaysOnTopHint;
  FWidget->setWindowFlags(f);
}
void TFormHandle::ApplyVisible()
{
  QWidget* w = FWidget;
  if (!w || !FAttached) return;
  if (!FForm->Visible()) {
    w->hide();
    return;
  }
  if (!FIsChild && !w->isVisible()) {
    // Qt takes a new modality only while the window is hidden, so it is set before the show calls
    // below.
    w->setWindowModality(FForm->FormState().Contains(fsModal) ? Qt::ApplicationModal : Qt::NonModal);
    if (QtUnseen()) {
      w->setAttribute(Qt::WA_DontShowOnScreen);
      w->setUpdatesEnabled(false);
    }
  }
  // The show calls can deliver move, resize and state events before they return. FSyncing keeps
  // those interim values out of the model.
  FSyncing = true;
  switch (FForm->WindowState()) {
    case wsMaximized: w->showMaximized(); break;
    case wsMinimized: w->showMinimized(); break;
    default: w->showNormal(); break;
  }
  FSyncing = false;
  bool first = !FShown;
  // This must be set before ApplyGeometry, FrameChanged and ContentResized below, because the last
  // two return at once without it. Hiding does not reset it, so the first fit happens once.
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
    // With a default position only the size was applied, so this is how the model learns where the
    // window was placed.
    FrameChanged();
  }
  // Resize events before the first show were ignored, so alignment and the MDI area are brought up
  // to date here.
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
void TFormHandle::ContentResized()
{
  if (!FShown || FForm->IsDestroying()) return;
  // The order matters: Realign places the aligned controls, LayoutArea gives the area what they
  // leave, and OnResize then sees the finished layout. With 800 by 600 inside and a top-aligned
  // control 30 high at the top, the area starts at 30 and is 570 high.
  Guard(FForm, [&] {
    FForm->Realign();
    LayoutArea();
    if (FForm->OnResize) FForm->OnResize(FForm);
  });
}
void TFormHandle::SubWindowActivated(QMdiSubWindow* sub)
{
  // Qt passes null when no sub-window is active any more; the model's active child is then left
  // alone.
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
  // Close may free the form and this handle with it. The copied pointer keeps the flag readable
  // afterwards, and no member may be touched unless it is still true.
  std::shared_ptr<bool> alive = FAlive;
  TCustomForm* form = FForm;
  Guard(form, [&] { form->Close(); });
  // This covers a main form that Close merely hid; one that was freed has ended the application in
  // the destructor. The flag is tested first because a freed form cannot be asked whether it is
  // visible.
  if (*alive && Application && Application->MainForm() == form && !form->Visible()) {
    Application->Terminate();
    QCoreApplication::quit();
  }
}

THandle* RealiseForm(TControl* control)
{
  if (!IsClassNamed(control, "TCustomForm") || control->Parent()) return nullptr;
  return new TFormHandle(static_cast<TCustomForm*>(control));
}

// An aligned control that moves or resizes changes the space left for the MDI area. Parents other
// than a form's content widget are ignored.
void ChildGeometryChanged(QWidget* parentClient)
{
  if (auto* c = dynamic_cast<TContent*>(parentClient))
    if (c->FOwner) c->FOwner->ChildGeometryChanged();
}

}  // namespace qtr
