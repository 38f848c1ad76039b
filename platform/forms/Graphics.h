// Colours, fonts and cursors of the form model.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/Persistent.h"
#include "platform/classes/TypeInfo.h"
#include "platform/forms/IconResource.h"

// System colours carry the high byte 0xFF and the index of the system colour.
enum TColor : int32_t {
  // Plain colours keep red in the low byte, green in the middle and blue above: clRed is 0x0000FF
  // and clBlue 0xFF0000, the reverse of the usual RRGGBB notation.
  clBlack = 0x000000,
  clMaroon = 0x000080,
  clGreen = 0x008000,
  clNavy = 0x800000,
  clRed = 0x0000FF,
  clBlue = 0xFF0000,
  clWhite = 0xFFFFFF,
  clGray = 0x808080,
  clSilver = 0xC0C0C0,
  clYellow = 0x00FFFF,
  // These two are markers, not colours: their high bytes, 0x1F and 0x20, are neither 0 as in a
  // plain colour nor 0xFF as in a system colour, so they collide with neither.
  clNone = 0x1FFFFFFF,
  clDefault = 0x20000000,
  // The cast is needed because 0xFF000000 does not fit a positive int32_t. System colours are
  // therefore negative numbers, while the plain colours and the two markers above are not.
  clScrollBar = int32_t(0xFF000000),
  clBackground = int32_t(0xFF000001),
  clActiveCaption = int32_t(0xFF000002),
  clWindow = int32_t(0xFF000005),
  clWindowText = int32_t(0xFF000008),
  clHighlight = int32_t(0xFF00000D),
  clHighlightText = int32_t(0xFF00000E),
  clBtnFace = int32_t(0xFF00000F),
  clBtnShadow = int32_t(0xFF000010),
  clGrayText = int32_t(0xFF000011),
  clBtnText = int32_t(0xFF000012),
  clInfoBk = int32_t(0xFF000018),
};
template <>
struct TEnumInfo<TColor> {
  // Pairs each name with its value by hand, so a new enumerator needs an entry here as well. The
  // names cover a small part of what a TColor can hold: 0x123456, for one, is a colour without a
  // name.
  static constexpr TEnumName<TColor> Names[] = {{"clBlack", clBlack},
                                                {"clMaroon", clMaroon},
                                                {"clGreen", clGreen},
                                                {"clNavy", clNavy},
                                                {"clRed", clRed},
                                                {"clBlue", clBlue},
                                                {"clWhite", clWhite},
                                                {"clGray", clGray},
                                                {"clSilver", clSilver},
                                                {"clYellow", clYellow},
                                                {"clNone", clNone},
                                                {"clDefault", clDefault},
                                                {"clScrollBar", clScrollBar},
                                                {"clBackground", clBackground},
                                                {"clActiveCaption", clActiveCaption},
                                                {"clWindow", clWindow},
                                                {"clWindowText", clWindowText},
                                                {"clHighlight", clHighlight},
                                                {"clHighlightText", clHighlightText},
                                                {"clBtnFace", clBtnFace},
                                                {"clBtnShadow", clBtnShadow},
                                                {"clGrayText", clGrayText},
                                                {"clBtnText", clBtnText},
                                                {"clInfoBk", clInfoBk}};
  static constexpr bool AcceptsInteger = true;
};

// Font character sets; GB2312 is the one of the forms.
enum TFontCharset : uint8_t { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, GB2312_CHARSET = 134 };
template <>
struct TEnumInfo<TFontCharset> {
  // Only these four sets have names; the uint8_t underlying type leaves room for other numbers up
  // to 255.
  static constexpr TEnumName<TFontCharset> Names[] = {{"ANSI_CHARSET", ANSI_CHARSET},
                                                      {"DEFAULT_CHARSET", DEFAULT_CHARSET},
                                                      {"SYMBOL_CHARSET", SYMBOL_CHARSET},
                                                      {"GB2312_CHARSET", GB2312_CHARSET}};
  static constexpr bool AcceptsInteger = true;
};

// The values run from 0 to 3 by position, so inserting a style in the middle would renumber those
// after it.
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
template <>
struct TEnumInfo<TFontStyle> {
  static constexpr TEnumName<TFontStyle> Names[] = {
      {"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}};
  // False here, unlike the other enumerations of this header: the four names cover every style
  // there is.
  static constexpr bool AcceptsInteger = false;
};
using TFontStyles = TSet<TFontStyle>;

// The numbers are fixed and have gaps, for instance between -4 and -9, so they must not be
// renumbered. All but crDefault are negative, which calls for a signed underlying type.
enum TCursor : int16_t {
  crDefault = 0,
  crNone = -1,
  crArrow = -2,
  crCross = -3,
  crIBeam = -4,
  crSizeWE = -9,
  crHourGlass = -11,
  crHSplit = -14,
  crVSplit = -15,
  crHandPoint = -21,
};
template <>
struct TEnumInfo<TCursor> {
  static constexpr TEnumName<TCursor> Names[] = {
      {"crDefault", crDefault}, {"crNone", crNone},          {"crArrow", crArrow},         {"crCross", crCross},
      {"crIBeam", crIBeam},     {"crSizeWE", crSizeWE},      {"crHourGlass", crHourGlass}, {"crHSplit", crHSplit},
      {"crVSplit", crVSplit},   {"crHandPoint", crHandPoint}};
  static constexpr bool AcceptsInteger = true;
};

// Height is in pixels and negative for the character height (as stored:
// -12 is a 9-point font at 96 dpi); Size is in points.
class TFont : public TPersistent {
  T_CLASS(TFont, TPersistent)
public:
  const std::string& Name() const { return FName; }
  void SetName(const std::string& v)
  {
    FName = v;
    Changed();
  }
  int32_t Height() const { return FHeight; }
  // Keeps the sign as given. Height and Size share one field, so whichever is set last decides
  // both.
  void SetHeight(int32_t v)
  {
    FHeight = v;
    Changed();
  }
  // Ignores the sign of the height: -12 and 12 both give 9 points.
  int32_t Size() const;
  void SetSize(int32_t points);
  TFontCharset Charset() const { return FCharset; }
  void SetCharset(TFontCharset v)
  {
    FCharset = v;
    Changed();
  }
  TColor Color() const { return FColor; }
  void SetColor(TColor v)
  {
    FColor = v;
    Changed();
  }
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles v)
  {
    FStyle = v;
    Changed();
  }
  void Assign(const TPersistent* source) override;

  // Holds a single handler, called without arguments; setting another replaces it. Assign does not
  // copy it, so a font keeps reporting to its own listener.
  std::function<void()> OnChange;

private:
  // Runs after the new value is stored, so a handler that reads the font sees the new state. The
  // setters do not compare with the old value: setting the same one again raises the event too.
  void Changed()
  {
    if (OnChange) OnChange();
  }
  std::string FName = "宋体";
  // Equals 9 points. The initial values are set without raising OnChange.
  int32_t FHeight = -12;
  TFontCharset FCharset = GB2312_CHARSET;
  TColor FColor = clWindowText;
  TFontStyles FStyle;
};

// A window's icon: one picture at several sizes, each a PNG file. Empty: the
// window system's default.
class TIcon : public TPersistent {
  T_CLASS(TIcon, TPersistent)
public:
  // The views point at PNG bytes held elsewhere. The reference follows the icon: after
  // LoadFromResource or Assign it shows the new pictures, and iterators taken earlier are no
  // longer valid.
  const std::vector<std::string_view>& Images() const { return FImages; }
  bool Empty() const { return FImages.empty(); }
  // Takes the pictures of an icon embedded in the module (kept, not copied).
  void LoadFromResource(const TIconResource& resource);
  // Copies the views and not the PNG bytes, so both icons then refer to the same data.
  void Assign(const TPersistent* source) override;

  std::function<void()> OnChange;

private:
  // Owns the list but not the bytes, which must outlive this icon and any icon assigned from it.
  std::vector<std::string_view> FImages;
};
