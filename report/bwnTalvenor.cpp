#include "report/bwnTalvenor.h"

#include "platform/classes/ClassInfo.h"
#include "platform/classes/FormResource.h"
#include "platform/forms/Forms.h"
#include "plugin/PubVariableState.h"
#include "plugin/untClassRegist.h"
#include "plugin/untSysParam.h"
#include "report/untLookup.h"
#include "report/untReportLayout.h"
#include "reportcontrol/Cell5.h"

extern const TFormResource FormResource_bwnTalvenor;
extern const TIconResource IconResource_talvenor_report;

namespace {

constexpr TFieldInfo kFields[] = {
    T_FIELD(TbfrmTalvenor, tbnExit),      T_FIELD(TbfrmTalvenor, tbnPrint),     T_FIELD(TbfrmTalvenor, tbnPrintView),
    T_FIELD(TbfrmTalvenor, ToolButton4),  T_FIELD(TbfrmTalvenor, tbtnExcel),    T_FIELD(TbfrmTalvenor, dtrvEid),
    T_FIELD(TbfrmTalvenor, ImageList1),   T_FIELD(TbfrmTalvenor, imgList),      T_FIELD(TbfrmTalvenor, ctrvList),      T_FIELD(TbfrmTalvenor, N4),           T_FIELD(TbfrmTalvenor, N5),
    T_FIELD(TbfrmTalvenor, N6),           T_FIELD(TbfrmTalvenor, N7),           T_FIELD(TbfrmTalvenor, N8),
    T_FIELD(TbfrmTalvenor, N1),           T_FIELD(TbfrmTalvenor, EXCEL1),       T_FIELD(TbfrmTalvenor, cllBudget),
    T_FIELD(TbfrmTalvenor, Panel1),       T_FIELD(TbfrmTalvenor, Panel2),       T_FIELD(TbfrmTalvenor, cllExpExcel),
    T_FIELD(TbfrmTalvenor, ToolButton1),  T_FIELD(TbfrmTalvenor, pnlType),      T_FIELD(TbfrmTalvenor, cbNum),
    T_FIELD(TbfrmTalvenor, sd),           T_FIELD(TbfrmTalvenor, pnprocess),    T_FIELD(TbfrmTalvenor, Label6),
    T_FIELD(TbfrmTalvenor, Label8),       T_FIELD(TbfrmTalvenor, ProgressBar1), T_FIELD(TbfrmTalvenor, cobBType),
    T_FIELD(TbfrmTalvenor, Label2),       T_FIELD(TbfrmTalvenor, cobMid),       T_FIELD(TbfrmTalvenor, Label1),
};

constexpr TMethodInfo kMethods[] = {
    T_METHOD(TbfrmTalvenor, FormShow),          T_METHOD(TbfrmTalvenor, cobBTypeChange),
    T_METHOD(TbfrmTalvenor, cobMidChange),      T_METHOD(TbfrmTalvenor, trvListChange),
    T_METHOD(TbfrmTalvenor, btnPrintViewClick), T_METHOD(TbfrmTalvenor, tbnPrintClick),
    T_METHOD(TbfrmTalvenor, EXCEL1Click),       T_METHOD(TbfrmTalvenor, tbnExitClick),
};

const char* const kPageNumbering = "共&S页第&P页";
const char* const kExportFilter = "文件类型 (*.xls)|*.xls";
// Offered after the original filter; the control writes the format that the
// chosen name's extension gives.
const char* const kXlsxFilter = "|文件类型 (*.xlsx)|*.xlsx";
const char* const kFileNameTail = "范围划分建议表.xls";
const char* const kFolderTitle = "请选择保存路径";
const char* const kExportDone = "数据导出成功。";
// String resource 65437 of the module.
const char* const kHintCaption = "Sorvandt 7.1-提示信息";

TFieldItem* DeptField(int index)
{
  TDepartment* dept = PubVariable ? PubVariable->Department : nullptr;
  return dept ? dept->GetField(index) : nullptr;
}

// Without a department the window has nothing to show: it opens empty with
// its commands disabled instead of reporting errors from every query.
bool HasDepartment() { return PubVariable && PubVariable->Department; }

std::string Year() { return std::to_string(PubVariable ? PubVariable->BudgetYear : 0); }

// Database texts become part of a file name: a path separator in them would
// leave the chosen folder, so each becomes '_'.
std::string FileNamePart(std::string text)
{
  for (char& c : text)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  return text;
}

void Paginate(TCell5* cll) { cll->SetPageNumbering("", kPageNumbering, ""); }

}  // namespace

constinit const TClassInfo TbfrmTalvenor::ClassInfo_ =
    ComponentClass<TbfrmTalvenor>("TbfrmTalvenor", {}, kFields, kMethods, &FormResource_bwnTalvenor);

TbfrmTalvenor::TbfrmTalvenor(TComponent* owner) : TfrmBsTrvTC(owner)
{
  // The module's own icon on the window.
  Icon()->LoadFromResource(IconResource_talvenor_report);
}

// ---- showing and filters ----------------------------------------------------

void TbfrmTalvenor::FormShow(TObject*)
{
  FState.FBType = std::to_string(cobBType->ItemIndex());
  cllBudget->SetWorkbookReadonly(true);
  FState.FDeptCode = DeptCodePrefix(ValueText(DeptField(0)));
  if (IsDeptLevelUser(PubVariable ? PubVariable->Department : nullptr)) FState.FLevelName = "部门";
  if (HasDepartment()) FillFundNatureList(cobMid, FState, TListFilterKind::FormShow);
  if (cobMid->Text().empty()) SetCommandsEnabled(false);
  FillReport();
}

void TbfrmTalvenor::cobBTypeChange(TObject*)
{
  FState.FBType = std::to_string(cobBType->ItemIndex());
  cobMid->Items()->Clear();
  cobMid->SetText("");
  if (HasDepartment()) FillFundNatureList(cobMid, FState, TListFilterKind::BTypeChange);
  SetCommandsEnabled(!cobMid->Text().empty());
  FillReport();
}

void TbfrmTalvenor::cobMidChange(TObject*) { FillReport(); }

void TbfrmTalvenor::trvListChange(TObject*, TTreeNode*) {}

void TbfrmTalvenor::SetCommandsEnabled(bool enabled)
{
  for (TToolButton* b : {tbtnExcel, tbnPrintView, tbnPrint}) b->SetEnabled(enabled);
  for (TMenuItem* m : {EXCEL1, N4, N5}) m->SetEnabled(enabled);
}

// ---- filling ----------------------------------------------------------------

TLayoutProgress TbfrmTalvenor::Progress()
{
  TLayoutProgress p;
  p.Start = [this](int rows) {
    pnprocess->SetLeft((ClientWidth() - pnprocess->Width()) / 2);
    pnprocess->SetTop((ClientHeight() - pnprocess->Height()) / 2);
    pnprocess->SetVisible(true);
    Repaint();
    ProgressBar1->SetPosition(0);
    ProgressBar1->SetMax(rows);
    ProgressBar1->Repaint();
    Screen->SetCursor(crHourGlass);
  };
  p.Step = [this] {
    ProgressBar1->SetPosition(ProgressBar1->Position() + 1);
    ProgressBar1->Repaint();
  };
  p.End = [this] {
    Screen->SetCursor(crDefault);
    pnprocess->SetVisible(false);
  };
  return p;
}

void TbfrmTalvenor::Fill(TCell5* cll, bool asNumbers)
{
  if (!HasDepartment()) return;
  const std::string entry = cobMid->Text();
  BuildTitles(FState, entry, cobBType->Text());
  std::string mid;
  MoneyKindIdByName(entry, mid);
  if (mid.empty()) LayoutSummary(cll, asNumbers, FState, Progress());
  else LayoutDetail(cll, mid, asNumbers, FState, entry, Progress());
}

bool TbfrmTalvenor::FillReport()
{
  Fill(cllBudget, false);
  return true;
}

bool TbfrmTalvenor::FillExportReport()
{
  Fill(cllExpExcel, true);
  return true;
}

// ---- preview, print, export, exit ------------------------------------------

void TbfrmTalvenor::btnPrintViewClick(TObject*)
{
  Paginate(cllBudget);
  cllBudget->ShowPreview(0, 0);
}

void TbfrmTalvenor::tbnPrintClick(TObject*)
{
  if (!cbNum->Checked()) {
    Paginate(cllBudget);
    cllBudget->PrintReport(0, 0);
    return;
  }
  for (int i = 0; i < cobMid->Items()->Count(); ++i) {
    cobMid->SetItemIndex(i);
    FillReport();
    Paginate(cllBudget);
    cllBudget->PrintReport(0, 0);
  }
}

std::string TbfrmTalvenor::EntryPart() const
{
  const std::string entry = cobMid->Text();
  return entry == kAllEntry ? std::string("汇总") : entry;
}

bool TbfrmTalvenor::ExportWorkbook()
{
  if (!cbNum->Checked()) {
    FillExportReport();
    sd->SetFilter(std::string(kExportFilter) + kXlsxFilter);
    sd->SetFileName(FileNamePart(ValueText(DeptField(3)) + Year() + "年国库集中支付改革" + cobBType->Text() +
                                 EntryPart() + kFileNameTail));
    if (!sd->Execute()) return false;
    cllExpExcel->ExportToExcel(sd->FileName());
    return true;
  }
  std::string folder;
  if (!SelectDirectory(kFolderTitle, "", folder)) return false;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  bool any = false;
  for (int i = 0; i < cobMid->Items()->Count(); ++i) {
    cobMid->SetItemIndex(i);
    FillExportReport();
    cllExpExcel->ExportToExcel(folder + FileNamePart(Year() + "年国库集中支付改革" + cobBType->Text() + EntryPart() +
                                                     kFileNameTail));
    any = true;
  }
  return any;
}

void TbfrmTalvenor::EXCEL1Click(TObject*)
{
  cllBudget->SetWorkbookReadonly(false);
  if (ExportWorkbook()) Application->MessageBox(kExportDone, kHintCaption, MB_OK | MB_ICONINFORMATION);
  cllBudget->SetWorkbookReadonly(true);
}

void TbfrmTalvenor::tbnExitClick(TObject*) { Close(); }

void bwnTalvenorInitialization() { RegClass(ClassOf<TbfrmTalvenor>()); }
