/*
 * Forwards the table operations to the object Report() returns, and calls ContentChanged after
 * those that alter cells, rows, column widths or the template. The row queries, sheet options,
 * page numbering and preview are forwarded without that call, while printing and exporting go to
 * PrintSheet and ExportSheet. The class information ties the name TCell5 to the class, and
 * reportcontrolInitialization registers it.
 */
#include "reportcontrol/Cell5.h"

#include "platform/classes/ClassInfo.h"
#include "platform/classes/FormLoader.h"

namespace {

// The one property listed here by name; its setter is inherited from TCustomGrid.
constexpr TPropInfo kCell5Props[] = {
    T_PROP("WorkbookReadonly", &TCell5::SetWorkbookReadonly),
};

}  // namespace

// With constinit the compiler rejects anything but constant initialisation, so the information is
// ready before any dynamic initialiser could use it.
constinit const TClassInfo TCell5::ClassInfo_ = ComponentClass<TCell5>("TCell5", kCell5Props);

TCell5::TCell5(TComponent* owner) : TCustomGrid(owner) {}

int TCell5::LoadTemplate(const std::string& path, const std::string& text)
{
  // The result is held so that ContentChanged can run before the return; an error raised by the
  // load skips that call.
  int r = Report().LoadTemplate(path, text);
  ContentChanged();
  return r;
}

int TCell5::GetRowCount(int sheet) { return Report().GetRowCount(sheet); }

void TCell5::SetRowCount(int count, int sheet)
{
  Report().SetRowCount(count, sheet);
  ContentChanged();
}

void TCell5::SetCellText(int col, int row, int sheet, const std::string& text)
{
  Report().SetCellText(col, row, sheet, text);
  ContentChanged();
}

void TCell5::SetCellNumber(int col, int row, int sheet, double value)
{
  Report().SetCellNumber(col, row, sheet, value);
  ContentChanged();
}

void TCell5::SetCellAlignment(int col, int row, int sheet, int code)
{
  Report().SetCellAlignment(col, row, sheet, code);
  ContentChanged();
}

void TCell5::SetCellStyle(int col, int row, int sheet, int style)
{
  Report().SetCellStyle(col, row, sheet, style);
  ContentChanged();
}

void TCell5::SetCellBorder(int col, int row, int sheet, int side, int line)
{
  Report().SetCellBorder(col, row, sheet, side, line);
  ContentChanged();
}

void TCell5::MergeCells(int col1, int row1, int col2, int row2)
{
  Report().MergeCells(col1, row1, col2, row2);
  ContentChanged();
}

int TCell5::GetRowFitHeight(int row) { return Report().GetRowFitHeight(row); }

void TCell5::FitColumnsToAmounts()
{
  Report().FitColumnsToAmounts();
  ContentChanged();
}

// The height comes before the row here, unlike in the cell setters, where the position leads; both
// are plain integers, so the compiler won't notice a swap.
void TCell5::SetRowHeight(int mode, int height, int row, int sheet)
{
  Report().SetRowHeight(mode, height, row, sheet);
  ContentChanged();
}

void TCell5::SetSheetOption(int option, int value, int sheet) { Report().SetSheetOption(option, value, sheet); }

void TCell5::SetRowRangeOption(int first, int last) { Report().SetRowRangeOption(first, last); }

void TCell5::SetPageNumbering(const std::string& left, const std::string& centre, const std::string& right)
{
  Report().SetPageNumbering(left, centre, right);
}

void TCell5::ShowPreview(int a, int b) { Report().ShowPreview(a, b); }

void TCell5::PrintReport(int a, int b) { PrintSheet(a, b); }

int TCell5::ExportToExcel(const std::string& path) { return ExportSheet(path); }

void reportcontrolInitialization()
{
  // A module may initialise more than once in one process (tests).
  if (!GetClass("TCell5")) RegisterClass(ClassOf<TCell5>());
}
