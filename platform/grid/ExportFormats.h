// The formats a table goes out in, one row each: its extension, the report
// window's save-dialog filter, the workbook writer, and whether the office
// run offers it. The window, the grid's export, talvenor-grid and the office
// all read this table; a new format is a row here and its writer.
#pragma once

#include <cstdint>
#include <string>

namespace grid {

class TWorkbook;

enum class TExportFormat : uint8_t { Xls, Xlsx, Pdf, Png };

// Writes every sheet of BOOK into PATH; raises EGridError.
using TWorkbookWriter = void (*)(const TWorkbook& book, const std::string& path);

struct TExportFormatInfo {
  TExportFormat format;
  const char* extension;    // without the dot; also the word the office's --formats takes
  const char* filterLabel;  // the save dialog's "LABEL (*.EXT)"; null: the window's export offers it not
  TWorkbookWriter writer;   // the workbook export's writer; null: a painted output (the painter writes it)
  bool office;              // the office run makes it
};

// In the order the save dialog lists its filters.
extern const TExportFormatInfo kExportFormats[4];

const TExportFormatInfo& FormatInfo(TExportFormat format);
// The row whose extension is EXT (no dot, any case); null for none.
const TExportFormatInfo* FormatNamed(const std::string& ext);
// The workbook format PATH's extension names; the first row (.xls) for any
// other name, as the workbook export has always written.
const TExportFormatInfo& WorkbookFormatOf(const std::string& path);
// The save dialog's filter: "LABEL (*.EXT)|*.EXT" for each row that has a label, joined by '|'.
std::string SaveDialogFilter();

}  // namespace grid
