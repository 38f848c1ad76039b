// Shared detail of the Qt realisation; not for other folders.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/forms/Forms.h"

class QKeySequence;
class QColor;
class QCursor;

namespace qtr {

// Widget properties that tie widgets to the model (read across modules).
inline constexpr char kControlProp[] = "talvenor.control";
inline constexpr char kClientProp[] = "talvenor.client";
// Set on widgets where the search for a control stops (the MDI area).
inline constexpr char kBarrierProp[] = "talvenor.barrier";
inline constexpr char kMdiAreaName[] = "talvenorMdiArea";

// Runs CALL; an exception goes to the application's exception handler, so
// that nothing is thrown through Qt.
void Guard(TObject* sender, const std::function<void()>& call);

QString Text(const std::string& utf8);
std::string Utf8(const QString& text);
QColor Colour(TColor colour);
QKeySequence KeySequence(TShortCut shortCut);
// The key code the original platform uses for a Qt key, or 0.
unsigned VirtualKey(int qtKey);
bool SetCursorShape(QWidget* widget, TCursor cursor);
QCursor CursorOf(TCursor cursor);

// The realised widget of one control. The handle owns its widget; a guarded
// pointer notices when Qt deletes the widget first (with its parent).
class THandle : public TControlHandle {
public:
  explicit THandle(TControl* control) : FControl(control) {}
  ~THandle() override;
  void* Native() override { return FWidget.data(); }
  void Changed(TChange what) override;
  void Attached() override;

  TControl* Control() const { return FControl; }
  QWidget* Widget() const { return FWidget; }
  QWidget* Client() const { return FClient ? FClient.data() : FWidget.data(); }

protected:
  // Takes WIDGET (and its client part) and copies the model's state in.
  void Init(QWidget* widget, QWidget* client = nullptr);
  // Copies one aspect of the model into the widget.
  virtual void Apply(TChange what);
  // Every aspect, once at realisation.
  virtual void ApplyAll();
  virtual void ApplyCaption() {}
  virtual void ApplyColour();
  virtual void ApplyVisible();
  // The parent's widget that this control's widget lives in.
  QWidget* ParentClient() const;
  // Realises the children of a windowed control.
  void RealiseChildren();

  TControl* FControl;
  QPointer<QWidget> FWidget;
  QPointer<QWidget> FClient;
  bool FAttached = false;
};

// Factories, one per source file.
THandle* RealiseForm(TControl* control);
THandle* RealiseStdControl(TControl* control);
THandle* RealiseComControl(TControl* control);

// Factories of other Qt libraries (the grid view), asked before the ones
// above; each library adds its own at its initialisation and removes it at its
// finalisation.
using TRealiser = THandle* (*)(TControl* control);
void AddRealiser(TRealiser realiser);
void RemoveRealiser(TRealiser realiser);

// Asks a form's menu bar (the frame's, merged) to be rebuilt.
void RebuildMenuBar(TCustomForm* form);
// A child of PARENTCLIENT moved or resized (the MDI frame lays out its area).
void ChildGeometryChanged(QWidget* parentClient);

void InstallMessageFilter();
// The modifiers of the input event whose message is being dispatched; false
// outside a dispatch.
bool DispatchModifiers(Qt::KeyboardModifiers& modifiers);
void RemoveMessageFilter();
TApplicationServices* CreateServices();
void InstallFontSubstitutions();
// Qt's own texts in Chinese and the Chinese default locale; undone by
// RemoveTranslation.
void InstallTranslation();
void RemoveTranslation();

}  // namespace qtr
