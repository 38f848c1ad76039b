// The .xls (BIFF8) export of a workbook.
#pragma once

#include <string>

#include "platform/grid/Workbook.h"

namespace grid {

// The complete .xls file of book. Raises EGridError when a sheet is past the
// format's limits (65,536 rows, 256 columns).
std::string BuildXls(const TWorkbook& book);

// Writes BuildXls(book) to path through a temporary file in the same folder;
// on any error no file is left behind.
void WriteXls(const TWorkbook& book, const std::string& path);

}  // namespace grid
