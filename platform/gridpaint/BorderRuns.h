// The border lines of a band of rows, gathered side by side and drawn as
// runs: sides on one line that touch or overlap become one line. With square
// caps a run covers exactly the pixels of its sides, and a page carries tens
// of lines instead of one per cell side (each of them PDF content to write
// and compress).
#pragma once

#include <vector>

namespace grid {

struct TBorderLine {
  bool Horizontal = true;
  double At = 0;            // y of a horizontal line, x of a vertical one
  double From = 0, To = 0;  // along the line, From <= To
  bool operator==(const TBorderLine&) const = default;
};

class TBorderRuns {
public:
  // One cell side from (from) to (to) along the line at (at).
  void Add(bool horizontal, double at, double from, double to);
  // The runs: horizontal lines by y, then vertical lines by x, each line's
  // runs from its start.
  std::vector<TBorderLine> Runs() const;

private:
  std::vector<TBorderLine> FSides;
};

}  // namespace grid
