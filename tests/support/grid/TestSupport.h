// Shared helpers of the grid engine's tests.
#pragma once

#include <string>

#include <QJsonObject>

#include "platform/grid/GridReport.h"

namespace gridtest {

// Creates the one QGuiApplication of the test process (offscreen) and
// installs the grid painter (row fitting and printing) into the engine.
void EnsureGui();

// The source tree (TALVENOR_SOURCE_DIR) and a template in it.
std::string SourceDir();
std::string TemplatePath(const char* name);
extern const char* const kSummaryTemplate;
extern const char* const kDetailTemplate;
extern const char* const kStateDetailTemplate;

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
// the reader reports any defect.
QJsonObject DumpXls(const std::string& path);
QJsonObject DumpXlsx(const std::string& path);

// Fills the summary template as the summary layout does: appends rows with
// codes, names and amounts (as numbers or as formatted texts), total rows in
// style 2, and the two merged note rows that keep together.
void FillSummaryLike(grid::TGridReport& report, int rows, bool numbers);

}  // namespace gridtest
