// The application-wide event filter behind Application->OnMessage: key-up,
// mouse-move and left-button events become the original platform's messages
// before the widget handles them.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QVariant>

#include "platform/qt/QtInternal.h"
#include "platform/qt/QtPlatform.h"

namespace qtr {
namespace {

Qt::KeyboardModifiers gModifiers;
bool gInDispatch = false;

constexpr uintptr_t MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10;

// The control a widget belongs to: the nearest windowed control up the
// parents (graphic controls such as labels have no window: their parent
// gets the message), not past a window or the MDI area.
TControl* FindControl(QWidget* w, QWidget*& client)
{
  for (; w; w = w->parentWidget()) {
    TControl* c = QtControlOf(w);
    if (c && IsClassNamed(c, "TWinControl")) {
      client = QtClientWidget(c);
      if (!client) client = w;
      return c;
    }
    if (w->isWindow() || w->property(kBarrierProp).toBool()) break;
  }
  client = nullptr;
  return nullptr;
}

class TMessageFilter final : public QObject {
public:
  bool eventFilter(QObject* o, QEvent* e) override
  {
    QEvent::Type t = e->type();
    if (t != QEvent::KeyRelease && t != QEvent::MouseMove && t != QEvent::MouseButtonPress &&
        t != QEvent::MouseButtonRelease)
      return false;
    // Platform input reaches the filter for the window object first.
    if (!o->isWidgetType() || !Application) return false;
    auto* w = static_cast<QWidget*>(o);
    auto* ie = static_cast<QInputEvent*>(e);
    TMsg msg{};
    QWidget* client = nullptr;
    if (t == QEvent::KeyRelease) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->isAutoRepeat()) return false;
      if (Seen(w, t, ie->timestamp(), k->key(), QPoint())) return false;
      msg.Message = WM_KEYUP;
      msg.WParam = VirtualKey(k->key());
      msg.LParam = intptr_t(0xC0000001u);  // repeat count 1, key was down, is up
      msg.Control = FindControl(w, client);
    } else {
      auto* m = static_cast<QMouseEvent*>(e);
      if (t != QEvent::MouseMove && m->button() != Qt::LeftButton) return false;
      QPoint global = m->globalPosition().toPoint();
      // An ignored event travels on to the parent: one message per event.
      if (Seen(w, t, ie->timestamp(), int(m->button()), global)) return false;
      msg.Message = t == QEvent::MouseMove          ? WM_MOUSEMOVE
                    : t == QEvent::MouseButtonPress ? WM_LBUTTONDOWN
                                                    : WM_LBUTTONUP;
      msg.Control = FindControl(w, client);
      QPoint p = client ? client->mapFromGlobal(global) : m->position().toPoint();
      msg.LParam = MakeLParam(p.x(), p.y());
      Qt::MouseButtons b = m->buttons();
      uintptr_t keys = 0;
      if (b & Qt::LeftButton) keys |= MK_LBUTTON;
      if (b & Qt::RightButton) keys |= MK_RBUTTON;
      if (b & Qt::MiddleButton) keys |= MK_MBUTTON;
      if (m->modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
      if (m->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
      msg.WParam = keys;
    }
    bool handled = false;
    // The observer may ask for the modifier keys: the event's own.
    Qt::KeyboardModifiers outer = gModifiers;
    bool wasIn = gInDispatch;
    gModifiers = ie->modifiers();
    gInDispatch = true;
    Guard(nullptr, [&] { handled = Application->DispatchMessage(msg); });
    gModifiers = outer;
    gInDispatch = wasIn;
    return handled;
  }

private:
  // The same event travelling on to a parent of the widget that had it
  // (events made by tests may share a time stamp with the one before).
  bool Seen(QWidget* receiver, QEvent::Type t, quint64 stamp, int detail, QPoint global)
  {
    bool same = FSeen && t == FType && stamp == FStamp && detail == FDetail && global == FGlobal && FReceiver &&
                receiver->isAncestorOf(FReceiver);
    FReceiver = receiver;
    FSeen = true;
    FType = t;
    FStamp = stamp;
    FDetail = detail;
    FGlobal = global;
    return same;
  }
  bool FSeen = false;
  QPointer<QWidget> FReceiver;
  QEvent::Type FType = QEvent::None;
  quint64 FStamp = 0;
  int FDetail = 0;
  QPoint FGlobal;
};

TMessageFilter* gFilter = nullptr;

}  // namespace

bool DispatchModifiers(Qt::KeyboardModifiers& modifiers)
{
  if (gInDispatch) modifiers = gModifiers;
  return gInDispatch;
}

void InstallMessageFilter()
{
  if (gFilter || !qApp) return;
  gFilter = new TMessageFilter;
  qApp->installEventFilter(gFilter);
}

void RemoveMessageFilter()
{
  if (!gFilter) return;
  if (qApp) qApp->removeEventFilter(gFilter);
  delete gFilter;
  gFilter = nullptr;
}

}  // namespace qtr
