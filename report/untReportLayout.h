// The two table layouts, apart from the window: the window calls them with
// its report control, its state and its progress display.
#pragma once

#include <functional>
#include <string>

#include "report/untReportSql.h"

class TCell5;

// The window's progress display, driven while a layout writes N result rows
// (N at least 2): Start once, Step before each row, End always (also when
// the layout ends by an error).
struct TLayoutProgress {
  std::function<void(int rows)> Start;
  std::function<void()> Step;
  std::function<void()> End;
};

// The summary table over all fund natures into CLL. ASNUMBERS writes the
// amounts as numbers (for export); otherwise as "#,###0.00" texts.
void LayoutSummary(TCell5* cll, bool asNumbers, const TReportState& state, const TLayoutProgress& progress);

// The detail table of the fund nature MID (the code the fill looked up) into CLL.
void LayoutDetail(TCell5* cll, const std::string& mid, bool asNumbers, const TReportState& state,
                  const TLayoutProgress& progress);
