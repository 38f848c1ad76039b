// Grid engine at report scale: 50,000 rows x 14 columns filled through the
// control's operations as the detail layout fills them, then written as .xls
// (our writer) beside .xlsx (libxlsxwriter), and rendered to PDF.
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include "platform/grid/GridReport.h"
#include "platform/gridpaint/GridPaint.h"
#include "platform/gridpaint/SheetOutputs.h"
#include "platform/grid/XlsWriter.h"
#include "platform/grid/XlsxWriter.h"
#include "platform/rtl/FormatFloat.h"
#include "report/untReportVocabulary.h"

namespace {

const int kRows = 50000;

std::string Template()
{
  const char* dir = std::getenv("TALVENOR_SOURCE_DIR");
  return std::string(dir ? dir : TALVENOR_SOURCE_DIR_DEFAULT) + "/templates/" + kDetailTemplateFile;
}

// GRID_BENCH_OUT names a folder that keeps the written files (to compare
// the PDF before and after a change); otherwise a temporary folder is used.
bool KeepOutput() { return !qEnvironmentVariableIsEmpty("GRID_BENCH_OUT"); }

std::string OutDir()
{
  static std::string dir = [] {
    if (KeepOutput()) return qEnvironmentVariable("GRID_BENCH_OUT").toStdString();
    std::string d = (std::filesystem::temp_directory_path() / "gridbench.XXXXXX").string();
    return std::string(mkdtemp(d.data()));
  }();
  return dir;
}

// One table of rows x 14 columns, as the detail layout writes it in number
// mode (amounts as numbers) or text mode (amounts formatted).
void Fill(grid::TGridReport& report, int rows, bool numbers)
{
  report.LoadTemplate(Template(), "");
  report.SetCellText(1, 1, 0, "某部门2013年国库集中支付改革公共财政预算范围划分明细建议表");
  report.SetCellText(4, 2, 0, "（按‘二上’预算数核定）");
  report.SetCellText(4, 3, 0, "2013年预算构成");
  for (int i = 0; i < rows; ++i) {
    report.SetRowCount(report.GetRowCount(0) + 1, 0);
    int r = report.GetRowCount(0) - 1;
    bool first = i % 8 == 0;
    if (first) {
      report.SetCellText(1, r, 0, std::to_string(i / 8 + 1));
      report.SetCellText(2, r, 0, "101" + std::to_string(100000 + i / 8));
      report.SetCellText(3, r, 0, "*某某单位" + std::to_string(i / 8));
    }
    report.SetCellText(4, r, 0, "201");
    report.SetCellText(5, r, 0, "01");
    report.SetCellText(6, r, 0, std::to_string(1 + i % 9).insert(0, "0"));
    report.SetCellText(7, r, 0, "行政运行");
    report.SetCellText(8, r, 0, std::to_string(30000 + i % 500));
    report.SetCellText(9, r, 0, "基本工资及津贴补贴");
    for (int c = 10; c <= 14; ++c) {
      double v = (i * 37 + c * 11) % 100000 / 100.0;
      report.SetCellAlignment(c, r, 0, 34);
      if (numbers) report.SetCellNumber(c, r, 0, v);
      else report.SetCellText(c, r, 0, FormatFloat("#,###0.00", v));
    }
    for (int c = 1; c <= 14; ++c) report.SetCellStyle(c, r, 0, 0);
    report.SetCellAlignment(3, r, 0, 32);
    report.SetRowHeight(1, report.GetRowFitHeight(r), r, 0);
  }
  report.FitColumnsToAmounts();
  report.SetSheetOption(7, 1, 0);
  report.SetPageNumbering("", "共&S页第&P页", "");
}

grid::TGridReport& Filled()
{
  static std::unique_ptr<grid::TGridReport> report = [] {
    auto r = std::make_unique<grid::TGridReport>();
    Fill(*r, kRows, true);
    return r;
  }();
  return *report;
}

void BM_Fill50kRowsNumbers(benchmark::State& state)
{
  for (auto _ : state) {
    grid::TGridReport report;
    Fill(report, kRows, true);
    benchmark::DoNotOptimize(report.GetRowCount(0));
  }
  state.counters["rows/s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Fill50kRowsNumbers)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Fill50kRowsTexts(benchmark::State& state)
{
  for (auto _ : state) {
    grid::TGridReport report;
    Fill(report, kRows, false);
    benchmark::DoNotOptimize(report.GetRowCount(0));
  }
}
BENCHMARK(BM_Fill50kRowsTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

// The pass over a filled table that widens its columns to their amounts.
void BM_FitColumnsToAmounts(benchmark::State& state)
{
  grid::TGridReport& report = Filled();
  for (auto _ : state) report.FitColumnsToAmounts();
  state.counters["rows/s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FitColumnsToAmounts)->Unit(benchmark::kMillisecond)->Iterations(5);

// Heap bytes per filled cell, template and formats included.
void BM_MemoryPerCell(benchmark::State& state)
{
  for (auto _ : state) {
    malloc_trim(0);
    size_t before = mallinfo2().uordblks;
    auto report = std::make_unique<grid::TGridReport>();
    Fill(*report, kRows, false);
    size_t after = mallinfo2().uordblks;
    double cells = static_cast<double>(report->Workbook().Sheet(0).FilledCellCount());
    state.counters["bytes/cell"] = (after - before) / cells;
    state.counters["cells"] = cells;
  }
}
BENCHMARK(BM_MemoryPerCell)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WriteXls(benchmark::State& state)
{
  grid::TGridReport& report = Filled();
  for (auto _ : state) grid::WriteXls(report.Workbook(), OutDir() + "/bench.xls");
  state.counters["MB"] = std::filesystem::file_size(OutDir() + "/bench.xls") / 1e6;
}
BENCHMARK(BM_WriteXls)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WriteXlsxLibxlsxwriter(benchmark::State& state)
{
  grid::TGridReport& report = Filled();
  for (auto _ : state) grid::WriteXlsx(report.Workbook(), OutDir() + "/bench.xlsx");
  state.counters["MB"] = std::filesystem::file_size(OutDir() + "/bench.xlsx") / 1e6;
}
BENCHMARK(BM_WriteXlsxLibxlsxwriter)->Unit(benchmark::kMillisecond)->Iterations(5);

// A second baseline: libxlsxwriter in its constant-memory mode, which flushes
// each row as the next one starts. It takes the same texts, numbers (one
// "#,##0.00" format) and row heights in row order, but neither the merges nor
// the cell styles, which that mode cannot place once their rows are gone.
void BM_WriteXlsxConstantMemory(benchmark::State& state)
{
  const grid::TSheet& sheet = Filled().Workbook().Sheet(0);
  const std::string path = OutDir() + "/bench-constant.xlsx";
  std::string tmpdir = OutDir();
  double cells = 0;
  for (auto _ : state) {
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    lxw_format* amount = workbook_add_format(wb);
    format_set_num_format(amount, "#,##0.00");
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.Name().c_str());
    cells = 0;
    for (int r = 1; r < sheet.RowCount(); ++r) {
      worksheet_set_row(ws, r - 1, sheet.RowHeight(r) * 0.75, nullptr);
      for (int c = 1; c < sheet.ColCount(); ++c) {
        const grid::TCell& cell = sheet.Row(r).Cells[c];
        if (cell.Kind == grid::TCellKind::Text) worksheet_write_string(ws, r - 1, c - 1, cell.Text.c_str(), nullptr);
        else if (cell.Kind == grid::TCellKind::Number) worksheet_write_number(ws, r - 1, c - 1, cell.Number, amount);
        else continue;
        ++cells;
      }
    }
    if (workbook_close(wb) != LXW_NO_ERROR) state.SkipWithError("libxlsxwriter could not write the workbook");
  }
  state.counters["cells"] = cells;
  state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB"] = std::filesystem::file_size(path) / 1e6;
}
BENCHMARK(BM_WriteXlsxConstantMemory)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RenderPdf(benchmark::State& state)
{
  grid::TGridReport& report = Filled();
  int pages = 0;
  for (auto _ : state) pages = grid::RenderPdf(report.Workbook().Sheet(0), OutDir() + "/bench.pdf");
  state.counters["pages"] = pages;
  state.counters["MB"] = std::filesystem::file_size(OutDir() + "/bench.pdf") / 1e6;
}
BENCHMARK(BM_RenderPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  GridPaintInitialization();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!KeepOutput()) std::filesystem::remove_all(OutDir());
  return 0;
}
