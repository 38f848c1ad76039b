#include "platform/gridpaint/ColumnFit.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gridpaint/FontMeasure.h"

namespace grid {

namespace {

// Whether every digit of the font has one advance, as in the sheet's fonts:
// an amount is then as wide as its shape (each digit a 0), and a table's many
// amounts come in a few shapes to measure.
bool EvenDigits(TFontMeasure& measure)
{
  const double zero = measure.Width("0");
  for (char d = '1'; d <= '9'; ++d)
    if (measure.Width(std::string(1, d)) != zero) return false;
  return true;
}

// Whether a number format shows a fixed number of decimals and nothing but
// digits, group commas and a point ("#,##0.00"): of two numbers of one sign,
// the larger then never shows fewer digits.
bool FixedDecimals(const std::string& picture)
{
  if (picture.empty() || picture.find_first_not_of("#,0.") != std::string::npos) return false;
  const size_t point = picture.find('.');
  return point == std::string::npos || picture.find_first_not_of('0', point + 1) == std::string::npos;
}

}  // namespace

int FitColumnWidth(const TSheet& sheet, int col)
{
  NeedGui("FitColumnsToAmounts");
  const TWorkbook& book = sheet.Book();
  // By format: its measured font (the font and a total row's boldness are
  // all of a merge's format that matters here, and they are its first cell's).
  struct TFontOf {
    TFontMeasure* Measure = nullptr;
    bool EvenDigits = false;
    bool Ordered = false;          // even digits and a FixedDecimals format
    double Largest[2] = {-1, -1};  // of the numbers measured, by sign
  };
  std::vector<TFontOf> fonts(book.Formats().size());
  std::string text;
  double need = 0;
  for (int r = 1; r < sheet.RowCount(); ++r) {
    const TCell& cell = sheet.Row(r).Cells[col];
    double others = 0;  // what the merge's other columns give
    const TCell* shown = &cell;
    if (cell.Merge >= 0) {
      const TMerge& m = sheet.Merges()[cell.Merge];
      if (r != m.Row1 || col != m.Col2) continue;
      for (int k = m.Col1; k < m.Col2; ++k) others += sheet.ColWidth(k);
      shown = &sheet.Row(r).Cells[m.Col1];
    }
    if (shown->Kind != TCellKind::Number && !(shown->Kind == TCellKind::Text && ShowsAmount(*shown, shown->Text)))
      continue;
    TFontOf& font = fonts[shown->Format];
    if (!font.Measure) {
      const TCellFormat& f = book.Format(shown->Format);
      font.Measure = &SheetMetrics(book, f.Font, f.Style == StyleTotal);
      font.EvenDigits = EvenDigits(*font.Measure);
      font.Ordered = font.EvenDigits && FixedDecimals(book.NumFormats()[f.NumFmt]);
    }
    if (shown->Kind == TCellKind::Number) {
      // Formatting is the costly part: a number no larger than one measured
      // in its format and sign is no wider.
      if (font.Ordered && others == 0) {
        double& largest = font.Largest[shown->Number < 0];
        if (std::fabs(shown->Number) <= largest) continue;
        largest = std::fabs(shown->Number);
      }
      text = book.DisplayText(*shown);
    } else {
      text = shown->Text;
    }
    if (font.EvenDigits)
      for (char& ch : text)
        if (ch >= '1' && ch <= '9') ch = '0';
    // The painter's test, with a pixel to spare for the printer's rounding.
    const double width = font.Measure->Width(text) + 2 * kPadX + 1;
    need = std::max(need, width - others);
  }
  return static_cast<int>(std::ceil(need));
}

}  // namespace grid
