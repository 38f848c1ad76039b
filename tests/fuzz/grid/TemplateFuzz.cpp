// libFuzzer target: the template reader must answer any input with a
// workbook or an EGridError, never a crash, a hang or a leak.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/grid/TemplateReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  try {
    auto book = grid::ReadTemplate(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.cll");
    // Touch what a loaded template offers, as the engine would.
    for (int s = 0; s < book->SheetCount(); ++s) {
      const grid::TSheet& sheet = book->Sheet(s);
      for (int r = 1; r < sheet.RowCount(); ++r)
        for (int c = 1; c < sheet.ColCount(); ++c)
          (void)book->DisplayText(sheet.Row(r).Cells[c]), (void)sheet.EffectiveFormat(c, r);
    }
  } catch (const grid::EGridError&) {
  }
  return 0;
}
