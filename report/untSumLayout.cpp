/*
 * Fills the summary table: LayoutSummary loads the template and writes the headings, has
 * LayoutRows hand the statement's records to TSumLayout::Row, then adds the closing texts, two
 * notes and the sheet options. Row appends one grid row for a record, or up to three when paid
 * amounts have to stand apart from the rest. TSumLayout remembers the current fund nature, the
 * special-account total row and which paid kinds occurred, so Finish must come after the last
 * record.
 */
#include "report/untSumLayout.h"

#include "plugin/untSysParam.h"
#include "reportcontrol/Cell5.h"

namespace {

constexpr int kSumColumns = 12;

}  // namespace

const char* const kSumTextColumns[6] = {"mid", "mname", "lei", "kuan", "xiang", "bname"};
const char* const kSumAmountColumns[9] = {"summ", "jbsb", "xmsb", "jbzj", "jbsq", "xmzj", "xmsq", "gyqtzj", "gyqtsq"};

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
    // The empty test is needed because FGroup starts empty: a first record without a mid, or
    // several in a row, would otherwise get no caption.
    if (mid != FGroup || mid.empty()) {
      FGroup = mid;
      FCll->SetCellText(1, r, 0, FT[stMName]);
      FCll->SetCellAlignment(1, r, 0, 33);
      if (FT[stMName] == kSpecialAccountTotal) FSpecialRow = r;
    }
    SubjectTexts(r);
    FCll->SetCellAlignment(6, r, 0, 34);
    PutAmount(FCll, 6, r, FA[saSumm], FNumbers);
    const bool plain = IsCode(mid, kFundStateCapital) || IsCode(mid, kFundGovernmentFunds) || r <= kFirstDataRow ||
                       FT[stMName] == kPublicBudgetTotal || !(IsShown(FA[saJbsb]) || IsShown(FA[saXmsb]));
    if (plain) {
      SixColumns(r);
    } else {
      // With summ 100, jbsb 30, xmsb 20 and jbzj 50, the rows read 30 with the paid text in column
      // 7, 20 with it in column 9, and 100 - 30 - 20 = 50 with jbzj in column 7. The first piece
      // replaces the summ already written in column 6.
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
      // Relies on the six amounts from saJbzj on standing in column order: i = 2 is saXmzj, shown
      // in column 9.
      const double v = FA[saJbzj + i];
      if (!IsShown(v)) continue;
      FCll->SetCellAlignment(7 + i, r, 0, 34);
      PutAmount(FCll, 7 + i, r, v, FNumbers);
    }
  }
  // Finishes row r here, since Row styles and sizes only the row it ends on, and returns a new row
  // with the subject texts repeated but no fund-nature caption.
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
  cll->LoadTemplate(GetSysParam(kTemplatesFolderParam) + kSumTemplateFile, "");
  cll->SetCellText(1, 1, 0, state.FSumTitle);
  cll->SetCellText(6, 2, 0, state.FSubTitle);
  cll->SetCellText(1, 2, 0, "部门预算码：" + state.FDeptCode);
  cll->SetCellText(2, 3, 0, BudgetCompositionCaption(BudgetYear()));

  std::string sql;
  BuildSumSQL(state, sql);
  TSumLayout layout(cll, asNumbers);
  // A false result leaves the table as far as it got, without the closing texts, notes and sheet
  // options.
  if (!LayoutRows(sql, kSumTextColumns, kSumAmountColumns, state.FSumTitle, run,
                  [&](const TSumColumns& columns) { layout.Row(columns); }))
    return;
  layout.Finish();

  // Written after the records because Row puts the first record's mname in this same cell.
  cll->SetCellText(1, kFirstDataRow, 0, ValueText(DepartmentField(dfName)) + state.FLevelName + kTotalTail);
  cll->SetRowHeight(1, cll->GetRowFitHeight(kFirstDataRow), kFirstDataRow, 0);
  cll->SetCellAlignment(1, kFirstDataRow, 0, 36);
  NoteRow(cll, "1、填报时，按照项级科目汇总。", {0, 2, 3});
  NoteRow(cll,
          "2、公共财政预算、政府性基金、财政专户管理资金分基本支出和项目支出填写；国有资本经营预算分资本性支出、"
          "费用性支出和其他支出填写。",
          {0, 1, 2, 3});
  cll->FitColumnsToAmounts();  // no total shown as hashes
  cll->SetSheetOption(7, 1, 0);
  // The two notes are the last rows: with a row count of 30 they are rows 28 and 29.
  cll->SetRowRangeOption(cll->GetRowCount(0) - 2, cll->GetRowCount(0) - 1);
}
