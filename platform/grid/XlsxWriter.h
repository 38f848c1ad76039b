// The .xlsx export of a workbook, through libxlsxwriter.
#pragma once

#include <string>

#include "platform/grid/Workbook.h"

namespace grid {

// Writes book as .xlsx to path through a temporary file in the same folder;
// on any error no file is left behind.
void WriteXlsx(const TWorkbook& book, const std::string& path);

}  // namespace grid
