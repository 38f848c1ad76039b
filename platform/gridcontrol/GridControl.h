// The grid-report engine as a control of the form model: a windowed control
// that owns one report and tells its realisation when the report's content
// changes, so that a view repaints. The system's own control class derives
// from it and offers the operations the system calls.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms/Controls.h"
#include "platform/grid/GridReport.h"

class TCustomGrid : public TCustomControl {
  T_CLASS(TCustomGrid, TCustomControl)
public:
  explicit TCustomGrid(TComponent* owner);

  grid::TGridReport& Report() { return FReport; }
  const grid::TGridReport& Report() const { return FReport; }

  // Nothing on screen edits the grid; the flag is kept for the system's code
  // and handed to the engine.
  bool WorkbookReadonly() const { return FReport.WorkbookReadonly(); }
  void SetWorkbookReadonly(bool value);

  // Counts every change of the report's content, so a view can tell whether
  // its layout is still current.
  uint64_t ContentVersion() const { return FContentVersion; }
  // To be called after every change of the report's content.
  void ContentChanged();

  // Prints the report (arguments as TGridReport::PrintReport) on the
  // application's printer.
  void PrintSheet(int a, int b);
  // Exports the workbook into PATH (as TGridReport::ExportToExcel) and tells
  // the application where it went.
  int ExportSheet(const std::string& path);

private:
  grid::TGridReport FReport;
  uint64_t FContentVersion = 0;
};
