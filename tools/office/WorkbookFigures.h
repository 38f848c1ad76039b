// The figures of a written table, read back from its .xls workbook by an
// independent reader: what the manifest says of each table.
#pragma once

#include <cstdint>
#include <string>

struct TTableFigures {
  // The table's lines below its heading (the row numbered 甲, 乙, 丙, …)
  // that carry an amount in the 金额 column, total lines included.
  int64_t rows = 0;
  // The 金额 of the first of them: the table's grand total (for a sole unit
  // without one, its level's total). 0 for a table without lines.
  double total = 0;
};

// Reads the first sheet of the .xls workbook PATH. Raises Exception naming
// the file when it cannot be read or has no such heading.
TTableFigures ReadXlsFigures(const std::string& path);
