// The two table layouts, apart from the window: the window calls them with
// its report control, its state and its progress display. The pieces both
// layouts share stand here too.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "data/untDataBase.h"
#include "report/untReportSql.h"

class TCell5;
class TField;

// The window's progress display, driven while a layout writes N result rows
// (N at least 2): Start once, Step before each row, End always (also when
// the layout ends by an error).
struct TLayoutProgress {
  std::function<void(int rows)> Start;
  std::function<void()> Step;
  std::function<void()> End;
};

// The summary table over all fund natures into CLL. ASNUMBERS writes the
// amounts as numbers (for export); otherwise as "#,###0.00" texts.
void LayoutSummary(TCell5* cll, bool asNumbers, const TReportState& state, const TLayoutProgress& progress);

// The detail table of the fund nature MID (the code the fill looked up) into CLL.
void LayoutDetail(TCell5* cll, const std::string& mid, bool asNumbers, const TReportState& state,
                  const TLayoutProgress& progress);

// ---- shared by both layouts -------------------------------------------------

// The text of an amount that is paid through its former channel for now.
extern const char* const kPaidText;

// An amount is shown (written at all) when it is greater than this.
inline constexpr double kShownThreshold = 0.001;
inline bool IsShown(double amount) { return amount > kShownThreshold; }

// Writes AMOUNT into (COL, ROW) of sheet 0: a number, or its "#,###0.00"
// text. An amount that is not finite raises EConvertError naming the cell.
void PutAmount(TCell5* cll, int col, int row, double amount, bool asNumbers);
// Merges COL and COL + 1 of ROW, centres and writes the paid text.
void PaidText(TCell5* cll, int col, int row);
// Appends an empty row at the bottom of sheet 0; the new last row.
int AppendRow(TCell5* cll);

// The progress display of one layout run: End when the run ends, however it ends.
class TLayoutProgressRun {
public:
  explicit TLayoutProgressRun(const TLayoutProgress& progress) : FProgress(progress) {}
  ~TLayoutProgressRun() noexcept(false);
  TLayoutProgressRun(const TLayoutProgressRun&) = delete;
  TLayoutProgressRun& operator=(const TLayoutProgressRun&) = delete;
  void Start(int rows);
  void Step();

private:
  const TLayoutProgress& FProgress;
};

// The amount in COLUMN of the current row: Null gives 0; a text that is no
// number raises EConvertError naming the column, never a silent 0.
double ReadAmount(TARQuery* query, const char* column);
double ReadAmount(TField* field, const char* column);

// The columns of an opened statement, found by name once and read row by
// row (a table of thousands of rows would otherwise look up twenty names a
// row): Null gives "" and 0; amounts as ReadAmount reads them. An amount
// that is not a finite number (an overflowing sum, a stored NaN) raises
// EConvertError naming TABLE, the row's texts and the column.
template <size_t NT, size_t NA>
class TRowColumns {
public:
  TRowColumns(TARQuery* query, const char* const (&texts)[NT], const char* const (&amounts)[NA],
              std::string table = std::string());
  void Read(std::array<std::string, NT>& texts, std::array<double, NA>& amounts) const;

private:
  std::array<TField*, NT> FTexts;
  std::array<TField*, NA> FAmounts;
  const char* const* FAmountNames;
  std::string FTable;
};
// Opens SQL on "Def" and lays out its rows: with fewer than two rows (or a
// statement that failed) nothing is laid out and the result is false;
// otherwise RUN's progress display starts and steps before each row, and
// ROW gets the columns positioned on it. TABLE names the table in errors.
template <size_t NT, size_t NA, class TRow>
bool LayoutRows(const std::string& sql, const char* const (&texts)[NT], const char* const (&amounts)[NA],
                const std::string& table, TLayoutProgressRun& run, TRow&& row)
{
  IARQueryPtr query;
  if (!OpenDefQuery(sql, query)) return false;
  TARQuery* q = query->GetQuery();
  const int rows = q->RecordCount();
  if (rows < 2) return false;
  const TRowColumns<NT, NA> columns(q, texts, amounts, table);
  run.Start(rows);
  for (q->First(); !q->Eof(); q->Next()) {
    run.Step();
    row(columns);
  }
  return true;
}
