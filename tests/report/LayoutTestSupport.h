// Shared set-up of the layout tests: the units a module runs, small SQLite
// host databases filled from lines given by each test, the layouts' grid
// exported and read back by the independent reader, and a progress recorder.
#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "report/untReportLayout.h"
#include "reportcontrol/Cell5.h"
#include "tests/report/ReportFixture.h"

namespace layouttest {

// A line of busibudgetadj with the usual codes (year 2013, BKid '21', budget
// type and child '0', status '1', department class 1).
struct TLine {
  std::string eid, mid, bid, iid, pid, ipid;
  double money;
  int deptclass = 1;
  int year = 2013;
  std::string status = "1";
};
TFixLine ToFix(const TLine& l);
std::vector<TFixLine> ToFix(const std::vector<TLine>& lines);

// A SQLite host database holding the fixture's units, fund natures and names
// and the lines given; signed in as CODE with the template folder FOLDER
// (system parameter 11).
class TLayoutDb {
public:
  explicit TLayoutDb(const std::vector<TLine>& lines);
  void SignIn(const std::string& code, const std::string& levelFlag, const std::string& templateFolder,
              int year = 2013);
  void Exec(const std::string& sql);
  TReportState State(const std::string& levelName) const;
  TReportDb& Db() { return FDb; }

private:
  TReportDb FDb;
  std::unique_ptr<THostContext> FCtx;
  std::string FCode;
};

// The templates of the source tree, as system parameter 11 names them.
std::string TemplateFolder();

// Records the hooks' calls: "Start N", "Step", "End".
struct TProgressLog {
  std::vector<std::string> calls;
  TLayoutProgress Hooks();
  std::vector<std::string> Expected(int rows) const;  // Start, Step x rows, End
};

// A fresh report control; freed at the end of the scope.
class TLayoutControl {
public:
  TLayoutControl();
  ~TLayoutControl();
  TCell5* operator->() const { return FCell; }
  TCell5* get() const { return FCell; }
  // The sheet as the independent reader sees it after an export to .xls.
  QJsonObject Export();

private:
  TCell5* FCell;
};

// Cell (COL, ROW) of the exported sheet, counted as the control counts.
QJsonObject Cell(const QJsonObject& sheet, int col, int row);
// Whether the sheet merges columns C1..C2 of ROW into one cell.
bool Merged(const QJsonObject& sheet, int row, int c1, int c2);
// Whether any merge starts at (COL, ROW).
bool MergeAt(const QJsonObject& sheet, int col, int row);

// What one cell should hold: nothing, a text, or an amount (a number or its
// "#,###0.00" text, by the amount mode).
struct TWant {
  enum Kind { Empty, Text, Amount } kind = Empty;
  std::string text;
  double amount = 0;
};
inline TWant Txt(std::string t) { return {TWant::Text, std::move(t), 0}; }
inline TWant Amt(double v) { return {TWant::Amount, "", v}; }
void ExpectCell(const QJsonObject& sheet, int col, int row, const TWant& want, bool asNumbers);

// One grid row as the reader should see it.
struct TRowWant {
  int row;
  std::map<int, TWant> cells;  // columns not named must be empty
  std::vector<int> paidAt;     // first columns of paid texts
  int style;
};
// Checks columns 1..COLUMNS of each row: values, paid texts merged over two
// columns, no other merge, and bold shaded cells exactly for style 2.
void ExpectRows(const QJsonObject& sheet, const std::vector<TRowWant>& rows, bool asNumbers, int columns);
// The cells of A with those of B added.
std::map<int, TWant> With(std::map<int, TWant> a, const std::map<int, TWant>& b);

// Money in yuan as the report shows it (ten thousands).
inline double W(double yuan) { return yuan / 10000; }

}  // namespace layouttest
