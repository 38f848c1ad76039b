/*
 * Stores images as pixel arrays and fills the list either one by one or from a form's binary
 * Bitmap property. The reader function for that property passes the bytes to SetBitmap, which cuts
 * them up by the current width and height, so both must be set beforehand.
 */
#include "platform/forms/ImgList.h"

#include "platform/classes/ClassInfo.h"

namespace {

void SetBitmapFromDfm(TObject* obj, const TDfmValue& v, TLoadContext& ctx)
{
  if (v.kind != TDfmValue::Kind::Binary) ctx.Fail(v.line, std::string("expected binary data, found a ") + v.KindName());
  // SetBitmap knows nothing of the form text, so its errors are caught here and reported with the
  // line of the value.
  try {
    static_cast<TCustomImageList*>(obj)->SetBitmap(v.text);
  } catch (const Exception& e) {
    ctx.Fail(v.line, e.Message());
  }
}

constexpr TPropInfo kImageListProps[] = {
    T_PROP("Width", &TCustomImageList::SetWidth),
    T_PROP("Height", &TCustomImageList::SetHeight),
    TPropInfo{"Bitmap", &SetBitmapFromDfm, nullptr},
};

}  // namespace

constinit const TClassInfo TCustomImageList::ClassInfo_ =
    PlainClass<TCustomImageList>("TCustomImageList", kImageListProps);
constinit const TClassInfo TImageList::ClassInfo_ = ComponentClass<TImageList>("TImageList");

int TCustomImageList::Add(const TImageData& image)
{
  if (image.Pixels.size() != static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight))
    throw EListError("Image size does not match the image list (" + IntToStr(FWidth) + "x" + IntToStr(FHeight) + ")");
  FImages.push_back(image);
  return Count() - 1;
}

const TImageData& TCustomImageList::Image(int index) const
{
  if (index < 0 || index >= Count()) throw EListError("Image index out of bounds (" + IntToStr(index) + ")");
  return FImages[static_cast<size_t>(index)];
}

// Binary data: little-endian ARGB words, Width*Height per image.
void TCustomImageList::SetBitmap(const std::string& data)
{
  size_t per = static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight) * 4;
  // The zero test comes first because the remainder would otherwise divide by zero. At 16x16 an
  // image takes 1024 bytes, so 2048 bytes make two images; empty data passes and leaves an empty
  // list.
  if (per == 0 || data.size() % per != 0) throw EListError("Image data does not fill whole images");
  // Cleared only after the check, so rejected data leaves the old images in place.
  FImages.clear();
  for (size_t off = 0; off < data.size(); off += per) {
    TImageData img;
    img.Pixels.resize(per / 4);
    for (size_t i = 0; i < per / 4; ++i) {
      const auto* b = reinterpret_cast<const unsigned char*>(data.data() + off + i * 4);
      // Built byte by byte, so the result does not depend on the machine's byte order: 10 20 30 FF
      // becomes 0xFF302010.
      img.Pixels[i] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    FImages.push_back(std::move(img));
  }
}
