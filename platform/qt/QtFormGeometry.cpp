// Where forms go: stored bounds fitted into the screen or MDI area they open
// on, the frame's area laid out around its aligned controls, cascade and tile.
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <utility>

#include "platform/qt/QtFormHandle.h"
#include "platform/qt/QtPlatform.h"

namespace qtr {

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

}  // namespace qtr

using namespace qtr;

bool QtScreenWorkArea(int& left, int& top, int& width, int& height)
{
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  const QRect r = screen->availableGeometry();
  if (r.isEmpty()) return false;
  left = r.left();
  top = r.top();
  width = r.width();
  height = r.height();
  return true;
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
    QSize fit(std::min(size.width(), space.right() + 1 - sub->x()),
              std::min(size.height(), space.bottom() + 1 - sub->y()));
    sub->resize(fit.expandedTo(sub->minimumSizeHint()));
  }
}
