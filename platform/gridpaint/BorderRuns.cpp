/*
 * Collects cell sides and sorts a copy of them, so that one sweep can join each side to the run
 * before it.
 */
#include "platform/gridpaint/BorderRuns.h"

#include <algorithm>
#include <tuple>

namespace grid {

void TBorderRuns::Add(bool horizontal, double at, double from, double to)
{
  FSides.push_back({horizontal, at, std::min(from, to), std::max(from, to)});
}

std::vector<TBorderLine> TBorderRuns::Runs() const
{
  std::vector<TBorderLine> sides = FSides;
  std::sort(sides.begin(), sides.end(), [](const TBorderLine& a, const TBorderLine& b) {
    return std::make_tuple(!a.Horizontal, a.At, a.From) < std::make_tuple(!b.Horizontal, b.At, b.From);
  });
  std::vector<TBorderLine> runs;
  for (const TBorderLine& side : sides) {
    TBorderLine* run = runs.empty() ? nullptr : &runs.back();
    // Sides 0 to 10 and 10 to 20 at the same position become 0 to 20. Positions must be exactly
    // equal.
    if (run && run->Horizontal == side.Horizontal && run->At == side.At && side.From <= run->To) {
      run->To = std::max(run->To, side.To);
    } else {
      runs.push_back(side);
    }
  }
  return runs;
}

}  // namespace grid
