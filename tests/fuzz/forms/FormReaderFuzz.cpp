// libFuzzer target: any input either reads as a description or raises
// EFilerError; it never crashes, hangs or leaks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/classes/FormReader.h"
#include "platform/classes/Persistent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  try {
    ReadFormDescription(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.dfm");
  } catch (const EFilerError&) {
  }
  return 0;
}
