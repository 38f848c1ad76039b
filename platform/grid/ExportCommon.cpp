#include "platform/grid/ExportCommon.h"

#include <cmath>

namespace grid {

double WidthInChars(int px) {
  if (px <= 0) return 0;
  if (px < 12) return px / 12.0;
  return (px - 5) / 7.0;
}

namespace {
std::string FooterCodes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (next == 'P') out += "&P", ++i;
    else if (next == 'S') out += "&N", ++i;
    else if (next == '&') out += "&&", ++i;
    else out += "&&";
  }
  return out;
}
}  // namespace

std::string SpreadsheetFooter(const TPageSetup& page) {
  std::string out;
  const char* codes[3] = {"&L", "&C", "&R"};
  for (int i = 0; i < 3; ++i)
    if (!page.Footer[i].empty()) out += codes[i] + FooterCodes(page.Footer[i]);
  return out;
}

int HorizontalOf(const TCellFormat& f) {
  switch (f.Align & AlignHorzMask) {
    case AlignLeft: return 1;
    case AlignCentre: return 2;
    case AlignRight: return 3;
    default: return 0;
  }
}

int VerticalOf(const TCellFormat& f) {
  switch (f.Align & AlignVertMask) {
    case AlignTop: return 0;
    case AlignMiddle: return 1;
    default: return 2;
  }
}

TFontSpec EffectiveFont(const TWorkbook& book, const TCellFormat& f) {
  TFontSpec font = book.Font(f.Font);
  if (f.Style == StyleTotal) font.Bold = true;
  return font;
}

}  // namespace grid
