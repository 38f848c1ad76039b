// The summary table over all fund natures, and the pieces that the detail
// table shares with it.
#pragma once

#include <array>
#include <string>

#include "report/untReportLayout.h"

class TARQuery;
class TField;
class TCell5;

// Template file names, joined directly to the template folder (system parameter 11).
extern const char* const kSumTemplateFile;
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

// The budget year and the department name of the host context (0 and empty without one).
int ContextBudgetYear();
std::string ContextDeptName();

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

// One row of the summary statement.
enum TSumText { stMid, stMName, stLei, stKuan, stXiang, stBName };
enum TSumAmount { saSumm, saJbsb, saXmsb, saJbzj, saJbsq, saXmzj, saXmsq, saGyqtzj, saGyqtsq };
using TSumTexts = std::array<std::string, 6>;
using TSumAmounts = std::array<double, 9>;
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
using TSumColumns = TRowColumns<6, 9>;
extern const char* const kSumTextColumns[6];
extern const char* const kSumAmountColumns[9];
