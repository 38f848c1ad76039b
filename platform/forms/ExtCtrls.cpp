/*
 * Computes the inner area of a panel from its bevels and border, and lets a splitter resize the
 * sibling it touches. A panel's setters realign its children because the frame width feeds
 * ClientWidth, ClientHeight and AlignRect. A splitter looks its neighbour up again on each move,
 * so it holds no pointer that could go stale.
 */
#include "platform/forms/ExtCtrls.h"

#include <algorithm>

#include "platform/classes/ClassInfo.h"

namespace {

constexpr TPropInfo kPanelProps[] = {
    T_PROP("BevelOuter", &TPanel::SetBevelOuter), T_PROP("BevelInner", &TPanel::SetBevelInner),
    T_PROP("BevelWidth", &TPanel::SetBevelWidth), T_PROP("BorderWidth", &TPanel::SetBorderWidth),
    T_PROP("Alignment", &TPanel::SetAlignment),
};

constexpr TPropInfo kSplitterProps[] = {
    T_PROP("MinSize", &TSplitter::SetMinSize),
    T_PROP("Beveled", &TSplitter::SetBeveled),
    T_IGNORED("ResizeStyle"),
};

}  // namespace

constinit const TClassInfo TPanel::ClassInfo_ = ComponentClass<TPanel>("TPanel", kPanelProps);
constinit const TClassInfo TSplitter::ClassInfo_ = ComponentClass<TSplitter>("TSplitter", kSplitterProps);

TPanel::TPanel(TComponent* owner) : TCustomControl(owner) { SetBounds(0, 0, 185, 41); }

void TPanel::SetBevelOuter(TPanelBevel v)
{
  // A bevel that appears or vanishes alters FrameWidth and so AlignRect; a style notice without
  // Realign would leave the children at their old places.
  FBevelOuter = v;
  Changed(TChange::Style);
  Realign();
}
void TPanel::SetBevelInner(TPanelBevel v)
{
  FBevelInner = v;
  Changed(TChange::Style);
  Realign();
}
void TPanel::SetBevelWidth(int32_t v)
{
  FBevelWidth = v;
  Changed(TChange::Style);
  Realign();
}
void TPanel::SetBorderWidth(int32_t v)
{
  FBorderWidth = v;
  Changed(TChange::Style);
  Realign();
}

int TPanel::FrameWidth() const
{
  // The border counts once and each bevel other than bvNone adds FBevelWidth. A new panel has 0 +
  // 1 = 1, so its 185 by 41 pixels leave 183 by 39 for the children.
  int w = FBorderWidth;
  if (FBevelOuter != bvNone) w += FBevelWidth;
  if (FBevelInner != bvNone) w += FBevelWidth;
  return w;
}

int TPanel::ClientWidth() const { return std::max(0, Width() - 2 * FrameWidth()); }
int TPanel::ClientHeight() const { return std::max(0, Height() - 2 * FrameWidth()); }

TRect TPanel::AlignRect() const
{
  int f = FrameWidth();
  return {f, f, f + ClientWidth(), f + ClientHeight()};
}

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner)
{
  SetAlign(alLeft);
  SetBounds(0, 0, 3, 100);
  SetCursor(crHSplit);
}

TControl* TSplitter::FindControl() const
{
  TWinControl* p = Parent();
  if (!p) return nullptr;
  for (int i = 0; i < p->ControlCount(); ++i) {
    TControl* c = p->Controls(i);
    // Hidden siblings and those with another alignment are passed over; of the rest, the first
    // whose edge meets the splitter's exactly wins. A gap of one pixel means no match.
    if (c == this || !c->Visible() || c->Align() != Align()) continue;
    bool touches = false;
    switch (Align()) {
      case alLeft: touches = c->Left() + c->Width() == Left(); break;
      case alRight: touches = c->Left() == Left() + Width(); break;
      case alTop: touches = c->Top() + c->Height() == Top(); break;
      case alBottom: touches = c->Top() == Top() + Height(); break;
      default: break;
    }
    if (touches) return c;
  }
  return nullptr;
}

void TSplitter::MoveBy(int delta)
{
  TControl* c = FindControl();
  if (!c || delta == 0) return;
  TWinControl* p = Parent();
  bool horizontal = Align() == alLeft || Align() == alRight;
  int size = horizontal ? c->Width() : c->Height();
  // A left or top neighbour grows with a positive delta, a right or bottom one shrinks: at width
  // 100, a delta of 10 gives 110 for alLeft and 90 for alRight.
  int sign = (Align() == alLeft || Align() == alTop) ? 1 : -1;
  int room = (horizontal ? p->ClientWidth() : p->ClientHeight());
  // Keep the neighbour and the rest of the parent at least MinSize wide.
  int limit = room - (horizontal ? Width() : Height()) - FMinSize;
  // With room 400, a splitter of 3 and MinSize 30 the limit is 367. In a parent too small for
  // both, the inner max lifts the limit to MinSize, since std::clamp is undefined when its upper
  // bound is below the lower.
  int wanted = std::clamp(size + sign * delta, FMinSize, std::max(FMinSize, limit));
  if (horizontal) c->SetWidth(wanted);
  else c->SetHeight(wanted);
}
