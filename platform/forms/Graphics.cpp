/*
 * Publishes the properties of fonts and icons and implements their conversions and copying. A font
 * stores just a pixel height; point sizes are worked out from it on each read. The Assign methods
 * copy fields directly and raise OnChange once, leaving the target's own handler in place.
 */
#include "platform/forms/Graphics.h"

#include "platform/classes/ClassInfo.h"

namespace {
constexpr TPropInfo kFontProps[] = {
    T_PROP("Name", &TFont::SetName),       T_PROP("Height", &TFont::SetHeight), T_PROP("Size", &TFont::SetSize),
    T_PROP("Charset", &TFont::SetCharset), T_PROP("Color", &TFont::SetColor),   T_PROP("Style", &TFont::SetStyle),
};
}  // namespace

constinit const TClassInfo TFont::ClassInfo_ = PlainClass<TFont>("TFont", kFontProps);
constinit const TClassInfo TIcon::ClassInfo_ = PlainClass<TIcon>("TIcon");

// Pixels at 96 dpi: points = -height * 72 / 96, rounded.
int32_t TFont::Size() const
{
  int32_t h = FHeight < 0 ? -FHeight : FHeight;
  return (h * 72 + 48) / 96;
}

void TFont::SetSize(int32_t points)
{
  // Stored negative, as a character height. 10 points give (960 + 36) / 72 = 13, kept as -13,
  // which Size reads back as 984 / 96 = 10.
  FHeight = -((points * 96 + 36) / 72);
  Changed();
}

void TFont::Assign(const TPersistent* source)
{
  if (source && source->InheritsFrom(ClassOf<TFont>())) {
    auto* f = static_cast<const TFont*>(source);
    FName = f->FName;
    FHeight = f->FHeight;
    FCharset = f->FCharset;
    FColor = f->FColor;
    FStyle = f->FStyle;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

void TIcon::LoadFromResource(const TIconResource& resource)
{
  // Replaces the earlier pictures, also when the resource has none.
  FImages.assign(resource.Images.begin(), resource.Images.end());
  if (OnChange) OnChange();
}

void TIcon::Assign(const TPersistent* source)
{
  if (source && source->InheritsFrom(ClassOf<TIcon>())) {
    FImages = static_cast<const TIcon*>(source)->FImages;
    if (OnChange) OnChange();
    return;
  }
  TPersistent::Assign(source);
}
