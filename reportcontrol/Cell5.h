// TCell5: the grid-report control of the report window. The system calls only
// these operations, with their arguments in this order; texts are UTF-8. Sheet
// is always 0, and the last row has index GetRowCount(0) - 1. Every error
// raises grid::EGridError, which no caller catches.
#pragma once

#include <string>

#include "platform/gridcontrol/GridControl.h"

class TCell5 : public TCustomGrid {
  T_CLASS(TCell5, TCustomGrid)
public:
  explicit TCell5(TComponent* owner);

  int LoadTemplate(const std::string& path, const std::string& text);
  int GetRowCount(int sheet);
  void SetRowCount(int count, int sheet);
  void SetCellText(int col, int row, int sheet, const std::string& text);
  void SetCellNumber(int col, int row, int sheet, double value);
  void SetCellAlignment(int col, int row, int sheet, int code);
  void SetCellStyle(int col, int row, int sheet, int style);
  void SetCellBorder(int col, int row, int sheet, int side, int line);
  void MergeCells(int col1, int row1, int col2, int row2);
  int GetRowFitHeight(int row);
  // Widens the columns to the amounts they hold, once a table is filled.
  void FitColumnsToAmounts();
  void SetRowHeight(int mode, int height, int row, int sheet);
  void SetSheetOption(int option, int value, int sheet);
  void SetRowRangeOption(int first, int last);
  void SetPageNumbering(const std::string& left, const std::string& centre, const std::string& right);
  void ShowPreview(int a, int b);
  void PrintReport(int a, int b);
  int ExportToExcel(const std::string& path);
  // WorkbookReadonly and SetWorkbookReadonly come from TCustomGrid.
};

// Registers TCell5 for the module's form descriptions. Runs after
// FormsInitialization.
void reportcontrolInitialization();
