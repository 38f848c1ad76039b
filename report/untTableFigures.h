// The figures of a filled table, from its grid: what the file made of it holds.
#pragma once

#include <cstdint>

namespace grid {
class TSheet;
}

struct TTableFigures {
  // The lines below the heading row numbered 甲 that carry an amount in the
  // 金额 column, total lines included.
  int64_t rows = 0;
  // The first of those amounts: the table's grand total. 0 without lines.
  double total = 0;
};

// Amounts count as numbers or as the texts the print layout writes
// ("#,###0.00"). Raises Exception when the sheet has no such heading.
TTableFigures TableFigures(const grid::TSheet& sheet);
