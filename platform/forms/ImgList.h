// Image lists: small pictures for tool buttons, menu items and tree nodes.
#pragma once

#include <string>
#include <vector>

#include "platform/classes/Component.h"

// One image: Width x Height pixels, 32-bit ARGB, row by row.
struct TImageData {
  std::vector<uint32_t> Pixels;
};

class TCustomImageList : public TComponent {
  T_CLASS(TCustomImageList, TComponent)
public:
  explicit TCustomImageList(TComponent* owner) : TComponent(owner) {}
  int Width() const { return FWidth; }
  void SetWidth(int32_t v) { FWidth = v; }
  int Height() const { return FHeight; }
  void SetHeight(int32_t v) { FHeight = v; }
  int Count() const { return static_cast<int>(FImages.size()); }
  // Appends an image of Width x Height ARGB pixels; returns its index.
  int Add(const TImageData& image);
  const TImageData& Image(int index) const;
  void Clear() { FImages.clear(); }
  // Images stored with the form: little-endian ARGB words, Width x Height
  // per image, images one after the other.
  void SetBitmap(const std::string& data);

private:
  int FWidth = 16, FHeight = 16;
  std::vector<TImageData> FImages;
};

class TImageList : public TCustomImageList {
  T_CLASS(TImageList, TCustomImageList)
public:
  using TCustomImageList::TCustomImageList;
};
