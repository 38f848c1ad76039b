#include "platform/grid/ExportCommon.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/grid/Footer.h"

namespace grid {

std::time_t DocumentTime()
{
  const std::time_t fixed = 946684800;  // 2000-01-01 00:00:00 UTC
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (!epoch || !*epoch) return fixed;
  char* end = nullptr;
  errno = 0;
  const long long seconds = std::strtoll(epoch, &end, 10);
  // A value that is no count of seconds is not taken for one.
  if (errno != 0 || *end != '\0' || seconds <= 0) return fixed;
  return static_cast<std::time_t>(seconds);
}

double WidthInChars(int px)
{
  if (px <= 0) return 0;
  if (px < 12) return px / 12.0;
  // Both formulas give 1 at 12 px, so widths grow without a jump there; 75 px gives 10.
  return (px - 5) / 7.0;
}

uint16_t StoredColumnWidth(double chars)
{
  // A 7-pixel digit and 5 pixels of margins; below one character the margins
  // shrink with the column.
  const double digit = 7, padding = 5;
  if (chars <= 0) return 0;
  double px = chars < 1 ? std::floor(chars * (digit + padding) + 0.5) : std::floor(chars * digit + 0.5) + padding;
  return static_cast<uint16_t>(px / digit * 256);
}

namespace {
// Our codes as the spreadsheet's: &S (page count) is &N there, and a literal
// ampersand is doubled.
std::string FooterCodes(const std::string& text)
{
  std::string out;
  for (const TFooterPart& part : ParseFooter(text)) {
    switch (part.Kind) {
      case TFooterPart::PageNumber: out += "&P"; break;
      case TFooterPart::PageCount: out += "&N"; break;
      case TFooterPart::Text:
        for (char c : part.Literal) out += c == '&' ? std::string("&&") : std::string(1, c);
        break;
    }
  }
  return out;
}
}  // namespace

std::string SpreadsheetFooter(const TPageSetup& page)
{
  std::string out;
  const char* codes[3] = {"&L", "&C", "&R"};
  // An empty place writes no code at all, so three empty texts give an empty string.
  for (int i = 0; i < 3; ++i)
    if (!page.Footer[i].empty()) out += codes[i] + FooterCodes(page.Footer[i]);
  return out;
}

int HorizontalOf(const TCellFormat& f)
{
  switch (f.Align & AlignHorzMask) {
    case AlignLeft: return 1;
    case AlignCentre: return 2;
    case AlignRight: return 3;
    default: return 0;
  }
}

int VerticalOf(const TCellFormat& f)
{
  switch (f.Align & AlignVertMask) {
    case AlignTop: return 0;
    case AlignMiddle: return 1;
    default: return 2;
  }
}

TFontSpec EffectiveFont(const TWorkbook& book, const TCellFormat& f)
{
  TFontSpec font = book.Font(f.Font);
  if (f.Style == StyleTotal) font.Bold = true;
  return font;
}

}  // namespace grid
