/*
 * Gathers border sides by direction and position and joins those that touch or overlap into single
 * lines.
 */
#include "platform/grid/BorderRuns.h"

#include <algorithm>
#include <utility>

namespace grid {

void TBorderRuns::Add(bool horizontal, double at, double from, double to) {
  (horizontal ? FHorizontal : FVertical)[at].emplace_back(std::min(from, to), std::max(from, to));
}

void TBorderRuns::AppendRuns(const TSides& sides, bool horizontal, std::vector<TBorderLine>& out) {
  for (const auto& [at, list] : sides) {
    // Works on a copy, so the collected sides keep their order and Runs can be called again.
    std::vector<std::pair<double, double>> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    TBorderLine run{horizontal, at, sorted.front().first, sorted.front().second};
    for (size_t i = 1; i < sorted.size(); ++i) {
      // With the starts ascending, only the current run can still grow: 0-10 and 10-20 join to
      // 0-20. The maximum keeps a shorter side inside the run from cutting it back.
      if (sorted[i].first <= run.To) {
        run.To = std::max(run.To, sorted[i].second);
      } else {
        out.push_back(run);
        run.From = sorted[i].first;
        run.To = sorted[i].second;
      }
    }
    out.push_back(run);
  }
}

std::vector<TBorderLine> TBorderRuns::Runs() const {
  std::vector<TBorderLine> out;
  AppendRuns(FHorizontal, true, out);
  AppendRuns(FVertical, false, out);
  return out;
}

}  // namespace grid
