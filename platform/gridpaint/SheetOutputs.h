// The sheet's pages and picture as files and print jobs: PDF, PNG and the
// system's default printer.
#pragma once

#include <string>

#include <QPageLayout>

#include "platform/grid/GridReport.h"
#include "platform/grid/Workbook.h"

class QPrinter;

namespace grid {

// The page layout of the sheet's page setup, with no device margins (the
// painter places the margins itself).
QPageLayout SheetPageLayout(const TSheet& sheet);

// Writes the sheet's pages as a PDF file (temporary file, then rename);
// returns the number of pages.
int RenderPdf(const TSheet& sheet, const std::string& path);
// Writes the sheet's image as a PNG file (temporary file, then rename).
void RenderPng(const TSheet& sheet, const std::string& path);

// Prints the sheet on the system's default printer and returns the queue and
// the job; raises EGridError when no printer is configured or it refused the
// job.
TPrintedJob PrintToDefaultPrinter(const TSheet& sheet);
// Prepares printer (page size, orientation, full page) for the sheet.
void SetUpPrinter(QPrinter& printer, const TSheet& sheet);

// What TGridReport::PrintReport does once the painter is installed: into
// pdfFile when one is named, else on the default printer.
TPrintedJob PrintSheet(const TSheet& sheet, const std::string& pdfFile);

}  // namespace grid
