#include "tests/support/grid/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <QGuiApplication>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "platform/gridpaint/GridPaint.h"
#include "platform/rtl/FormatFloat.h"

namespace gridtest {

const char* const kSummaryTemplate = "支付范围划分汇总表cll5.cll";
const char* const kDetailTemplate = "支付范围划分明细表_非国有资本cll5.cll";
const char* const kStateDetailTemplate = "支付范围划分明细表_国有资本cll5.cll";

void EnsureGui() {
  // Never destroyed: Qt's application must not die among static destructors.
  static QGuiApplication* app = nullptr;
  if (app) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "grid_tests";
  static char* argv[] = {name, nullptr};
  app = new QGuiApplication(argc, argv);
  GridPaintInitialization();
}

std::string SourceDir() {
  const char* dir = std::getenv("TALVENOR_SOURCE_DIR");
  return dir ? dir : TALVENOR_SOURCE_DIR_DEFAULT;
}

std::string TemplatePath(const char* name) { return SourceDir() + "/templates/" + name; }

TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "gridtest.XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

std::vector<std::string> TTempDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(FPath)) names.push_back(e.path().filename().string());
  return names;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

int Run(const std::string& command, std::string* out) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
QJsonObject Dump(const char* script, const std::string& path) {
  std::string out;
  // Debian's own interpreter: it has python3-xlrd, python3-olefile and python3-openpyxl.
  int rc = Run("/usr/bin/python3 " + Quote(SourceDir() + "/tests/platform/grid/" + script) + " " + Quote(path), &out);
  EXPECT_EQ(rc, 0) << script << " rejected " << path;
  QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(out));
  EXPECT_TRUE(doc.isObject()) << out.substr(0, 500);
  return doc.object();
}
}  // namespace

QJsonObject DumpXls(const std::string& path) { return Dump("xls_dump.py", path); }
QJsonObject DumpXlsx(const std::string& path) { return Dump("xlsx_dump.py", path); }

void FillSummaryLike(grid::TGridReport& report, int rows, bool numbers) {
  report.LoadTemplate(TemplatePath(kSummaryTemplate), "");
  report.SetCellText(1, 1, 0, "某部门2013年国库集中支付改革范围划分汇总建议表");
  report.SetCellText(6, 2, 0, "（按‘二上’预算数核定）");
  report.SetCellText(1, 2, 0, "部门预算码：101");
  report.SetCellText(2, 3, 0, "2013年预算构成");
  auto put = [&](int c, int r, double v) {
    report.SetCellAlignment(c, r, 0, 34);
    if (numbers) report.SetCellNumber(c, r, 0, v);
    else report.SetCellText(c, r, 0, FormatFloat("#,###0.00", v));
  };
  for (int i = 0; i < rows; ++i) {
    report.SetRowCount(report.GetRowCount(0) + 1, 0);
    int r = report.GetRowCount(0) - 1;
    bool total = i % 10 == 0;
    if (total) {
      report.SetCellText(1, r, 0, i == 0 ? "公共财政预算合计" : "财政专户管理资金合计");
      report.SetCellAlignment(1, r, 0, 33);
    } else {
      report.SetCellText(2, r, 0, std::to_string(201 + i % 20));
      report.SetCellText(3, r, 0, std::to_string(1 + i % 9).insert(0, "0"));
      report.SetCellText(4, r, 0, "01");
      report.SetCellText(5, r, 0, "行政运行（一般公共服务）第" + std::to_string(i) + "项");
    }
    put(6, r, 1234.5 + i);
    for (int c = 7; c <= 12; ++c) put(c, r, (i * 7 + c) % 100 + 0.25);
    for (int c = 1; c <= 12; ++c) report.SetCellStyle(c, r, 0, total ? 2 : 0);
    report.SetRowHeight(1, report.GetRowFitHeight(r), r, 0);
  }
  const char* notes[2] = {"1、填报时，按照项级科目汇总。",
                          "2、公共财政预算、政府性基金、财政专户管理资金分基本支出和项目支出填写；国有资本经营预算分资本性支出、费用性支出和其他支出填写。"};
  for (int k = 0; k < 2; ++k) {
    report.SetRowCount(report.GetRowCount(0) + 1, 0);
    int r = report.GetRowCount(0) - 1;
    report.MergeCells(1, r, 12, r);
    report.SetCellText(1, r, 0, notes[k]);
    for (int c = 1; c <= 12; ++c)
      for (int side : {0, 1, 2, 3})
        if (k == 1 || side != 1) report.SetCellBorder(c, r, 0, side, 1);
  }
  report.SetSheetOption(7, 1, 0);
  report.SetRowRangeOption(report.GetRowCount(0) - 2, report.GetRowCount(0) - 1);
  report.SetPageNumbering("", "共&S页第&P页", "");
}

}  // namespace gridtest

// Fontconfig keeps a little memory for the process's lifetime that the leak
// checker reports once Qt has looked up fonts; it is not ours to free.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
