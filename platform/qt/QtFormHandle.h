// The Qt side of a form: its window (a QMainWindow, the MDI frame among
// them, or a sub-window in the frame's area), its client area and the handle
// that keeps them in step with the model. Shared by the files that realise
// forms: their windows, their geometry and MDI layout, their menu bars.
#pragma once

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <memory>
#include <vector>

#include "platform/qt/QtInternal.h"

class QCloseEvent;

namespace qtr {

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
  QPointer<QMdiArea> FArea;    // the frame's own area, or the one a child lives in
  QPointer<TContent> FContent;
  std::vector<QPointer<QObject>> FBarItems;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// R bounded by the space the window opens in: a child's by the area's
// viewport, a top-level window's by the available part of its screen.
QRect FitInto(QRect r, const QRect& space);

}  // namespace qtr
