// Panels and splitters.
#pragma once

#include "platform/forms/Controls.h"

enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };
template <>
struct TEnumInfo<TPanelBevel> {
  static constexpr TEnumName<TPanelBevel> Names[] = {
      {"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}, {"bvSpace", bvSpace}};
  static constexpr bool AcceptsInteger = false;
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
template <>
struct TEnumInfo<TAlignment> {
  static constexpr TEnumName<TAlignment> Names[] = {
      {"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}};
  static constexpr bool AcceptsInteger = false;
};

// The outer bevel is raised unless stored otherwise.
class TPanel : public TCustomControl {
  T_CLASS(TPanel, TCustomControl)
public:
  explicit TPanel(TComponent* owner);
  TPanelBevel BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TPanelBevel v);
  TPanelBevel BevelInner() const { return FBevelInner; }
  void SetBevelInner(TPanelBevel v);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int32_t v);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int32_t v);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v)
  {
    FAlignment = v;
    Changed(TChange::Style);
  }
  // The frame the bevels take on each side.
  int FrameWidth() const;
  int ClientWidth() const override;
  int ClientHeight() const override;
  // Children stand inside the bevels and the border.
  TRect AlignRect() const override;

private:
  TPanelBevel FBevelOuter = bvRaised;
  TPanelBevel FBevelInner = bvNone;
  int FBevelWidth = 1;
  int FBorderWidth = 0;
  TAlignment FAlignment = taCenter;
};

// Resizes the control before it (in its alignment direction) when dragged.
class TSplitter : public TGraphicControl {
  T_CLASS(TSplitter, TGraphicControl)
public:
  explicit TSplitter(TComponent* owner);
  int MinSize() const { return FMinSize; }
  void SetMinSize(int32_t v) { FMinSize = v; }
  bool Beveled() const { return FBeveled; }
  void SetBeveled(bool v) { FBeveled = v; }
  // The neighbour this splitter resizes: the visible control of the same
  // alignment that touches it on the side the alignment faces.
  TControl* FindControl() const;
  // Moves the splitter by DELTA pixels (right/down positive), resizing the
  // neighbour within MinSize and the room left for the others.
  void MoveBy(int delta);

private:
  int FMinSize = 30;
  bool FBeveled = false;
};
