/*
 * Keeps the model of a form's controls, their parent links, bounds, fonts and visibility, and
 * passes changes on to native widgets. Setters store a value first and then call Changed, which
 * forwards it to the control's handle if there is one. Handles come from one installed
 * realisation, parents before children. A change of bounds, alignment or visibility can make the
 * parent lay out its aligned children again, with a lock count and a flag to stop nested layouts.
 */
#include "platform/forms/Controls.h"

#include <algorithm>

#include "platform/classes/ClassInfo.h"

namespace {

// While this is null, HandleNeeded returns early and controls work as a model without widgets.
TRealisation* gRealisation = nullptr;

// Maps property names to setters, so a value set by name has the same side effects as a call in
// code. Font needs the cast to pick the non-const overload.
constexpr TPropInfo kControlProps[] = {
    T_PROP("Left", &TControl::SetLeft),
    T_PROP("Top", &TControl::SetTop),
    T_PROP("Width", &TControl::SetWidth),
    T_PROP("Height", &TControl::SetHeight),
    T_PROP("ClientWidth", &TControl::SetClientWidth),
    T_PROP("ClientHeight", &TControl::SetClientHeight),
    T_PROP("Align", &TControl::SetAlign),
    T_PROP("Anchors", &TControl::SetAnchors),
    T_PROP("Visible", &TControl::SetVisible),
    T_PROP("Enabled", &TControl::SetEnabled),
    T_PROP("Caption", &TControl::SetCaption),
    T_PROP("Hint", &TControl::SetHint),
    T_PROP("ShowHint", &TControl::SetShowHint),
    T_PROP("Color", &TControl::SetColor),
    T_PROP("ParentColor", &TControl::SetParentColor),
    T_OBJPROP("Font", static_cast<TFont* (TControl::*)()>(&TControl::Font)),
    T_PROP("ParentFont", &TControl::SetParentFont),
    T_PROP("Cursor", &TControl::SetCursor),
    T_PROP("AutoSize", &TControl::SetAutoSize),
    T_EVENT("OnClick", &TControl::OnClick),
};

constexpr TPropInfo kWinControlProps[] = {
    T_PROP("TabOrder", &TWinControl::SetTabOrder),
    T_PROP("TabStop", &TWinControl::SetTabStop),
};

}  // namespace

TRealisation* CurrentRealisation() { return gRealisation; }
void SetRealisation(TRealisation* realisation) { gRealisation = realisation; }

constinit const TClassInfo TControl::ClassInfo_ = PlainClass<TControl>("TControl", kControlProps);
constinit const TClassInfo TWinControl::ClassInfo_ = PlainClass<TWinControl>("TWinControl", kWinControlProps);
constinit const TClassInfo TGraphicControl::ClassInfo_ = PlainClass<TGraphicControl>("TGraphicControl");
constinit const TClassInfo TCustomControl::ClassInfo_ = PlainClass<TCustomControl>("TCustomControl");

bool IsClassNamed(const TObject* obj, std::string_view className)
{
  if (!obj) return false;
  for (TClass c = obj->ClassType(); c; c = c->Parent)
    if (c->ClassName() == className) return true;
  return false;
}

// ---- TControl -----------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) { WatchFont(); }

// A font set on the control itself ends ParentFont, as stored forms expect.
void TControl::WatchFont()
{
  // The handler captures this control, so the destructor clears it before teardown begins.
  FFont.OnChange = [this] {
    FParentFont = false;
    Changed(TChange::Font);
    ParentFontChanged();
  };
}

// Needs a parent. The handler is taken off during the copy, because it would otherwise treat the
// inherited font as the control's own and clear FParentFont.
void TControl::CopyParentFont()
{
  FFont.OnChange = nullptr;
  FFont.Assign(FParent->Font());
  WatchFont();
}

TControl::~TControl()
{
  FFont.OnChange = nullptr;
  DestroyHandle();
  if (FParent) FParent->RemoveControl(this);
}

void TControl::BeforeDestruction()
{
  // The widget goes first so that no native event reaches a half-destroyed model.
  DestroyHandle();
  TComponent::BeforeDestruction();
  // RemoveControl also clears FParent, so the same test in the destructor then finds nothing to
  // do.
  if (FParent) FParent->RemoveControl(this);
}

void TControl::DestroyHandle() { FHandle.reset(); }

void TControl::SetParent(TWinControl* parent)
{
  if (parent == FParent) return;
  if (parent == this) throw EComponentError("A control cannot have itself as its parent");
  if (FParent) FParent->RemoveControl(this);
  if (parent) parent->InsertControl(this);
  // Must follow InsertControl, which sets the FParent that the font is copied from.
  if (FParentFont && FParent) CopyParentFont();
  Changed(TChange::Parent);
  // A visible control put on a realised parent is realised at once.
  if (FParent && FVisible && FParent->HandleAllocated() && !IsLoading()) HandleNeeded();
}

void TControl::SetParentComponent(TComponent* value)
{
  if (value && value->InheritsFrom(ClassOf<TWinControl>())) SetParent(static_cast<TWinControl*>(value));
}

void TControl::SetBounds(int left, int top, int width, int height)
{
  // Unchanged bounds end here, sparing the widget and the parent needless work.
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  Changed(TChange::Bounds);
  // During a layout pass this call returns at once, because the parent's FAligning is set.
  if (FParent && FAlign != alNone) FParent->Realign();
  else if (FParent) FParent->ControlResized(this);
}

// Adds the frame's thickness: with Width 200 and ClientWidth 196, asking for 300 sets Width to
// 304.
void TControl::SetClientWidth(int v) { SetWidth(v + (FWidth - ClientWidth())); }
void TControl::SetClientHeight(int v) { SetHeight(v + (FHeight - ClientHeight())); }

void TControl::SetAlign(TAlign v)
{
  if (v == FAlign) return;
  FAlign = v;
  Changed(TChange::Align);
  if (FParent) FParent->Realign();
}

void TControl::SetVisible(bool v)
{
  if (v == FVisible) return;
  FVisible = v;
  // Done before Changed, so that a widget made just now also gets the Visible change.
  if (v && FParent && FParent->HandleAllocated()) HandleNeeded();
  Changed(TChange::Visible);
  if (FParent && FAlign != alNone) FParent->Realign();
}

bool TControl::Showing() const
{
  for (const TControl* c = this; c; c = c->FParent)
    if (!c->FVisible) return false;
  return true;
}

void TControl::SetEnabled(bool v)
{
  if (v == FEnabled) return;
  FEnabled = v;
  Changed(TChange::Enabled);
}

void TControl::SetCaption(const std::string& v)
{
  if (v == FCaption) return;
  FCaption = v;
  Changed(TChange::Caption);
}

void TControl::SetColor(TColor v)
{
  // No test for an equal value: setting even the same colour must end ParentColor.
  FColor = v;
  FParentColor = false;
  Changed(TChange::Color);
}

// Without a parent only the flag is set; SetParent copies the font later.
void TControl::SetParentFont(bool v)
{
  FParentFont = v;
  if (v && FParent) {
    CopyParentFont();
    Changed(TChange::Font);
  }
}

void TControl::ParentFontChanged() {}

void TControl::SetCursor(TCursor v)
{
  FCursor = v;
  Changed(TChange::Cursor);
}

void TControl::Click()
{
  if (OnClick) OnClick(this);
}

// Concerns the widget alone; the order in the parent's FControls stays as it was.
void TControl::BringToFront() { Changed(TChange::ZOrder); }

void TControl::HandleNeeded()
{
  if (FHandle || IsDestroying()) return;
  TRealisation* r = CurrentRealisation();
  if (!r) return;
  if (FParent) FParent->HandleNeeded();
  if (FParent && !FParent->HandleAllocated()) return;
  FHandle.reset(r->Realise(this));
  // Called once FHandle is set, so that code run from it already finds the handle allocated.
  if (FHandle) FHandle->Attached();
}

void TControl::Changed(TChange what)
{
  if (FHandle && !IsLoading()) FHandle->Changed(what);
}

// ---- TWinControl -------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

// The loop ends because SetParent(nullptr) erases the child from FControls through RemoveControl.
TWinControl::~TWinControl()
{
  // Children that outlive their parent (owned elsewhere) lose it.
  while (!FControls.empty()) FControls.back()->SetParent(nullptr);
}

TControl* TWinControl::Controls(int index) const
{
  if (index < 0 || index >= ControlCount()) throw EListError("Control index out of bounds (" + IntToStr(index) + ")");
  return FControls[static_cast<size_t>(index)];
}

// The inner half of SetParent: it does not take the control out of a former parent, so callers
// should use SetParent.
void TWinControl::InsertControl(TControl* control)
{
  FControls.push_back(control);
  control->FParent = this;
  if (control->FAlign != alNone) Realign();
}

void TWinControl::RemoveControl(TControl* control)
{
  auto it = std::find(FControls.begin(), FControls.end(), control);
  if (it == FControls.end()) return;
  FControls.erase(it);
  control->FParent = nullptr;
  if (control->FAlign != alNone && !IsDestroying()) Realign();
}

void TWinControl::SetBounds(int left, int top, int width, int height)
{
  // Compared before the base call overwrites the old size. A mere move needs no layout, as
  // children's positions are relative to this control.
  bool resized = width != Width() || height != Height();
  TControl::SetBounds(left, top, width, height);
  if (resized) Realign();
}

void TWinControl::EnableAlign()
{
  // Only the call that brings the count to zero lays out; a surplus call is ignored.
  if (FAlignLock > 0 && --FAlignLock == 0) Realign();
}

void TWinControl::Loaded()
{
  TControl::Loaded();
  // Makes up for the layouts that Realign skipped while loading.
  Realign();
}

void TWinControl::Realign()
{
  if (FAlignLock > 0 || FAligning || IsLoading() || IsDestroying()) return;
  FAligning = true;
  try {
    AlignControls();
  } catch (...) {
    // Without this reset, one exception would block every later layout of this control.
    FAligning = false;
    throw;
  }
  FAligning = false;
}

// Each placed control cuts its strip off the remaining area. In 200 by 100, a top control 20 high,
// a bottom one 10 high and a left one 50 wide leave 150 by 70 for alClient.
void TWinControl::AlignControls()
{
  TRect rest = AlignRect();
  auto place = [&](TAlign a) {
    std::vector<TControl*> group;
    for (TControl* c : FControls)
      if (c->FAlign == a && c->FVisible) group.push_back(c);
    // Puts the control nearest the edge first. Far edges are negated: bottoms at 100 and 80 give
    // -100 and -80, so the one at 100 leads. Ties keep list order through the stable sort.
    auto key = [a](const TControl* c) {
      switch (a) {
        case alTop: return c->FTop;
        case alBottom: return -(c->FTop + c->FHeight);
        case alLeft: return c->FLeft;
        case alRight: return -(c->FLeft + c->FWidth);
        default: return 0;
      }
    };
    std::stable_sort(group.begin(), group.end(), [&](TControl* x, TControl* y) { return key(x) < key(y); });
    for (TControl* c : group) {
      int w = c->FWidth, h = c->FHeight;
      switch (a) {
        case alTop:
          c->SetBounds(rest.Left, rest.Top, rest.Width(), h);
          rest.Top += h;
          break;
        case alBottom:
          c->SetBounds(rest.Left, rest.Bottom - h, rest.Width(), h);
          rest.Bottom -= h;
          break;
        case alLeft:
          c->SetBounds(rest.Left, rest.Top, w, rest.Height());
          rest.Left += w;
          break;
        case alRight:
          c->SetBounds(rest.Right - w, rest.Top, w, rest.Height());
          rest.Right -= w;
          break;
        // Takes nothing off the area, so several client controls get the same rectangle.
        case alClient: c->SetBounds(rest.Left, rest.Top, std::max(0, rest.Width()), std::max(0, rest.Height())); break;
        default: break;
      }
    }
  };
  // The order decides the corners: top and bottom span the full width, and left and right get the
  // height between them.
  place(alTop);
  place(alBottom);
  place(alLeft);
  place(alRight);
  place(alClient);
}

void TWinControl::ParentFontChanged()
{
  // Setting a flag that is already true is deliberate, since SetParentFont does the copying.
  for (TControl* c : FControls)
    if (c->FParentFont) c->SetParentFont(true);
}
