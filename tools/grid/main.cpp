// talvenor-grid: checks report templates and converts them to PDF, PNG and
// workbooks, for template authors.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "platform/grid/ExportFormats.h"
#include "platform/grid/GridReport.h"
#include "platform/gridpaint/SheetOutputs.h"
#include "platform/rtl/ExitStatus.h"

namespace {

// Prints the usage text to stderr and hands back the exit status, so that main can end with
// "return Usage()" at each rejected command line. The list of outputs comes from the format table,
// so a format added there appears here without an edit.
int Usage()
{
  // Every format of the table, by name.
  std::vector<std::string> outs;
  for (const grid::TExportFormatInfo& f : grid::kExportFormats) outs.push_back(std::string("OUT.") + f.extension);
  std::sort(outs.begin(), outs.end());
  std::string list;
  // Joined with a bar between entries and none before the first: pdf and png give
  // "OUT.pdf|OUT.png".
  for (const std::string& o : outs) list += (list.empty() ? "" : "|") + o;
  std::fprintf(stderr,
               "usage: talvenor-grid check IN.cll\n"
               "       talvenor-grid convert IN.cll %s\n",
               list.c_str());
  return kExitUsage;
}

std::string Extension(const std::string& path)
{
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a folder: "out.d/report" has no extension, while
  // "out.d/report.PDF" gives "pdf".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  // ASCII letters only, so the result does not depend on the locale.
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

void PrintSummary(const grid::TGridReport& report)
{
  const grid::TWorkbook& book = report.Workbook();
  for (int s = 0; s < book.SheetCount(); ++s) {
    const grid::TSheet& sheet = book.Sheet(s);
    // Both counts include index 0, which is not reported: a RowCount of 11 prints "last row 10
    // (row count 11)".
    std::printf("sheet %d \"%s\": %d columns, last row %d (row count %d)\n", s, sheet.Name().c_str(),
                sheet.ColCount() - 1, sheet.RowCount() - 1, sheet.RowCount());
    std::printf("  merges: %d\n", sheet.LiveMergeCount());
    for (const grid::TMerge& m : sheet.Merges())
      if (m.Live) std::printf("    (%d,%d)-(%d,%d)\n", m.Col1, m.Row1, m.Col2, m.Row2);
    // Header rows count from 1; a first row of 0 or less stands for no header.
    if (sheet.HeaderFirst() > 0)
      std::printf("  header rows: %d-%d%s\n", sheet.HeaderFirst(), sheet.HeaderLast(),
                  sheet.RepeatHeader() ? ", repeated on every page" : "");
    else std::printf("  header rows: none\n");
    const grid::TPageSetup& p = sheet.Page();
    std::printf("  page: %s %s\n", p.Paper.c_str(),
                p.Orientation == grid::TOrientation::Landscape ? "landscape" : "portrait");
  }
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (!((command == "check" && argc == 3) || (command == "convert" && argc == 4))) return Usage();
  std::string out;
  if (command == "convert") {
    out = argv[3];
    // Looked up before the template is loaded, so an unknown extension ends in the usage text and
    // nothing is written.
    if (!grid::FormatNamed(Extension(out))) return Usage();
  }
  // Fonts need a GUI application; the offscreen platform serves without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt is shown the program name alone, so it does not take the command's words for its own
  // options. It keeps a reference to this variable, which must therefore outlive app.
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  try {
    grid::TGridReport report;
    report.LoadTemplate(argv[2], "");
    if (command == "check") {
      PrintSummary(report);
      return kExitDone;
    }
    // Dereferenced without a test: for convert, the same lookup on the same OUT has already
    // succeeded above.
    const grid::TExportFormatInfo& format = *grid::FormatNamed(Extension(out));
    // The painted outputs show the first sheet alone, though check lists each one.
    const grid::TSheet& sheet = report.Workbook().Sheet(0);
    // Workbooks by the table's writer; the painted outputs by the painter.
    if (format.writer) report.ExportToExcel(out);
    else if (format.format == grid::TExportFormat::Pdf) grid::RenderPdf(sheet, out);
    else grid::RenderPng(sheet, out);
    return kExitDone;
  } catch (const Exception& e) {
    std::fprintf(stderr, "talvenor-grid: %s\n", e.Message().c_str());
    return kExitStopped;
  }
}
