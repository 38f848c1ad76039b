/*
 * Exports a workbook through libxlsxwriter. WriteXlsx opens a temporary file, switches the thread
 * to the C locale, lets TXlsxBuilder fill the library's workbook sheet by sheet, closes it, checks
 * the archive's end and only then commits the file. Formats are created on first use and shared by
 * all sheets through one map. The library's workbook is a raw pointer, so each exit before
 * workbook_close has to free it.
 */
#include "platform/grid/XlsxWriter.h"

#include <clocale>
#include <cstdio>
#include <cmath>
#include <locale.h>
#include <unordered_map>

#include <xlsxwriter.h>

#include "platform/grid/ExportCommon.h"
#include "platform/grid/SafeFile.h"

namespace grid {

namespace {

const int kXlsxMaxRows = 1048576;
const int kXlsxMaxCols = 16384;

// Numbers are printed with %G inside libxlsxwriter: a decimal-comma locale
// would corrupt them, so the export runs in the C locale.
class TCLocale {
public:
  // FOld's initialiser reads FC, so FC must stay declared first. uselocale affects only the
  // calling thread. If newlocale fails, both stay null and the locale is left as it was.
  TCLocale() : FC(newlocale(LC_ALL_MASK, "C", nullptr)), FOld(FC ? uselocale(FC) : nullptr) {}
  ~TCLocale()
  {
    if (FC) {
      // The old locale goes back in before the free, since a locale still in use must not be
      // freed.
      uselocale(FOld);
      freelocale(FC);
    }
  }

private:
  locale_t FC;
  locale_t FOld;
};

// Turns a library error code into an exception, which WriteXlsx catches to free the workbook
// before passing it on.
void Check(lxw_error err, const char* what)
{
  if (err != LXW_NO_ERROR) throw EGridError(TGridErrorKind::Limit, std::string(what) + ": " + lxw_strerror(err));
}

// True when the file ends with a zip end-of-central-directory record (our
// archives carry no comment, so it is the last 22 bytes).
bool EndsWithZipDirectory(const std::string& path)
{
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char tail[22];
  // A file shorter than 22 bytes fails at the seek and counts as incomplete. The four bytes
  // compared are the record's signature: P, K, 5, 6.
  bool ok = std::fseek(f, -22, SEEK_END) == 0 && std::fread(tail, 1, 22, f) == 22 && tail[0] == 'P' && tail[1] == 'K' &&
            tail[2] == 5 && tail[3] == 6;
  std::fclose(f);
  return ok;
}

class TXlsxBuilder {
public:
  TXlsxBuilder(const TWorkbook& book, lxw_workbook* wb) : FBook(book), FWb(wb) {}

  void Build()
  {
    for (int s = 0; s < FBook.SheetCount(); ++s) Sheet(FBook.Sheet(s));
  }

private:
  // The returned format belongs to the library's workbook and is released with it, so the map must
  // not be used after the workbook is closed or freed.
  lxw_format* FormatOf(const TCellFormat& f)
  {
    auto it = FFormats.find(f);
    if (it != FFormats.end()) return it->second;
    lxw_format* x = workbook_add_format(FWb);
    if (!x) throw EGridError(TGridErrorKind::Limit, "Out of memory while exporting");
    TFontSpec font = EffectiveFont(FBook, f);
    format_set_font_name(x, font.Family.c_str());
    format_set_font_size(x, font.SizePt);
    format_set_font_charset(x, 134);  // GB2312
    if (font.Bold) format_set_bold(x);
    if (font.Italic) format_set_italic(x);
    const uint8_t horz[4] = {LXW_ALIGN_NONE, LXW_ALIGN_LEFT, LXW_ALIGN_CENTER, LXW_ALIGN_RIGHT};
    const uint8_t vert[3] = {LXW_ALIGN_VERTICAL_TOP, LXW_ALIGN_VERTICAL_CENTER, LXW_ALIGN_VERTICAL_BOTTOM};
    // HorizontalOf indexes horz, and its 0 means no explicit alignment, so the call is left out
    // and the cell keeps the default. Vertical alignment is always set, because each vert entry is
    // a real position.
    if (HorizontalOf(f)) format_set_align(x, horz[HorizontalOf(f)]);
    format_set_align(x, vert[VerticalOf(f)]);
    if (f.Wrap) format_set_text_wrap(x);
    if (f.Border[SideLeft]) format_set_left(x, LXW_BORDER_THIN);
    if (f.Border[SideTop]) format_set_top(x, LXW_BORDER_THIN);
    if (f.Border[SideRight]) format_set_right(x, LXW_BORDER_THIN);
    if (f.Border[SideBottom]) format_set_bottom(x, LXW_BORDER_THIN);
    const std::string& picture = FBook.NumFormats()[f.NumFmt];
    // "General" is what a new library format already has.
    if (picture != "General") format_set_num_format(x, picture.c_str());
    if (f.Style == StyleTotal) {
      format_set_pattern(x, LXW_PATTERN_SOLID);
      format_set_bg_color(x, kTotalShadeRgb);
    }
    FFormats.emplace(f, x);
    return x;
  }

  void Sheet(const TSheet& sheet)
  {
    if (sheet.RowCount() - 1 > kXlsxMaxRows || sheet.ColCount() - 1 > kXlsxMaxCols)
      throw EGridError(TGridErrorKind::Limit,
                       "Sheet '" + sheet.Name() + "' is past the .xlsx limits (1,048,576 rows, 16,384 columns)");
    lxw_worksheet* ws = workbook_add_worksheet(FWb, sheet.Name().c_str());
    // The library returns null for a name it refuses, such as a duplicate or one that is too long.
    if (!ws)
      throw EGridError(TGridErrorKind::Argument,
                       "Sheet name '" + sheet.Name() + "' is not accepted by the .xlsx writer");
    const TPageSetup& page = sheet.Page();
    worksheet_set_paper(ws, page.Paper == "A3" ? 8 : page.Paper == "Letter" ? 1 : 9);
    if (page.Orientation == TOrientation::Landscape) worksheet_set_landscape(ws);
    else worksheet_set_portrait(ws);
    worksheet_set_margins(ws, page.MarginLeftMm / 25.4, page.MarginRightMm / 25.4, page.MarginTopMm / 25.4,
                          page.MarginBottomMm / 25.4);
    worksheet_center_horizontally(ws);
    // One page wide and, with 0, as many pages tall as the rows need.
    worksheet_fit_to_pages(ws, 1, 0);
    std::string footer = SpreadsheetFooter(page);
    if (!footer.empty()) {
      lxw_header_footer_options opt = {};
      opt.margin = page.FooterMm / 25.4;
      Check(worksheet_set_footer_opt(ws, footer.c_str(), &opt), "Footer");
    }
    // The model counts rows from 1 and the library from 0. HeaderFirst of 0 means no header rows,
    // and the test keeps it from becoming -1.
    if (sheet.RepeatHeader() && sheet.HeaderFirst() > 0)
      Check(worksheet_repeat_rows(ws, sheet.HeaderFirst() - 1, sheet.HeaderLast() - 1), "Print titles");
    for (int c = 1; c < sheet.ColCount(); ++c)
      Check(worksheet_set_column(ws, c - 1, c - 1, std::min(255.0, WidthInChars(sheet.ColWidth(c))), nullptr),
            "Column");

    // Merges first: the writer fills them with blanks that the cells below replace.
    for (const TMerge& m : sheet.Merges())
      if (m.Live)
        Check(worksheet_merge_range(ws, m.Row1 - 1, m.Col1 - 1, m.Row2 - 1, m.Col2 - 1, "",
                                    FormatOf(sheet.EffectiveFormat(m.Col1, m.Row1))),
              "Merge");
    for (int r = 1; r < sheet.RowCount(); ++r) {
      // Row heights are in points: 24 pixels times 0.75 give 18.
      Check(worksheet_set_row(ws, r - 1, sheet.RowHeight(r) * 0.75, nullptr), "Row");
      for (int c = 1; c < sheet.ColCount(); ++c) {
        const TCell& cell = sheet.Row(r).Cells[c];
        // Covered cells of a merge are not skipped even when empty. Each is written with its own
        // effective format, so the outer borders of the merge come out on all sides.
        if (cell.Kind == TCellKind::Empty && cell.Merge < 0 && cell.Format == 0) continue;
        lxw_format* fmt = FormatOf(cell.Merge >= 0 ? sheet.EffectiveFormat(c, r) : FBook.Format(cell.Format));
        if (cell.Kind == TCellKind::Text)
          Check(worksheet_write_string(ws, r - 1, c - 1, cell.Text.c_str(), fmt), "Cell");
        else if (cell.Kind == TCellKind::Number)
          Check(worksheet_write_number(ws, r - 1, c - 1, cell.Number, fmt), "Cell");
        else Check(worksheet_write_blank(ws, r - 1, c - 1, fmt), "Cell");
      }
    }
  }

  const TWorkbook& FBook;
  lxw_workbook* FWb;
  std::unordered_map<TCellFormat, lxw_format*, TCellFormatHash> FFormats;
};

}  // namespace

void WriteXlsx(const TWorkbook& book, const std::string& path)
{
  TSafeFile file(path);
  // The library's own temporary files go beside the target: "out/a.xlsx" gives "out/", a bare
  // "a.xlsx" gives ".". The string must outlive the workbook, because options holds only a pointer
  // to it.
  std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/') + 1);
  // Has to cover workbook_close as well, since that call formats most of the numbers into XML. It
  // lasts until the function is left, by return or by exception.
  TCLocale cLocale;
  lxw_workbook_options options = {};
  options.constant_memory = LXW_FALSE;  // merges and row settings need the whole sheet
  options.tmpdir = folder.data();
  options.use_zip64 = LXW_FALSE;
  lxw_workbook* wb = workbook_new_opt(file.TempPath().c_str(), &options);
  const std::string cannotStart = path + ": cannot start the .xlsx workbook";
  if (!wb) throw EGridError(TGridErrorKind::Write, cannotStart);
  // Without a creation time the writer takes the moment of writing.
  lxw_doc_properties properties = {};
  properties.created = DocumentTime();
  if (workbook_set_properties(wb, &properties) != LXW_NO_ERROR) {
    lxw_workbook_free(wb);
    throw EGridError(TGridErrorKind::Write, cannotStart);
  }
  try {
    TXlsxBuilder(book, wb).Build();
  } catch (...) {
    // workbook_close will not be reached, so the workbook is freed here before the exception goes
    // on.
    lxw_workbook_free(wb);
    throw;
  }
  // Frees the workbook whether or not writing succeeds, so the error paths below must not free it
  // again.
  lxw_error err = workbook_close(wb);
  if (err != LXW_NO_ERROR)
    throw EGridError(TGridErrorKind::Write, path + ": cannot write the .xlsx file (" + lxw_strerror(err) + ")");
  // Belt and braces on top of the writer's own error: a file cut short by a
  // full disk lacks the archive's end record.
  if (!EndsWithZipDirectory(file.TempPath()))
    throw EGridError(TGridErrorKind::Write, path + ": cannot write the .xlsx file (the disk may be full)");
  // Reached only when the library reported no error and the end record is in place.
  file.Commit();
}

}  // namespace grid
