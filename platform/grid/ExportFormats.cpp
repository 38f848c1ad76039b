/*
 * Answers questions about export formats from one table, so that the lookups by enum value,
 * extension and path and the dialog filter cannot disagree. Row order matters: the first row is
 * the fallback of two lookups and heads the filter.
 */
#include "platform/grid/ExportFormats.h"

#include "platform/grid/XlsWriter.h"
#include "platform/grid/XlsxWriter.h"
#include "platform/rtl/SysUtils.h"

namespace grid {

// The first row is the window's original filter; .xlsx is offered after it.
const TExportFormatInfo kExportFormats[4] = {
    {TExportFormat::Xls, "xls", "Excel 97-2003 工作簿", &WriteXls, true},
    {TExportFormat::Xlsx, "xlsx", "Excel 工作簿", &WriteXlsx, true},
    {TExportFormat::Pdf, "pdf", nullptr, nullptr, true},
    {TExportFormat::Png, "png", nullptr, nullptr, false},
};

const TExportFormatInfo& FormatInfo(TExportFormat format)
{
  for (const TExportFormatInfo& f : kExportFormats)
    if (f.format == format) return f;
  return kExportFormats[0];
}

const TExportFormatInfo* FormatNamed(const std::string& ext)
{
  for (const TExportFormatInfo& f : kExportFormats)
    if (SameText(ext, f.extension)) return &f;
  return nullptr;
}

// Rows without a writer are skipped and the fallback row has one, so a caller may use writer
// without a null test; a path ending in .pdf gets the .xls row.
const TExportFormatInfo& WorkbookFormatOf(const std::string& path)
{
  for (const TExportFormatInfo& f : kExportFormats)
    if (f.writer && EndsText(std::string(".") + f.extension, path)) return f;
  return kExportFormats[0];
}

std::string SaveDialogFilter()
{
  std::string filter;
  for (const TExportFormatInfo& f : kExportFormats) {
    if (!f.filterLabel) continue;
    if (!filter.empty()) filter += '|';
    filter += std::string(f.filterLabel) + " (*." + f.extension + ")|*." + f.extension;
  }
  return filter;
}

}  // namespace grid
