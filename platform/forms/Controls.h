// TControl and TWinControl: geometry, alignment, visibility, captions, fonts.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/classes/Component.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/Realisation.h"

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
template <>
struct TEnumInfo<TAlign> {
  static constexpr TEnumName<TAlign> Names[] = {{"alNone", alNone},    {"alTop", alTop},     {"alBottom", alBottom},
                                                {"alLeft", alLeft},    {"alRight", alRight}, {"alClient", alClient},
                                                {"alCustom", alCustom}};
  static constexpr bool AcceptsInteger = false;
};

enum TAnchorKind { akLeft, akTop, akRight, akBottom };
template <>
struct TEnumInfo<TAnchorKind> {
  static constexpr TEnumName<TAnchorKind> Names[] = {
      {"akLeft", akLeft}, {"akTop", akTop}, {"akRight", akRight}, {"akBottom", akBottom}};
  static constexpr bool AcceptsInteger = false;
};
using TAnchors = TSet<TAnchorKind>;

using TNotifyEvent = std::function<void(TObject* sender)>;

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

class TWinControl;

class TControl : public TComponent {
  T_CLASS(TControl, TComponent)
public:
  explicit TControl(TComponent* owner);
  ~TControl() override;
  void BeforeDestruction() override;

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* parent);
  void SetParentComponent(TComponent* value) override;

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
  void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
  void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  // The inner area in the control's own coordinates.
  virtual int ClientWidth() const { return FWidth; }
  virtual int ClientHeight() const { return FHeight; }
  void SetClientWidth(int v);
  void SetClientHeight(int v);

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign v);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors v) { FAnchors = v; }

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible and every parent visible.
  bool Showing() const;
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool v);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& v) { FHint = v; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool v) { FShowHint = v; }
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool v) { FParentColor = v; }
  TFont* Font() { return &FFont; }
  const TFont* Font() const { return &FFont; }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool v);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor v);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool v)
  {
    FAutoSize = v;
    Changed(TChange::Bounds);
  }

  // Asks the parent (or the screen) to repaint now; the model has nothing to do.
  void Repaint() { Changed(TChange::Content); }
  void Invalidate() { Changed(TChange::Content); }
  void Refresh() { Repaint(); }
  virtual void Click();
  void BringToFront();

  TNotifyEvent OnClick;

  // The realised widget, or null while the control has none.
  TControlHandle* Handle() const { return FHandle.get(); }
  bool HandleAllocated() const { return FHandle != nullptr; }
  // Realises the control (and its parents first) if a realisation is installed.
  void HandleNeeded();
  // Forwards a change to the realised widget.
  void Changed(TChange what);

protected:
  // Parent changed its font: follow it where ParentFont holds.
  virtual void ParentFontChanged();
  void DestroyHandle();

private:
  friend class TWinControl;
  void WatchFont();
  void CopyParentFont();
  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAlign FAlign = alNone;
  TAnchors FAnchors{akLeft, akTop};
  bool FVisible = true;
  bool FEnabled = true;
  std::string FCaption;
  std::string FHint;
  bool FShowHint = false;
  TColor FColor = clBtnFace;
  bool FParentColor = true;
  TFont FFont;
  bool FParentFont = true;
  TCursor FCursor = crDefault;
  bool FAutoSize = false;
  std::unique_ptr<TControlHandle> FHandle;
};

class TWinControl : public TControl {
  T_CLASS(TWinControl, TControl)
public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int index) const;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);

  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int v) { FTabOrder = v; }
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool v) { FTabStop = v; }

  void SetBounds(int left, int top, int width, int height) override;
  // Lays out the aligned children: top, bottom, left, right, then client,
  // each group in the order of its position.
  void Realign();
  void DisableAlign() { ++FAlignLock; }
  void EnableAlign();

  void Loaded() override;
  // The area aligned children share, in the control's own coordinates:
  // the client area, inside any frame the control draws.
  virtual TRect AlignRect() const { return {0, 0, ClientWidth(), ClientHeight()}; }
  // A child that is not aligned changed its bounds (a cool bar that sizes
  // itself follows its bands' controls).
  virtual void ControlResized(TControl* control) { (void)control; }

protected:
  void ParentFontChanged() override;

private:
  void AlignControls();
  std::vector<TControl*> FControls;
  int FTabOrder = -1;
  bool FTabStop = false;
  int FAlignLock = 0;
  bool FAligning = false;
};

// A control drawn on its parent, without a window of its own.
class TGraphicControl : public TControl {
  T_CLASS(TGraphicControl, TControl)
public:
  using TControl::TControl;
};

// A windowed control that paints itself.
class TCustomControl : public TWinControl {
  T_CLASS(TCustomControl, TWinControl)
public:
  using TWinControl::TWinControl;
};

// True when OBJ's class or an ancestor has the name CLASSNAME. Works across
// modules, where class descriptions are not the same objects.
bool IsClassNamed(const TObject* obj, std::string_view className);
