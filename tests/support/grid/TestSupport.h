// Shared helpers of the grid engine's tests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/grid/GridReport.h"

namespace gridtest {

// Installs row and column measurers that need no fonts: a line per column
// width of text at a fixed width per character, and amounts at 7 px a
// character. For tests of the core that fill rows the way the layouts do; the
// painter's own measure is tested with the painter.
void UseSimpleRowMeasurer();

// The source tree (TALVENOR_SOURCE_DIR) and a template in it.
std::string SourceDir();
std::string TemplatePath(const char* name);
extern const char* const kSummaryTemplate;
extern const char* const kDetailTemplate;
extern const char* const kStateDetailTemplate;

// The kind of the grid::EGridError CALL raised; none when it raised nothing.
std::optional<grid::TGridErrorKind> GridErrorOf(const std::function<void()>& call);

// A fresh folder, removed with everything in it at the end of the scope.
class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + "/" + name; }
  // Names of the entries in the folder (hidden ones included).
  std::vector<std::string> Entries() const;

private:
  std::string FPath;
};

// Runs a shell command; returns its exit status and its standard output.
int Run(const std::string& command, std::string* out = nullptr);
std::string Quote(const std::string& s);

// Reads a workbook with the independent Python readers; fails the test when
// the reader reports any defect. DumpText gives the reader's JSON as text.
std::string DumpText(const char* script, const std::string& path);
nlohmann::json DumpXls(const std::string& path);
nlohmann::json DumpXlsx(const std::string& path);
// Reads an .xls file with Apache POI's HSSF (PoiDump.java, run as a
// single-file program), which also calls every getter of each sheet and its
// print setup; fails the test on any exception. The same JSON as DumpXls
// where the readers overlap.
nlohmann::json DumpXlsPoi(const std::string& path);
// Expects POI to read path without an exception and with the same cells,
// formats, merges, column widths, row heights and print titles as xlrd, and
// the page setup of MODEL's sheets when given.
void ExpectPoiReadsAsXlrd(const std::string& path, const grid::TWorkbook* model = nullptr);
// The dumped cell at row R, column C of SHEET, or an empty object.
nlohmann::json CellAt(const nlohmann::json& sheet, int r, int c);
// Whether the JSON array LIST holds ITEM.
bool Contains(const nlohmann::json& list, const nlohmann::json& item);

// Fails the writer's Nth file call for every N in turn and checks that the
// old target stays and no temporary is left, until the write succeeds; the
// new file then has the old one's mode (0640).
void ExpectEveryFailingCallKeepsTheTarget(const std::function<void(const std::string&)>& write, const char* file);

// Fills the summary template as the summary layout does: appends rows with
// codes, names and amounts (as numbers or as formatted texts), total rows in
// style 2, and the two merged note rows that keep together.
void FillSummaryLike(grid::TGridReport& report, int rows, bool numbers);

}  // namespace gridtest
