/*
 * Checks the report code's calls and passes them on to the workbook, which holds the cells,
 * formats and page setup. Cell setters find their cell through CellArg and SheetArg, which raise
 * errors under the caller's name, and format changes go through ChangeFormat. Measuring, preview
 * and printing run through hooks that other layers must install first. A failed LoadTemplate
 * leaves its message in FTemplateError, and preview, print and export refuse to run until a later
 * load clears it.
 */
#include "platform/grid/GridReport.h"

#include <atomic>

#include <cmath>

#include "platform/grid/TemplateReader.h"
#include "platform/grid/ExportFormats.h"
#include "platform/rtl/SysUtils.h"

namespace grid {

namespace {
// The hooks are shared by all reports in the process. Callers load a hook once into a local, so
// the null test and the call see the same pointer even if another thread replaces it in between.
std::atomic<TPreviewHook> gPreviewHook{nullptr};
std::atomic<TRowFitHook> gRowFitHook{nullptr};
std::atomic<TColumnFitHook> gColumnFitHook{nullptr};
std::atomic<TPrintHook> gPrintHook{nullptr};
}  // namespace

TGridReport::TGridReport() : FBook(std::make_unique<TWorkbook>())
{
  // An empty control still has a sheet to write into.
  FBook->AddSheet("Sheet1", 2);
}

TGridReport::~TGridReport() = default;

// Reads into a local first, so a failed read leaves FBook and FTemplatePath as they were. On
// success the old workbook is destroyed, and references taken earlier from Workbook() or its
// sheets are no longer valid.
int TGridReport::LoadTemplate(const std::string& path, const std::string& text)
{
  std::unique_ptr<TWorkbook> book;
  try {
    book = text.empty() ? ReadTemplateFile(path) : ReadTemplate(text, path);
  } catch (const EGridError& e) {
    FTemplateError = e.Message();
    throw;
  }
  FBook = std::move(book);
  FTemplatePath = path;
  FTemplateError.clear();
  return 1;
}

// An empty FTemplateError also covers a report that never loaded a template, so the constructor's
// blank sheet can be previewed, printed and exported. The cell setters do not call this and still
// write into the previous workbook after a failed load.
void TGridReport::NeedTemplate(const char* op) const
{
  if (!FTemplateError.empty())
    throw EGridError(TGridErrorKind::NoTemplate, std::string(op) + ": no template is loaded (" + FTemplateError + ")");
}

TSheet& TGridReport::SheetArg(int sheet, const char* op)
{
  if (sheet < 0 || sheet >= FBook->SheetCount())
    throw EGridError(TGridErrorKind::Argument,
                     std::string(op) + ": sheet " + std::to_string(sheet) + " does not exist");
  return FBook->Sheet(sheet);
}

TCell& TGridReport::CellArg(int col, int row, int sheet, const char* op)
{
  return SheetArg(sheet, op).CellAt(col, row, op);
}

// Cells refer to formats held by the workbook, so the change is made to a copy and the cell is
// pointed at the result; changing the stored format itself would also alter other cells that use
// it.
template <class F>
void TGridReport::ChangeFormat(TCell& cell, F change)
{
  TCellFormat f = FBook->Format(cell.Format);
  change(f);
  cell.Format = FBook->InternFormat(f);
}

int TGridReport::GetRowCount(int sheet) const
{
  // SheetArg is not const because the setters need a changeable sheet; here the sheet is only
  // read.
  return const_cast<TGridReport*>(this)->SheetArg(sheet, "GetRowCount").RowCount();
}

void TGridReport::SetRowCount(int count, int sheet) { SheetArg(sheet, "SetRowCount").SetRowCount(count); }

void TGridReport::SetCellText(int col, int row, int sheet, const std::string& text)
{
  // The limit counts bytes, not characters, so text with multi-byte characters reaches it sooner.
  if (text.size() > 32767) throw EGridError(TGridErrorKind::Argument, "SetCellText: text is longer than 32767 bytes");
  TCell& cell = CellArg(col, row, sheet, "SetCellText");
  cell.Kind = text.empty() ? TCellKind::Empty : TCellKind::Text;
  cell.Text = text;
  // Text and Number are reset together with Kind, here and in SetCellNumber, so no value of the
  // former kind stays behind.
  cell.Number = 0;
}

void TGridReport::SetCellNumber(int col, int row, int sheet, double value)
{
  TCell& cell = CellArg(col, row, sheet, "SetCellNumber");
  // NaN and infinities are refused before the cell is touched, so its old content survives the
  // error.
  if (!std::isfinite(value))
    throw EGridError(TGridErrorKind::Argument, "SetCellNumber: the value is not a finite number");
  cell.Kind = TCellKind::Number;
  cell.Number = value;
  cell.Text.clear();
}

void TGridReport::SetCellAlignment(int col, int row, int sheet, int code)
{
  TCell& cell = CellArg(col, row, sheet, "SetCellAlignment");
  // This must come before the cast to uint8_t, which would turn 257 into 1, a valid code for left.
  if (!IsValidAlignment(code))
    throw EGridError(TGridErrorKind::Argument, "SetCellAlignment: unknown alignment code " + std::to_string(code));
  ChangeFormat(cell, [&](TCellFormat& f) { f.Align = static_cast<uint8_t>(code); });
}

void TGridReport::SetCellStyle(int col, int row, int sheet, int style)
{
  TCell& cell = CellArg(col, row, sheet, "SetCellStyle");
  if (style != StylePlain && style != StyleTotal)
    throw EGridError(TGridErrorKind::Argument, "SetCellStyle: unknown style " + std::to_string(style));
  ChangeFormat(cell, [&](TCellFormat& f) { f.Style = static_cast<uint8_t>(style); });
}

void TGridReport::SetCellBorder(int col, int row, int sheet, int side, int line)
{
  TCell& cell = CellArg(col, row, sheet, "SetCellBorder");
  // side is used as an index into Border below. Only this cell's border changes; the neighbour
  // sharing the edge keeps its own.
  if (side < 0 || side > 3)
    throw EGridError(TGridErrorKind::Argument, "SetCellBorder: unknown side " + std::to_string(side));
  if (line != LineNone && line != LineThin)
    throw EGridError(TGridErrorKind::Argument, "SetCellBorder: unknown line " + std::to_string(line));
  ChangeFormat(cell, [&](TCellFormat& f) { f.Border[side] = static_cast<uint8_t>(line); });
}

void TGridReport::MergeCells(int col1, int row1, int col2, int row2)
{
  SheetArg(0, "MergeCells").Merge(col1, row1, col2, row2);
}

int TGridReport::GetRowFitHeight(int row) const
{
  const TSheet& sheet = FBook->Sheet(0);
  // Row 0, the header, is refused as well: with a row count of 5, rows 1 to 4 pass.
  if (row < 1 || row >= sheet.RowCount())
    throw EGridError(TGridErrorKind::Argument, RowOutsideMessage("GetRowFitHeight", row, sheet.RowCount() - 1));
  TRowFitHook hook = gRowFitHook.load();
  if (!hook)
    throw EGridError(TGridErrorKind::Unavailable,
                     NotInstalledMessage("GetRowFitHeight", "row measurer", "grid painter"));
  return hook(sheet, row);
}

void TGridReport::FitColumnsToAmounts()
{
  TColumnFitHook hook = gColumnFitHook.load();
  if (!hook)
    throw EGridError(TGridErrorKind::Unavailable,
                     NotInstalledMessage("FitColumnsToAmounts", "column measurer", "grid painter"));
  TSheet& sheet = FBook->Sheet(0);
  for (int c = 1; c < sheet.ColCount(); ++c) {
    if (sheet.ColWidth(c) == 0) continue;  // a hidden column stays hidden
    const int need = hook(sheet, c);
    // A column 80 wide that needs 95 becomes 95, and one that needs 60 stays at 80. A need of 0,
    // for a column without amounts, changes nothing.
    if (need > sheet.ColWidth(c)) sheet.SetColWidth(c, need);
  }
}

void TGridReport::SetRowHeight(int mode, int height, int row, int sheet)
{
  TSheet& s = SheetArg(sheet, "SetRowHeight");
  if (mode != 1)
    throw EGridError(TGridErrorKind::Argument, "SetRowHeight: unknown mode " + std::to_string(mode) + " (1: pixels)");
  s.SetRowHeight(row, height);
}

void TGridReport::SetSheetOption(int option, int value, int sheet)
{
  TSheet& s = SheetArg(sheet, "SetSheetOption");
  if (option != 7)
    throw EGridError(TGridErrorKind::Argument, "SetSheetOption: unknown option " + std::to_string(option));
  if (value != 0 && value != 1)
    throw EGridError(TGridErrorKind::Argument, "SetSheetOption: option 7 takes 0 or 1, not " + std::to_string(value));
  s.SetRepeatHeader(value == 1);
}

void TGridReport::SetRowRangeOption(int first, int last) { FBook->Sheet(0).SetKeepTogether(first, last); }

void TGridReport::SetPageNumbering(const std::string& left, const std::string& centre, const std::string& right)
{
  // All three texts are checked before any is stored, so one that is too long leaves the whole
  // footer unchanged.
  for (const std::string* t : {&left, &centre, &right})
    if (t->size() > 255)
      throw EGridError(TGridErrorKind::Argument, "SetPageNumbering: a footer text is longer than 255 bytes");
  TPageSetup& page = FBook->Sheet(0).Page();
  page.Footer[0] = left;
  page.Footer[1] = centre;
  page.Footer[2] = right;
}

void TGridReport::ShowPreview(int a, int b)
{
  if (a != 0 || b != 0) throw EGridError(TGridErrorKind::Argument, NonZeroArgumentsMessage("ShowPreview"));
  NeedTemplate("ShowPreview");
  TPreviewHook hook = gPreviewHook.load();
  if (!hook)
    throw EGridError(TGridErrorKind::Unavailable, NotInstalledMessage("ShowPreview", "print preview", "widget layer"));
  hook(*this);
}

TPrintedJob TGridReport::PrintReport(int a, int b, const std::string& pdfFile)
{
  if (a != 0 || b != 0) throw EGridError(TGridErrorKind::Argument, NonZeroArgumentsMessage("PrintReport"));
  NeedTemplate("PrintReport");
  // An empty name passes this test and reaches the hook, where it means the default printer.
  if (!pdfFile.empty() && !EndsText(".pdf", pdfFile))
    throw EGridError(TGridErrorKind::Argument,
                     "PrintReport: '" + pdfFile + "' is not a PDF file name (it must end in .pdf)");
  TPrintHook hook = gPrintHook.load();
  if (!hook)
    throw EGridError(TGridErrorKind::Unavailable, NotInstalledMessage("PrintReport", "printing", "grid painter"));
  // Only sheet 0 is printed, whereas ExportToExcel hands the whole workbook to the writer.
  return hook(FBook->Sheet(0), pdfFile);
}

int TGridReport::ExportToExcel(const std::string& path)
{
  if (path.empty()) throw EGridError(TGridErrorKind::Target, "ExportToExcel: no file name");
  NeedTemplate("ExportToExcel");
  // No null test is needed, as WorkbookFormatOf returns only rows that have a writer. Errors from
  // the writer pass through to the caller, so 1 is the only value returned.
  WorkbookFormatOf(path).writer(*FBook, path);
  return 1;
}

// Storing null removes a hook; calls that depend on it then raise Unavailable.
void TGridReport::SetPreviewHook(TPreviewHook hook) { gPreviewHook.store(hook); }
TPreviewHook TGridReport::PreviewHook() { return gPreviewHook.load(); }
void TGridReport::SetRowFitHook(TRowFitHook hook) { gRowFitHook.store(hook); }
TRowFitHook TGridReport::RowFitHook() { return gRowFitHook.load(); }
void TGridReport::SetColumnFitHook(TColumnFitHook hook) { gColumnFitHook.store(hook); }
TColumnFitHook TGridReport::ColumnFitHook() { return gColumnFitHook.load(); }
void TGridReport::SetPrintHook(TPrintHook hook) { gPrintHook.store(hook); }
TPrintHook TGridReport::PrintHook() { return gPrintHook.load(); }

}  // namespace grid
