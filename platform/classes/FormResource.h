// A stored form description embedded into a module at build time.
#pragma once

#include <string_view>

struct TFormResource {
  std::string_view Path;  // source path, for error messages
  std::string_view Text;
};
