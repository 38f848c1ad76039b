// The grid-report engine as the report code drives it: load a template, write
// cells, merge, size rows, set the page, preview, print, export.
//
// Coordinates are (col, row, sheet): columns and rows count from 1, sheet from
// 0. Every error (a coordinate outside the sheet, an unknown code, a merge that
// overlaps another, a template or file that cannot be read or written) raises
// grid::EGridError, derived from Exception, with a UTF-8 message.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/grid/Workbook.h"

namespace grid {

class TGridReport;

// Shows a modal print preview of the report. Installed by the widget layer,
// which alone may open windows.
using TPreviewHook = void (*)(TGridReport& report);
// The row height the texts of row need in the real fonts. Installed by the
// painter library, which alone measures fonts.
using TRowFitHook = int (*)(const TSheet& sheet, int row);
// The width in pixels that the amounts of column col need to show in full in
// the real fonts (0 when it holds none). Installed by the painter library.
using TColumnFitHook = int (*)(const TSheet& sheet, int col);
// Where a print went: the PDF file, or the print queue and the number of the
// job it became there (0 when the queue tells none).
struct TPrintedJob {
  std::string File;
  std::string Queue;
  int Job = 0;
};
// Prints sheet into pdfFile, or on the default printer when it is empty.
// Installed by the painter library.
using TPrintHook = TPrintedJob (*)(const TSheet& sheet, const std::string& pdfFile);

class TGridReport {
public:
  TGridReport();
  ~TGridReport();
  TGridReport(const TGridReport&) = delete;
  TGridReport& operator=(const TGridReport&) = delete;

  // Replaces the workbook with the template at path. A non-empty text is read
  // as the template's content instead of the file (path then only names it in
  // messages). Returns 1; raises EGridError naming file and line, and keeps the
  // previous workbook, when the template cannot be read. Until a template
  // loads again, preview, print and export then raise that error: the
  // workbook is not the table the caller meant to fill.
  int LoadTemplate(const std::string& path, const std::string& text);

  // Rows of the sheet, header row 0 included: the last row is GetRowCount - 1.
  int GetRowCount(int sheet) const;
  // Appends empty rows (with the template's new-row formats) or drops rows.
  void SetRowCount(int count, int sheet);

  void SetCellText(int col, int row, int sheet, const std::string& text);
  void SetCellNumber(int col, int row, int sheet, double value);
  // code: bits 1 left, 2 right, 4 centre, 8 top, 16 bottom, 32 middle; at most
  // one of each group; 0 gives the defaults (text left, numbers right, bottom).
  void SetCellAlignment(int col, int row, int sheet, int code);
  // style: 0 plain, 2 total row (bold, light shading).
  void SetCellStyle(int col, int row, int sheet, int style);
  // side: 0 left, 1 top, 2 right, 3 bottom; line: 0 none, 1 thin.
  void SetCellBorder(int col, int row, int sheet, int side, int line);
  // Merges the range on the current sheet (sheet 0). Merging the same range
  // again is allowed; an overlap with another merge is an error.
  void MergeCells(int col1, int row1, int col2, int row2);
  // Pixels the row needs to show its wrapped texts in the real fonts and
  // column widths; at least the sheet's default row height. Needs the
  // installed measurer (and it a running QGuiApplication).
  int GetRowFitHeight(int row) const;
  // Widens every column of sheet 0 to the widest amount it holds in the real
  // fonts, so that no output shows an amount as hashes; a column never gets
  // narrower than it is (the template's width is the least). Printing still
  // fits the table to the page's width. Needs the installed measurer.
  void FitColumnsToAmounts();
  // mode must be 1 (height in pixels).
  void SetRowHeight(int mode, int height, int row, int sheet);
  // option 7: the template's header rows repeat on every page (value 1) or
  // not (value 0), on the given sheet.
  void SetSheetOption(int option, int value, int sheet);
  // Keeps rows first..last on one page, with the row before them.
  void SetRowRangeOption(int first, int last);
  // Footer texts at left, centre and right; &P the page number, &S the page
  // count, && an ampersand.
  void SetPageNumbering(const std::string& left, const std::string& centre, const std::string& right);

  // Opens the installed preview (both arguments must be 0).
  void ShowPreview(int a, int b);
  // Prints on the default printer, or into pdfFile when one is named (both
  // arguments must be 0) through the installed printing, and says where the
  // pages went. Raises EGridError when there is no printer or it refused.
  TPrintedJob PrintReport(int a, int b, const std::string& pdfFile = {});
  // Writes .xlsx when the path ends in ".xlsx" (any case), else .xls. Returns 1.
  int ExportToExcel(const std::string& path);

  // What the preview's own print button does: the owner's print command, so
  // that the preview prints where that command does. It reports its own
  // errors and says whether it printed. Without one the preview offers no
  // printing.
  void SetPreviewPrint(std::function<bool()> print) { FPreviewPrint = std::move(print); }
  const std::function<bool()>& PreviewPrint() const { return FPreviewPrint; }

  bool WorkbookReadonly() const { return FReadonly; }
  void SetWorkbookReadonly(bool value) { FReadonly = value; }

  TWorkbook& Workbook() { return *FBook; }
  const TWorkbook& Workbook() const { return *FBook; }
  const std::string& TemplatePath() const { return FTemplatePath; }

  static void SetPreviewHook(TPreviewHook hook);
  static TPreviewHook PreviewHook();
  static void SetRowFitHook(TRowFitHook hook);
  static TRowFitHook RowFitHook();
  static void SetColumnFitHook(TColumnFitHook hook);
  static TColumnFitHook ColumnFitHook();
  static void SetPrintHook(TPrintHook hook);
  static TPrintHook PrintHook();

private:
  TSheet& SheetArg(int sheet, const char* op);
  TCell& CellArg(int col, int row, int sheet, const char* op);
  // Re-interns the cell's format with one field changed.
  template <class F>
  void ChangeFormat(TCell& cell, F change);
  // Raises the last load's error, if the last load failed.
  void NeedTemplate(const char* op) const;

  std::unique_ptr<TWorkbook> FBook;
  std::string FTemplatePath;
  std::string FTemplateError;  // why the last LoadTemplate failed, or empty
  bool FReadonly = false;
  std::function<bool()> FPreviewPrint;
};

}  // namespace grid
