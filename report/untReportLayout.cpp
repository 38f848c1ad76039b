/*
 * Supplies the cell writing, row appending, progress and column reading that the table layouts
 * build on. LayoutRows resolves the fields once through TRowColumns, then steps the
 * TLayoutProgressRun and hands over the columns row by row; amounts pass ReadAmount when read and
 * PutAmount when written. An amount that is no finite number stops the layout by an EConvertError
 * instead of reaching a cell.
 */
#include "report/untReportLayout.h"

#include <cmath>
#include <exception>

#include "platform/rtl/FormatFloat.h"
#include "reportcontrol/Cell5.h"

const char* const kPaidText = "暂按原渠道拨付";

void PutAmount(TCell5* cll, int col, int row, double amount, bool asNumbers)
{
  // A difference of two huge sums can overflow where each sum did not.
  if (!std::isfinite(amount))
    throw EConvertError("第" + std::to_string(row) + "行第" + std::to_string(col) + "列的金额不是有限数！");
  if (asNumbers) cll->SetCellNumber(col, row, 0, amount);
  else cll->SetCellText(col, row, 0, FormatFloat("#,###0.00", amount));
}

void PaidText(TCell5* cll, int col, int row)
{
  cll->MergeCells(col, row, col + 1, row);
  cll->SetCellAlignment(col, row, 0, 36);
  cll->SetCellText(col, row, 0, kPaidText);
}

int AppendRow(TCell5* cll)
{
  // The last row is the count less one: with last row 7 the count is 8, becomes 9, and the new row
  // 8 is returned.
  cll->SetRowCount(cll->GetRowCount(0) + 1, 0);
  return cll->GetRowCount(0) - 1;
}

// End may throw, and after a normal finish its error is let through to the caller, hence
// noexcept(false). A second exception leaving during unwinding would terminate the program.
TLayoutProgressRun::~TLayoutProgressRun() noexcept(false)
{
  if (!FProgress.End) return;
  if (std::uncaught_exceptions() == 0) {
    FProgress.End();
    return;
  }
  // Unwinding already: the layout's own error is the one the caller gets.
  try {
    FProgress.End();
  } catch (...) {
  }
}

void TLayoutProgressRun::Start(int rows)
{
  if (FProgress.Start) FProgress.Start(rows);
}

void TLayoutProgressRun::Step()
{
  if (FProgress.Step) FProgress.Step();
}

template <size_t NT, size_t NA>
TRowColumns<NT, NA>::TRowColumns(TARQuery* query, const char* const (&texts)[NT], const char* const (&amounts)[NA],
                                 std::string table)
    : FAmountNames(amounts), FTable(std::move(table))
{
  for (size_t i = 0; i < NT; ++i) FTexts[i] = query->FieldByName(texts[i]);
  for (size_t i = 0; i < NA; ++i) FAmounts[i] = query->FieldByName(amounts[i]);
}

template <size_t NT, size_t NA>
void TRowColumns<NT, NA>::Read(std::array<std::string, NT>& texts, std::array<double, NA>& amounts) const
{
  for (size_t i = 0; i < NT; ++i) texts[i] = FTexts[i]->IsNull() ? std::string() : FTexts[i]->AsString();
  for (size_t i = 0; i < NA; ++i) {
    amounts[i] = ReadAmount(FAmounts[i], FAmountNames[i]);
    if (std::isfinite(amounts[i])) continue;
    // The row's non-empty texts name it in the message; a row with none of them is called 合计.
    std::string subject;
    for (const std::string& t : texts)
      if (!t.empty()) subject += (subject.empty() ? "" : " ") + t;
    throw EConvertError("表格“" + FTable + "”中“" + (subject.empty() ? std::string("合计") : subject) +
                        "”一行的金额列" + FAmountNames[i] + "不是有限数（" +
                        (std::isnan(amounts[i]) ? "NaN" : "无穷大") + "），数据有误！");
  }
}

// The members are defined in this source file, so each size in use needs an instantiation here; 8
// and 10 are the detail table's texts and amounts.
template class TRowColumns<6, 9>;
template class TRowColumns<8, 10>;

double ReadAmount(TARQuery* query, const char* column) { return ReadAmount(query->FieldByName(column), column); }

double ReadAmount(TField* f, const char* column)
{
  try {
    return f->AsFloat();
  } catch (const EConvertError&) {
    throw EConvertError("金额列" + std::string(column) + "的值“" + f->AsString() + "”不是数字！");
  }
}
