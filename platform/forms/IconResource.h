// A window icon embedded into a module at build time: the same picture at
// several sizes, each a PNG file.
#pragma once

#include <span>
#include <string_view>

struct TIconResource {
  std::string_view Path;                     // source folder, for messages
  std::span<const std::string_view> Images;  // PNG files, smallest first
};
