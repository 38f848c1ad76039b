/*
 * Turns a workbook into BIFF8 records and wraps them in a compound file. The globals, with their
 * font, format and string tables, precede the sheets in the stream, so the builder makes two
 * passes: Gather assigns all indices, then Globals writes the tables and Worksheet writes cells
 * that refer to them. Both passes use Classify, and the second finds each index in the maps the
 * first one filled. Model coordinates start at 1 and are lowered by one when written.
 */
#include "platform/grid/XlsWriter.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "platform/grid/BiffRecords.h"
#include "platform/grid/CompoundFile.h"
#include "platform/grid/ExportCommon.h"
#include "platform/grid/SafeFile.h"
#include "platform/rtl/Utf.h"

namespace grid {

namespace {

using namespace biff;

const int kXlsMaxRows = 65536;
const int kXlsMaxCols = 256;
const int kShadeIndex = 0x16;  // palette entry redefined as the total-row shade
const int kFirstCellXf = 16;

// Returns the index of a picture that is built into the format, or 0xFFFF when the picture needs a
// Format record of its own.
uint16_t BuiltinFormat(const std::string& picture)
{
  if (picture == "General") return 0;
  if (picture == "0") return 1;
  if (picture == "0.00") return 2;
  if (picture == "#,##0") return 3;
  if (picture == "#,##0.00") return 4;
  return 0xFFFF;
}

// Combines all four fields that TFontSpec equality compares, so equal fonts hash alike.
struct FontKey {
  size_t operator()(const TFontSpec& f) const noexcept
  {
    return std::hash<std::string>()(f.Family) ^ std::hash<double>()(f.SizePt) ^ (f.Bold ? 0x9E37 : 0) ^
           (f.Italic ? 0x7F4A : 0);
  }
};

// Everything the globals need, gathered in one pass over the cells.
class TXlsBuilder {
public:
  explicit TXlsBuilder(const TWorkbook& book) : FBook(book) {}

  std::string Build()
  {
    // All sheets are checked before any work starts. The later casts of row and column numbers to
    // 16 bits depend on these limits: the last permitted row, 65536, is written as 65535. The -1
    // leaves out the header row and column.
    for (int s = 0; s < FBook.SheetCount(); ++s) {
      const TSheet& sheet = FBook.Sheet(s);
      if (sheet.RowCount() - 1 > kXlsMaxRows || sheet.ColCount() - 1 > kXlsMaxCols)
        throw EGridError(
            TGridErrorKind::Limit,
            "Sheet '" + sheet.Name() + "' has " + std::to_string(sheet.RowCount() - 1) + " rows and " +
                std::to_string(sheet.ColCount() - 1) +
                " columns; an .xls file holds at most 65,536 rows and 256 columns (save as .xlsx instead)");
    }
    for (int s = 0; s < FBook.SheetCount(); ++s) Gather(FBook.Sheet(s));

    TBuffer stream;
    std::vector<size_t> bofPatches;
    Globals(stream, bofPatches);
    for (int s = 0; s < FBook.SheetCount(); ++s) {
      // Globals could not know where each sheet would start, so it left a field to fill in. The
      // stream size just before Worksheet is that sheet's offset, which makes this order of calls
      // essential.
      stream.PatchU32(bofPatches[s], static_cast<uint32_t>(stream.Size()));
      Worksheet(stream, FBook.Sheet(s), s == 0);
    }
    return BuildCompoundFile(u"Workbook", std::move(stream.Data()));
  }

private:
  // The first distinct font gets 5 and the next 6, the order in which Globals writes FFonts after
  // its four default records.
  uint16_t FontIndex(const TFontSpec& f)
  {
    auto it = FFontIndex.find(f);
    if (it != FFontIndex.end()) return it->second;
    if (FFonts.size() >= 500) throw EGridError(TGridErrorKind::Limit, "Too many fonts for an .xls file");
    // Index 4 does not exist: cell fonts start at 5, after the four defaults.
    auto index = static_cast<uint16_t>(5 + FFonts.size());
    FFonts.push_back(f);
    FFontIndex.emplace(f, index);
    return index;
  }

  uint16_t NumFmtIndex(uint16_t modelIndex)
  {
    const std::string& picture = FBook.NumFormats()[modelIndex];
    uint16_t builtin = BuiltinFormat(picture);
    if (builtin != 0xFFFF) return builtin;
    auto it = FNumFmtIndex.find(picture);
    if (it != FNumFmtIndex.end()) return it->second;
    // Custom pictures are numbered from 164, and Globals repeats the same sum when it writes them,
    // so FNumFmts must keep its insertion order.
    auto index = static_cast<uint16_t>(164 + FNumFmts.size());
    FNumFmts.push_back(picture);
    FNumFmtIndex.emplace(picture, index);
    return index;
  }

  uint16_t XfIndex(const TCellFormat& f)
  {
    auto it = FXfIndex.find(f);
    if (it != FXfIndex.end()) return it->second;
    // The 16 fixed XFs count towards the limit, which leaves room for 3984 gathered ones.
    if (FXfs.size() + kFirstCellXf >= 4000)
      throw EGridError(TGridErrorKind::Limit, "Too many distinct cell formats for an .xls file");
    TXfRecord xf;
    xf.Font = FontIndex(EffectiveFont(FBook, f));
    xf.NumFmt = NumFmtIndex(f.NumFmt);
    xf.UsedAttribs = 0xFC;
    xf.HAlign = static_cast<uint8_t>(HorizontalOf(f));
    xf.VAlign = static_cast<uint8_t>(VerticalOf(f));
    xf.Wrap = f.Wrap;
    for (int i = 0; i < 4; ++i) xf.Line[i] = f.Border[i] ? 1 : 0;
    if (f.Style == StyleTotal) {
      xf.FillColour = kShadeIndex;
      // Remembered so that Globals redefines the palette entry only when some cell uses the shade.
      FShadeUsed = true;
    }
    auto index = static_cast<uint16_t>(kFirstCellXf + FXfs.size());
    FXfs.push_back(xf);
    FXfIndex.emplace(f, index);
    return index;
  }

  // Counts each use as well as each distinct text, because the shared string table records both
  // totals. Only Gather calls it; a call from Worksheet would raise the count after the table was
  // written.
  uint32_t StringIndex(const std::string& text)
  {
    ++FReferences;
    auto it = FStringIndex.find(text);
    if (it != FStringIndex.end()) return it->second;
    auto index = static_cast<uint32_t>(FStrings.size());
    std::u16string units = Utf8ToWide(text);
    if (units.size() > 32767) {
      // The format allows 32767 UTF-16 units per cell. If the last unit kept would be the first
      // half of a surrogate pair, the cut moves down to 32766.
      size_t cut = 32767;
      if (units[cut - 1] >= 0xD800 && units[cut - 1] <= 0xDBFF) --cut;  // keep a pair whole
      units.resize(cut);
    }
    FStrings.push_back(std::move(units));
    // The key is a view of the cell's own text, not a copy, so the workbook must stay unchanged
    // while the builder runs. It is the full text even when the stored string was cut.
    FStringIndex.emplace(std::string_view(text), index);
    return index;
  }

  // What a cell exports as: nothing, or a record with its XF.
  struct CellOut {
    bool Write = false;
    uint16_t Xf = 15;
  };

  // Decides whether a cell needs a record and with which XF. An empty, unmerged cell with format 0
  // needs none. New formats are registered as a side effect, which Gather relies on.
  CellOut Classify(const TSheet& sheet, int c, int r)
  {
    const TCell& cell = sheet.Row(r).Cells[c];
    CellOut out;
    if (cell.Kind == TCellKind::Empty && cell.Merge < 0 && cell.Format == 0) return out;
    out.Write = true;
    // Borders in a merge depend on the cell's position, so its XF cannot be cached by format index
    // alone.
    if (cell.Merge >= 0) {
      out.Xf = XfIndex(sheet.EffectiveFormat(c, r));
      return out;
    }
    // Cells outside merges export their own format: cache by its index.
    if (FXfByFormat.size() <= cell.Format) FXfByFormat.resize(FBook.Formats().size(), -1);
    // -1 marks a format not resolved yet. The reference stays valid through the XfIndex call,
    // which does not touch FXfByFormat.
    int& xf = FXfByFormat[cell.Format];
    if (xf < 0) xf = XfIndex(FBook.Format(cell.Format));
    out.Xf = static_cast<uint16_t>(xf);
    return out;
  }

  void Gather(const TSheet& sheet)
  {
    for (int r = 1; r < sheet.RowCount(); ++r) {
      for (int c = 1; c < sheet.ColCount(); ++c) {
        // Called for blank and number cells too, since their XFs must also exist before Globals
        // writes the table.
        CellOut out = Classify(sheet, c, r);
        const TCell& cell = sheet.Row(r).Cells[c];
        if (out.Write && cell.Kind == TCellKind::Text) StringIndex(cell.Text);
      }
    }
  }

  void Globals(TBuffer& s, std::vector<size_t>& bofPatches)
  {
    Bof(s, TBofKind::Globals);
    CodePage(s);
    Window1(s);
    DateMode(s);
    // Four copies of the workbook's font 0 fill font indices 0 to 3. Heights are in twentieths of
    // a point, so 10 pt becomes 200.
    TFontRecord def;
    const TFontSpec& base = FBook.Font(0);
    def.Name = Utf8ToWide(base.Family);
    def.HeightTwips = static_cast<uint16_t>(std::lround(base.SizePt * 20));
    for (int i = 0; i < 4; ++i) Font(s, def);
    for (const TFontSpec& f : FFonts) {
      TFontRecord rec;
      rec.Name = Utf8ToWide(f.Family);
      rec.HeightTwips = static_cast<uint16_t>(std::lround(f.SizePt * 20));
      rec.Bold = f.Bold;
      rec.Italic = f.Italic;
      Font(s, rec);
    }
    for (size_t i = 0; i < FNumFmts.size(); ++i) Format(s, static_cast<uint16_t>(164 + i), Utf8ToWide(FNumFmts[i]));
    // XF 0 Normal, 1-14 outline styles, 15 the default cell format.
    for (int i = 0; i < 15; ++i) {
      TXfRecord xf;
      xf.StyleXf = true;
      xf.UsedAttribs = i == 0 ? 0 : 0xF4;
      Xf(s, xf);
    }
    // Fifteen style XFs and this one make the 16 that kFirstCellXf stands for. Adding or removing
    // one here would shift the XF of every exported cell.
    Xf(s, TXfRecord{});
    for (const TXfRecord& xf : FXfs) Xf(s, xf);
    StyleNormal(s);
    if (FShadeUsed) Palette(s, kShadeIndex, kTotalShadeRgb);
    for (int i = 0; i < FBook.SheetCount(); ++i) {
      std::u16string name = Utf8ToWide(FBook.Sheet(i).Name());
      // Sheet names in the format hold at most 31 characters.
      if (name.size() > 31) name.resize(31);
      bofPatches.push_back(BoundSheet(s, name));
    }
    Country(s);
    // Repeated header rows are stored as defined names that refer to sheets, and such names need
    // the SupBook and ExternSheet records first. A workbook without repeated headers gets none of
    // the three.
    std::vector<int> titled;
    for (int i = 0; i < FBook.SheetCount(); ++i) {
      const TSheet& sh = FBook.Sheet(i);
      if (sh.RepeatHeader() && sh.HeaderFirst() > 0) titled.push_back(i);
    }
    if (!titled.empty()) {
      auto n = static_cast<uint16_t>(FBook.SheetCount());
      SupBookInternal(s, n);
      ExternSheet(s, n);
      for (int i : titled) {
        const TSheet& sh = FBook.Sheet(i);
        NamePrintTitles(s, static_cast<uint16_t>(i), static_cast<uint16_t>(sh.HeaderFirst() - 1),
                        static_cast<uint16_t>(sh.HeaderLast() - 1));
      }
    }
    SharedStrings(s, 0, FStrings, FReferences);
    Eof(s);
  }

  void Worksheet(TBuffer& s, const TSheet& sheet, bool first)
  {
    Bof(s, TBofKind::Worksheet);
    // In the format's order: calculation settings, print options, row defaults.
    CalcMode(s);
    CalcCount(s);
    RefMode(s);
    Iteration(s);
    Delta(s);
    SaveRecalc(s);
    PrintHeaders(s);
    PrintGridlines(s);
    GridSet(s);
    Guts(s);
    // A pixel is 0.75 pt, or 15 twips, at 96 dpi: the default 24 pixels become 360 twips, which is
    // 18 pt.
    DefaultRowHeight(s, static_cast<uint16_t>(sheet.DefaultRowHeight() * 15));
    WsBool(s, true);
    Header(s, u"");
    std::u16string footer = Utf8ToWide(SpreadsheetFooter(sheet.Page()));
    if (footer.size() > 255) footer.resize(255);
    Footer(s, footer);
    HCenter(s, true);
    VCenter(s, false);
    const TPageSetup& page = sheet.Page();
    // Margins are stored in inches, hence the division by 25.4; 15 mm becomes about 0.59.
    Margin(s, 0x0026, page.MarginLeftMm / 25.4);
    Margin(s, 0x0027, page.MarginRightMm / 25.4);
    Margin(s, 0x0028, page.MarginTopMm / 25.4);
    Margin(s, 0x0029, page.MarginBottomMm / 25.4);
    TSetupRecord setup;
    // 8 is A3, 1 is Letter and 9 is A4; any other paper name also ends up as A4.
    setup.Paper = page.Paper == "A3" ? 8 : page.Paper == "Letter" ? 1 : 9;
    setup.Landscape = page.Orientation == TOrientation::Landscape;
    setup.FooterInches = page.FooterMm / 25.4;
    Setup(s, setup);
    DefColWidth(s);
    for (int c = 1; c < sheet.ColCount(); ++c)
      ColInfo(s, static_cast<uint16_t>(c - 1), static_cast<uint16_t>(c - 1),
              StoredColumnWidth(std::min(255.0, WidthInChars(sheet.ColWidth(c)))));
    const int rows = sheet.RowCount() - 1, cols = sheet.ColCount() - 1;
    // The upper bounds are exclusive, so the plain counts serve as last zero-based index plus one.
    Dimensions(s, 0, static_cast<uint32_t>(rows), 0, static_cast<uint16_t>(cols));

    // Rows go out in blocks of 32, all Row records of a block before its cells. Seventy rows give
    // blocks 1-32, 33-64 and 65-70.
    for (int blockStart = 1; blockStart <= rows; blockStart += 32) {
      int blockEnd = std::min(rows, blockStart + 31);
      for (int r = blockStart; r <= blockEnd; ++r) {
        int firstCol = -1, lastCol = -1;
        for (int c = 1; c <= cols; ++c) {
          const TCell& cell = sheet.Row(r).Cells[c];
          // The same test as in Classify, negated. The two must agree, or a Row record would
          // announce a column span that differs from the cells written.
          if (cell.Kind != TCellKind::Empty || cell.Merge >= 0 || cell.Format != 0) {
            if (firstCol < 0) firstCol = c - 1;
            lastCol = c - 1;
          }
        }
        int height = sheet.RowHeight(r);
        // The end column is exclusive: cells in model columns 2 to 5 give 1 and 5. A row with
        // nothing to write gets 0 and 0.
        Row(s, static_cast<uint16_t>(r - 1), static_cast<uint16_t>(firstCol < 0 ? 0 : firstCol),
            static_cast<uint16_t>(firstCol < 0 ? 0 : lastCol + 1),
            static_cast<uint16_t>(std::clamp(height * 15, 2, 8192)), height != sheet.DefaultRowHeight());
      }
      for (int r = blockStart; r <= blockEnd; ++r) {
        for (int c = 1; c <= cols; ++c) {
          CellOut out = Classify(sheet, c, r);
          if (!out.Write) continue;
          const TCell& cell = sheet.Row(r).Cells[c];
          auto rr = static_cast<uint16_t>(r - 1), cc = static_cast<uint16_t>(c - 1);
          // Gather has stored the text of every text cell, so at() finds it without adding to the
          // reference count.
          if (cell.Kind == TCellKind::Text) LabelSst(s, rr, cc, out.Xf, FStringIndex.at(cell.Text));
          else if (cell.Kind == TCellKind::Number) Number(s, rr, cc, out.Xf, cell.Number);
          else Blank(s, rr, cc, out.Xf);
        }
      }
    }
    Window2(s, first);
    std::vector<TMergeRange> ranges;
    // Dead entries remain in Merges() after rows are removed and must be skipped here.
    for (const TMerge& m : sheet.Merges())
      if (m.Live)
        ranges.push_back({static_cast<uint16_t>(m.Row1 - 1), static_cast<uint16_t>(m.Row2 - 1),
                          static_cast<uint16_t>(m.Col1 - 1), static_cast<uint16_t>(m.Col2 - 1)});
    MergedCells(s, ranges);
    Eof(s);
  }

  const TWorkbook& FBook;
  std::vector<TFontSpec> FFonts;
  std::unordered_map<TFontSpec, uint16_t, FontKey> FFontIndex;
  std::vector<std::string> FNumFmts;
  std::unordered_map<std::string, uint16_t> FNumFmtIndex;
  std::vector<TXfRecord> FXfs;
  std::unordered_map<TCellFormat, uint16_t, TCellFormatHash> FXfIndex;
  std::vector<std::u16string> FStrings;
  std::unordered_map<std::string_view, uint32_t> FStringIndex;
  // Indexed by the workbook's format index. It holds int rather than uint16_t so that -1 can mean
  // "not resolved".
  std::vector<int> FXfByFormat;
  uint32_t FReferences = 0;
  bool FShadeUsed = false;
};

}  // namespace

std::string BuildXls(const TWorkbook& book) { return TXlsBuilder(book).Build(); }

void WriteXls(const TWorkbook& book, const std::string& path)
{
  std::string bytes = BuildXls(book);  // limits are checked before any file exists
  TSafeFile file(path);
  file.Write(bytes);
  file.Commit();
}

}  // namespace grid
