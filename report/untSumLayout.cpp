#include "report/untSumLayout.h"

#include <cmath>
#include <exception>

#include "data/untDataBase.h"
#include "platform/rtl/FormatFloat.h"
#include "plugin/PubVariableState.h"
#include "plugin/untSysParam.h"
#include "reportcontrol/Cell5.h"

const char* const kSumTemplateFile = "支付范围划分汇总表cll5.cll";
const char* const kPaidText = "暂按原渠道拨付";

namespace {

constexpr int kSumColumns = 12;
constexpr int kFirstRow = 8;  // the template's last row is 7
const char* const kSpecialTotal = "财政专户管理资金合计";
const char* const kPublicTotal = "公共财政预算合计";

}  // namespace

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
  cll->SetRowCount(cll->GetRowCount(0) + 1, 0);
  return cll->GetRowCount(0) - 1;
}

int ContextBudgetYear() { return PubVariable ? PubVariable->BudgetYear : 0; }

std::string ContextDeptName()
{
  if (!PubVariable || !PubVariable->Department) return std::string();
  return ValueText(PubVariable->Department->GetField(3));
}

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

const char* const kSumTextColumns[6] = {"mid", "mname", "lei", "kuan", "xiang", "bname"};
const char* const kSumAmountColumns[9] = {"summ", "jbsb", "xmsb", "jbzj", "jbsq", "xmzj", "xmsq", "gyqtzj", "gyqtsq"};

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
    std::string subject;
    for (const std::string& t : texts)
      if (!t.empty()) subject += (subject.empty() ? "" : " ") + t;
    throw EConvertError("表格“" + FTable + "”中“" + (subject.empty() ? std::string("合计") : subject) +
                        "”一行的金额列" + FAmountNames[i] + "不是有限数（" +
                        (std::isnan(amounts[i]) ? "NaN" : "无穷大") + "），数据有误！");
  }
}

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

namespace {

// One run of the summary layout over an opened statement.
class TSumLayout {
public:
  TSumLayout(TCell5* cll, bool asNumbers) : FCll(cll), FNumbers(asNumbers) {}

  void Row(const TSumColumns& columns)
  {
    int r = AppendRow(FCll);
    columns.Read(FT, FA);
    const std::string& mid = FT[stMid];
    if (mid != FGroup || mid.empty()) {
      FGroup = mid;
      FCll->SetCellText(1, r, 0, FT[stMName]);
      FCll->SetCellAlignment(1, r, 0, 33);
      if (FT[stMName] == kSpecialTotal) FSpecialRow = r;
    }
    SubjectTexts(r);
    FCll->SetCellAlignment(6, r, 0, 34);
    PutAmount(FCll, 6, r, FA[saSumm], FNumbers);
    const bool plain = IsCode(mid, "31") || IsCode(mid, "12") || r <= kFirstRow || FT[stMName] == kPublicTotal ||
                       !(IsShown(FA[saJbsb]) || IsShown(FA[saXmsb]));
    if (plain) {
      SixColumns(r);
    } else {
      if (IsShown(FA[saJbsb])) {
        FBasicPaid = true;
        PutAmount(FCll, 6, r, FA[saJbsb], FNumbers);
        PaidText(FCll, 7, r);
        if (IsShown(FA[saXmsb])) r = CloseAndOpen(r);
      }
      if (IsShown(FA[saXmsb])) {
        FProjectPaid = true;
        PutAmount(FCll, 6, r, FA[saXmsb], FNumbers);
        PaidText(FCll, 9, r);
      }
      if (IsShown(FA[saJbzj]) || IsShown(FA[saJbsq]) || IsShown(FA[saXmzj]) || IsShown(FA[saXmsq])) {
        r = CloseAndOpen(r);
        FCll->SetCellAlignment(6, r, 0, 34);
        PutAmount(FCll, 6, r, FA[saSumm] - FA[saJbsb] - FA[saXmsb], FNumbers);
        SixColumns(r);
      }
    }
    const int style = mid.empty() && FT[stLei].empty() ? 2 : 0;
    for (int c = 1; c <= kSumColumns; ++c) FCll->SetCellStyle(c, r, 0, style);
    FCll->SetRowHeight(1, FCll->GetRowFitHeight(r), r, 0);
  }

  void Finish()
  {
    if (FSpecialRow != 0) {
      if (FBasicPaid) PaidText(FCll, 7, FSpecialRow);
      if (FProjectPaid) PaidText(FCll, 9, FSpecialRow);
    }
  }

private:
  void SubjectTexts(int r)
  {
    FCll->SetCellText(2, r, 0, FT[stLei]);
    FCll->SetCellText(3, r, 0, FT[stKuan]);
    FCll->SetCellText(4, r, 0, FT[stXiang]);
    FCll->SetCellText(5, r, 0, FT[stBName]);
  }
  void SixColumns(int r)
  {
    for (int i = 0; i < 6; ++i) {
      const double v = FA[saJbzj + i];
      if (!IsShown(v)) continue;
      FCll->SetCellAlignment(7 + i, r, 0, 34);
      PutAmount(FCll, 7 + i, r, v, FNumbers);
    }
  }
  int CloseAndOpen(int r)
  {
    for (int c = 1; c <= kSumColumns; ++c) FCll->SetCellStyle(c, r, 0, 0);
    FCll->SetRowHeight(1, FCll->GetRowFitHeight(r), r, 0);
    r = AppendRow(FCll);
    SubjectTexts(r);
    return r;
  }

  TCell5* FCll;
  bool FNumbers;
  TSumTexts FT;
  TSumAmounts FA{};
  std::string FGroup;
  int FSpecialRow = 0;
  bool FBasicPaid = false, FProjectPaid = false;
};

void NoteRow(TCell5* cll, const char* text, std::initializer_list<int> sides)
{
  const int r = AppendRow(cll);
  cll->MergeCells(1, r, kSumColumns, r);
  cll->SetCellText(1, r, 0, text);
  for (int c = 1; c <= kSumColumns; ++c)
    for (int side : sides) cll->SetCellBorder(c, r, 0, side, 1);
}

}  // namespace

void LayoutSummary(TCell5* cll, bool asNumbers, const TReportState& state, const TLayoutProgress& progress)
{
  TLayoutProgressRun run(progress);
  cll->LoadTemplate(GetSysParam(11) + kSumTemplateFile, "");
  cll->SetCellText(1, 1, 0, state.FSumTitle);
  cll->SetCellText(6, 2, 0, state.FSubTitle);
  cll->SetCellText(1, 2, 0, "部门预算码：" + state.FDeptCode);
  cll->SetCellText(2, 3, 0, std::to_string(ContextBudgetYear()) + "年预算构成");

  std::string sql;
  BuildSumSQL(state, sql);
  IARQueryPtr query;
  if (!OpenDefQuery(sql, query)) return;
  TARQuery* q = query->GetQuery();
  const int rows = q->RecordCount();
  if (rows < 2) return;

  const TSumColumns columns(q, kSumTextColumns, kSumAmountColumns, state.FSumTitle);
  run.Start(rows);
  TSumLayout layout(cll, asNumbers);
  for (q->First(); !q->Eof(); q->Next()) {
    run.Step();
    layout.Row(columns);
  }
  layout.Finish();

  cll->SetCellText(1, kFirstRow, 0, ContextDeptName() + state.FLevelName + "合计");
  cll->SetRowHeight(1, cll->GetRowFitHeight(kFirstRow), kFirstRow, 0);
  cll->SetCellAlignment(1, kFirstRow, 0, 36);
  NoteRow(cll, "1、填报时，按照项级科目汇总。", {0, 2, 3});
  NoteRow(cll,
          "2、公共财政预算、政府性基金、财政专户管理资金分基本支出和项目支出填写；国有资本经营预算分资本性支出、"
          "费用性支出和其他支出填写。",
          {0, 1, 2, 3});
  cll->SetSheetOption(7, 1, 0);
  cll->SetRowRangeOption(cll->GetRowCount(0) - 2, cll->GetRowCount(0) - 1);
}
