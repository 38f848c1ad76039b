/*
 * Lays out one fund nature's detail statement in the report control, on top of a template.
 * LayoutDetail writes the titles, composes the statement and lets LayoutRows hand each result row
 * to a TDetailLayout, which makes one sheet row of it, or two. That object remembers the current
 * unit, the unit number and whether amounts were paid through their former channel, so rows must
 * arrive in statement order. Finish uses those flags and runs after the last row.
 */
#include "report/untDetailLayout.h"

#include "plugin/untSysParam.h"
#include "reportcontrol/Cell5.h"

const char* const kDetailTextColumns[8] = {"eid", "ename", "lei", "kuan", "xiang", "bname", "iid", "iname"};
// Row reaches daJbzj to daXmsq and daGyzb to daGyqt by offset, so these names must keep the order
// of TDetailAmount.
const char* const kDetailAmountColumns[10] = {"summ", "jbsb", "xmsb", "jbzj", "jbsq",
                                              "xmzj", "xmsq", "gyzb", "gyfy", "gyqt"};

namespace {

// One run of the detail layout over an opened statement.
class TDetailLayout {
public:
  TDetailLayout(TCell5* cll, const std::string& mid, bool asNumbers, bool deptLevelUser)
      : FCll(cll),
        FStateCapital(IsCode(mid, kFundStateCapital)),
        FNumbers(asNumbers),
        FDeptLevel(deptLevelUser),
        FColumns(FStateCapital ? 16 : 14)
  {
  }

  void Row(const TDetailColumns& columns)
  {
    columns.Read(FT, FA);
    int r = AppendRow(FCll);
    const std::string& eid = FT[dtEid];
    // A unit's code and name stand only on its first row. Total rows have an empty eid and each
    // write their own caption; they also reset FUnit, so the unit after a total is written out
    // again.
    if (eid != FUnit || eid.empty()) {
      FUnit = eid;
      if (!eid.empty()) {
        FCll->SetCellText(1, r, 0, std::to_string(FSequence));
        ++FSequence;
        FStar = IsSpecialAccountUnit(eid) ? "*" : "";
      }
      FCll->SetCellText(2, r, 0, eid);
      FCll->SetCellText(3, r, 0, FStar + FT[dtEName]);
      FStar.clear();
    }
    SubjectTexts(r);
    FCll->SetCellText(8, r, 0, FT[dtIid]);
    FCll->SetCellText(9, r, 0, FT[dtIName]);
    FCll->SetCellAlignment(10, r, 0, 34);
    PutAmount(FCll, 10, r, FA[daSumm], FNumbers);

    if (FStateCapital) {
      // The amounts go to columns 11, 13 and 15, hence the 16 finished columns here against 14
      // otherwise.
      for (int i = 0; i < 3; ++i) Put(11 + 2 * i, r, FA[daGyzb + i]);
      const int style = eid.empty() ? 2 : 0;
      for (int c = 1; c <= 16; ++c) FCll->SetCellStyle(c, r, 0, style);
    } else if (!FDeptLevel || r <= kFirstDataRow || !(IsShown(FA[daJbsb]) || IsShown(FA[daXmsb]))) {
      // Level totals select 0 as jbsb and xmsb and so end up here; the department total has real
      // sums in both, and the test on kFirstDataRow keeps it here.
      for (int i = 0; i < 4; ++i) Put(11 + i, r, FA[daJbzj + i]);
    } else {
      // A paid row shows its own part in column 10: with jbsb 3 and xmsb 2, the 5 written above
      // becomes 3 with the paid text in columns 11 and 12, and an appended row shows 2 with the
      // text in 13 and 14.
      if (IsShown(FA[daJbsb])) {
        FBasicPaid = true;
        PutAmount(FCll, 10, r, FA[daJbsb], FNumbers);
        PaidText(FCll, 11, r);
        if (IsShown(FA[daXmsb])) {
          // Finished as every unit row: across the whole table, so that no cell keeps another style.
          for (int c = 1; c <= FColumns; ++c) FCll->SetCellStyle(c, r, 0, 0);
          FCll->SetCellAlignment(3, r, 0, 32);
          FCll->SetRowHeight(1, FCll->GetRowFitHeight(r), r, 0);
          r = AppendRow(FCll);
          SubjectTexts(r);
          // The second row is the same item's: without its code it would read as another's.
          FCll->SetCellText(8, r, 0, FT[dtIid]);
          FCll->SetCellText(9, r, 0, FT[dtIName]);
        }
      }
      if (IsShown(FA[daXmsb])) {
        FProjectPaid = true;
        PutAmount(FCll, 10, r, FA[daXmsb], FNumbers);
        PaidText(FCll, 13, r);
      }
    }

    const bool total = eid.empty();
    for (int c = 1; c <= FColumns; ++c) FCll->SetCellStyle(c, r, 0, total ? 2 : 0);
    FCll->SetCellAlignment(3, r, 0, total ? 36 : 32);
    FCll->SetRowHeight(1, FCll->GetRowFitHeight(r), r, 0);
  }

  void Finish(const std::string& mid)
  {
    // The first two data rows were written before the rows below them were read, so their paid
    // text has to wait for the flags.
    if (!IsCode(mid, kFundSpecialAccount)) return;
    if (FBasicPaid) {
      PaidText(FCll, 11, kFirstDataRow);
      PaidText(FCll, 11, kFirstDataRow + 1);
    }
    if (FProjectPaid) {
      PaidText(FCll, 13, kFirstDataRow);
      PaidText(FCll, 13, kFirstDataRow + 1);
    }
  }

private:
  void SubjectTexts(int r)
  {
    FCll->SetCellText(4, r, 0, FT[dtLei]);
    FCll->SetCellText(5, r, 0, FT[dtKuan]);
    FCll->SetCellText(6, r, 0, FT[dtXiang]);
    FCll->SetCellText(7, r, 0, FT[dtBName]);
  }
  void Put(int col, int r, double v)
  {
    if (!IsShown(v)) return;
    FCll->SetCellAlignment(col, r, 0, 34);
    PutAmount(FCll, col, r, v, FNumbers);
  }

  TCell5* FCll;
  bool FStateCapital, FNumbers, FDeptLevel;
  int FColumns;
  TDetailTexts FT;
  TDetailAmounts FA{};
  std::string FUnit, FStar;
  int FSequence = 1;
  bool FBasicPaid = false, FProjectPaid = false;
};

}  // namespace

void LayoutDetail(TCell5* cll, const std::string& mid, bool asNumbers, const TReportState& state,
                  const TLayoutProgress& progress)
{
  TLayoutProgressRun run(progress);
  cll->LoadTemplate(GetSysParam(kTemplatesFolderParam) +
                        (IsCode(mid, kFundStateCapital) ? kStateDetailTemplateFile : kDetailTemplateFile),
                    "");
  cll->SetCellText(1, 1, 0, state.FDetailTitle);
  cll->SetCellText(4, 2, 0, state.FSubTitle);
  cll->SetCellText(4, 3, 0, BudgetCompositionCaption(BudgetYear()));

  const std::string sql = ComposeDetailSQL(DetailInputs(state, mid));
  TDetailLayout layout(cll, mid, asNumbers, IsDeptLevelUser(SignedInDepartment()));
  if (!LayoutRows(sql, kDetailTextColumns, kDetailAmountColumns, state.FDetailTitle + "（资金性质代码" + mid + "）",
                  run, [&](const TDetailColumns& columns) { layout.Row(columns); }))
    return;
  layout.Finish(mid);
  // The department's totals are the widest amounts: no column may show them as hashes.
  cll->FitColumnsToAmounts();
  cll->SetSheetOption(7, 1, 0);
}
