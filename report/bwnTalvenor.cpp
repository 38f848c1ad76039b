/*
 * Drives a report window: the chosen budget type and fund nature become a code, the code picks the
 * summary or a detail table, and that table is laid out in a grid to be shown, printed or saved.
 * cllBudget holds the table on screen and cllExpExcel the one made for export. Filter handlers run
 * inside Recording, which keeps the outcome and rethrows; command methods run inside Outcome,
 * which returns the fault together with the files written. FState carries the filters and must be
 * set before a fill, and FFundCodes runs parallel to the items of cobMid.
 */
#include "report/bwnTalvenor.h"

#include <climits>
#include <map>
#include <string_view>

#include "data/untDataBase.h"
#include "platform/classes/ClassInfo.h"
#include "platform/classes/FormResource.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Printers.h"
#include "plugin/untClassRegist.h"
#include "plugin/untSysParam.h"
#include "report/untLookup.h"
#include "report/untReportLayout.h"
#include "report/untReportVocabulary.h"
#include "report/untTableFigures.h"
#include "reportcontrol/Cell5.h"

extern const TFormResource FormResource_bwnTalvenor;
extern const TIconResource IconResource_talvenor_report;

namespace {

constexpr TFieldInfo kFields[] = {
    T_FIELD(TbfrmTalvenor, tbnExit),      T_FIELD(TbfrmTalvenor, tbnPrint),    T_FIELD(TbfrmTalvenor, tbnPrintView),
    T_FIELD(TbfrmTalvenor, ToolButton4),  T_FIELD(TbfrmTalvenor, tbtnExcel),   T_FIELD(TbfrmTalvenor, dtrvEid),
    T_FIELD(TbfrmTalvenor, ImageList1),   T_FIELD(TbfrmTalvenor, imgList),     T_FIELD(TbfrmTalvenor, ctrvList),
    T_FIELD(TbfrmTalvenor, N4),           T_FIELD(TbfrmTalvenor, N5),          T_FIELD(TbfrmTalvenor, N6),
    T_FIELD(TbfrmTalvenor, N7),           T_FIELD(TbfrmTalvenor, N8),          T_FIELD(TbfrmTalvenor, N1),
    T_FIELD(TbfrmTalvenor, EXCEL1),       T_FIELD(TbfrmTalvenor, cllBudget),   T_FIELD(TbfrmTalvenor, Panel1),
    T_FIELD(TbfrmTalvenor, Panel2),       T_FIELD(TbfrmTalvenor, cllExpExcel), T_FIELD(TbfrmTalvenor, ToolButton1),
    T_FIELD(TbfrmTalvenor, pnlType),      T_FIELD(TbfrmTalvenor, cbNum),       T_FIELD(TbfrmTalvenor, sd),
    T_FIELD(TbfrmTalvenor, pnprocess),    T_FIELD(TbfrmTalvenor, Label6),      T_FIELD(TbfrmTalvenor, Label8),
    T_FIELD(TbfrmTalvenor, ProgressBar1), T_FIELD(TbfrmTalvenor, cobBType),    T_FIELD(TbfrmTalvenor, Label2),
    T_FIELD(TbfrmTalvenor, cobMid),       T_FIELD(TbfrmTalvenor, Label1),
};

constexpr TMethodInfo kMethods[] = {
    T_METHOD(TbfrmTalvenor, FormShow),          T_METHOD(TbfrmTalvenor, cobBTypeChange),
    T_METHOD(TbfrmTalvenor, cobMidChange),      T_METHOD(TbfrmTalvenor, trvListChange),
    T_METHOD(TbfrmTalvenor, btnPrintViewClick), T_METHOD(TbfrmTalvenor, tbnPrintClick),
    T_METHOD(TbfrmTalvenor, EXCEL1Click),       T_METHOD(TbfrmTalvenor, tbnExitClick),
};

const char* const kPageNumbering = "共&S页第&P页";
const char* const kFolderTitle = "请选择保存路径";
const char* const kExportDone = "数据导出成功。";
const char* const kQueryFailed = "读取报表数据失败：";
const char* const kTableFailed = "当前表格未能生成，不能预览、打印或导出：";
// String resource 65437 of the module.
const char* const kHintCaption = "Sorvandt 7.1-提示信息";

// Database texts become part of a file name. A name stays one visible line
// that every file system takes and no program reads as an option: path
// separators, control characters and the characters other systems refuse
// become '_', and so does a leading '.' or '-'.
std::string SafeFileName(const std::string& name)
{
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // In UTF-8 these characters are the byte C2 followed by 80 to 9F. Skipping the second byte
    // turns the pair into one '_'. Other bytes from 80 up pass unchanged, so Chinese names
    // survive.
    const bool c1 = c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(name[i + 1]) <= 0x9F;  // U+0080 to U+009F
    if (c1) ++i;
    if (c1 || c < 0x20 || c == 0x7F || std::string_view("/\\:*?\"<>|").find(char(c)) != std::string_view::npos)
      out += '_';
    else out += char(c);
  }
  // Checked on the result, after the replacements: ".a/b" has become ".a_b" by now and ends as
  // "_a_b".
  if (!out.empty() && (out[0] == '.' || out[0] == '-')) out[0] = '_';
  return out;
}

void Paginate(TCell5* cll) { cll->SetPageNumbering("", kPageNumbering, ""); }

// The error of a statement that failed with the engine's MESSAGE.
TExceptTalvenor StatementFailed(const std::string& message)
{
  return TExceptTalvenor(kQueryFailed + message, TReportFault::Statement);
}

// A statement that failed since the last look ends the command with its message.
void RaiseQueryFailure()
{
  const std::string failure = TakeDefQueryFailure();
  if (!failure.empty()) throw StatementFailed(failure);
}

std::string MessageOf(const std::exception& e)
{
  const auto* x = dynamic_cast<const Exception*>(&e);
  return x ? x->Message() : e.what();
}

// Runs an output step; its failure becomes FAULT with the same message.
template <class F>
void Output(TReportFault fault, F&& step)
{
  try {
    // The narrower catch stands first, so an error that already carries its own fault keeps it and
    // is not relabelled with FAULT.
    step();
  } catch (const TExceptTalvenor&) {
    throw;
  } catch (const std::exception& e) {
    throw TExceptTalvenor(MessageOf(e), fault);
  }
}

TReportOutcome OutcomeOf(std::exception_ptr error)
{
  // Rethrowing is how the type of a stored exception is found again. An error without a fault of
  // its own counts as a Table fault, whatever raised it.
  TReportOutcome o;
  try {
    std::rethrow_exception(error);
  } catch (const TExceptTalvenor& e) {
    o.fault = e.Fault();
    o.message = e.Message();
  } catch (const std::exception& e) {
    o.fault = TReportFault::Table;
    o.message = MessageOf(e);
  } catch (...) {
    o.fault = TReportFault::Table;
    o.message = "Unknown exception";
  }
  return o;
}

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
  ShowFundNatureChoice();
  Recording([this] {
    FState.FBType = std::to_string(cobBType->ItemIndex());
    cllBudget->SetWorkbookReadonly(true);
    const std::string deptCode = DepartmentCode(SignedInDepartment());
    FState.FDeptCode = DeptCodePrefix(deptCode);
    if (IsDeptLevelUser(SignedInDepartment())) FState.FLevelName = kDeptLevelName;
    // Checked before any statement runs: in a LIKE pattern such a prefix
    // would select other departments' lines under this department's title.
    if (const char c = LikeWildcardIn(FState.FDeptCode)) {
      FDeptFault = "部门编码“" + deptCode + "”含有字符“" + std::string(1, c) +
                   "”，它在查询条件中会匹配其他部门的单位，不能生成报表！";
      SetCommandsFor(FDeptFault);
      throw TExceptTalvenor(FDeptFault, TReportFault::Department);
    }
    // The failure is held as text and raised later, because FillReport is still to run and its
    // Fill empties the stored query failure before it starts. Raising here would leave the grid
    // unfilled, and waiting without the copy would lose the message.
    const std::string listFailure = FillList(TListFilterKind::FormShow);
    if (cobMid->Text().empty()) SetCommandsEnabled(false);
    FillReport();
    // A failed statement goes before the explanation: the list is then empty because it could not
    // be read, not because there is no data.
    if (!listFailure.empty()) throw StatementFailed(listFailure);
    if (cobMid->Text().empty()) ExplainEmptyList(TListFilterKind::FormShow);
  });
}

void TbfrmTalvenor::ShowFundNatureChoice()
{
  if (LowerCase(Trim(GetSysParamNamed(kFundNaturesParam))) != kFundNaturesVisible) return;
  // The stored form keeps the list below the panel's edge: beside the
  // budget-type list instead, on the tool bar's one row.
  Label1->SetBounds(cobBType->Left() + cobBType->Width() + 12, Label2->Top(), 72, Label1->Height());
  // Each position is taken from the control placed before it, so the order counts. With cobBType
  // at 80 and 120 wide, Label1 lands at 212, cobMid at 212 + 72 + 4 = 288, and the panel becomes
  // 288 + 220 + 8 = 516 wide.
  cobMid->SetBounds(Label1->Left() + Label1->Width() + 4, cobBType->Top(), 220, cobMid->Height());
  pnlType->SetWidth(cobMid->Left() + cobMid->Width() + 8);
  Label1->SetVisible(true);
  cobMid->SetVisible(true);
  cbNum->SetVisible(true);
}

void TbfrmTalvenor::cobBTypeChange(TObject*)
{
  Recording([this] {
    FState.FBType = std::to_string(cobBType->ItemIndex());
    // Items, text and codes are emptied together, and before anything can raise, so a failure
    // further down cannot leave codes that belong to the previous budget type.
    cobMid->Items()->Clear();
    cobMid->SetText("");
    FFundCodes.clear();
    // The fault found when the window was shown holds for its whole life. Raising it again keeps
    // the recorded status a Department fault; a normal return would reset the status to no fault.
    if (!FDeptFault.empty()) throw TExceptTalvenor(FDeptFault, TReportFault::Department);
    const std::string listFailure = FillList(TListFilterKind::BTypeChange);
    if (cobMid->Text().empty()) SetCommandsEnabled(false);
    else SetCommandsFor("");
    FillReport();
    if (!listFailure.empty()) throw StatementFailed(listFailure);
    if (cobMid->Text().empty()) ExplainEmptyList(TListFilterKind::BTypeChange);
  });
}

std::string TbfrmTalvenor::FillList(TListFilterKind kind)
{
  if (!HasSignedInDepartment()) return std::string();
  // The first call throws away a failure left by an earlier statement, so the one returned below
  // belongs to this list.
  TakeDefQueryFailure();
  FillFundNatureList(cobMid, FState, kind, &FFundCodes);
  return TakeDefQueryFailure();
}

void TbfrmTalvenor::ExplainEmptyList(TListFilterKind kind)
{
  // Without a department the host has already said why.
  if (!HasSignedInDepartment()) return;
  std::string kinds;
  LookupValue("pubmoneykind", "count(*)", "leafflag='0'", kinds);
  std::string reason;
  // Only the exact text "0" blames the fund nature table; any other content of kinds leads to the
  // message about missing lines.
  const TReportFault fault = kinds == "0" ? TReportFault::NoFundNatures : TReportFault::NoLines;
  if (kinds == "0") {
    reason = "资金性质表pubmoneykind中没有一级资金性质（leafflag为0），没有可以生成的明细表，不能预览、打印或导出！";
  } else {
    reason = "部门“" + ValueText(DepartmentField(dfName)) + "”（单位编码前缀“" + FState.FDeptCode + "”）" +
             std::to_string(BudgetYear()) + "年没有" + cobBType->Text() +
             (kind == TListFilterKind::BTypeChange ? "（状态为1）" : "") + "的预算调整数据，不能预览、打印或导出！";
  }
  // Set before the throw, so the reason stays on the window after the exception has been dealt
  // with.
  SetCommandsFor(reason);
  throw TExceptTalvenor(reason, fault);
}

void TbfrmTalvenor::cobMidChange(TObject*)
{
  Recording([this] { FillReport(); });
}

void TbfrmTalvenor::trvListChange(TObject*, TTreeNode*) {}

void TbfrmTalvenor::SetCommandsEnabled(bool enabled)
{
  for (TToolButton* b : {tbtnExcel, tbnPrintView, tbnPrint}) b->SetEnabled(enabled);
  for (TMenuItem* m : {EXCEL1, N4, N5}) m->SetEnabled(enabled);
}

void TbfrmTalvenor::SetCommandsFor(const std::string& disabledReason)
{
  // An empty reason enables the commands, and the same empty text then wipes the old hints and the
  // message strip, so one call undoes an earlier refusal.
  SetCommandsEnabled(disabledReason.empty());
  // The greyed buttons say why, and so does the window's message strip.
  for (TToolButton* b : {tbtnExcel, tbnPrintView, tbnPrint}) b->SetHint(disabledReason);
  pnlBottonMessage->SetCaption(disabledReason);
}

// ---- filling ----------------------------------------------------------------

TLayoutProgress TbfrmTalvenor::Progress()
{
  // The three callbacks capture this form, so they must not outlive it. Start sets the bar's
  // maximum to the row count and Step adds one, so 40 rows need 40 steps to fill it. The hourglass
  // and the panel stay until End runs.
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
  // A return here leaves the grid as it was and raises nothing; the callers report these two cases
  // in their own way.
  if (!HasSignedInDepartment() || !FDeptFault.empty()) return;
  TakeDefQueryFailure();  // not this fill's
  // One code serves the titles, the choice of table and the statement.
  const std::string mid = EntryCode();
  // A fund nature whose code could not be read would get the summary table.
  RaiseQueryFailure();
  BuildTitlesForCode(FState, mid, cobBType->Text());
  if (mid.empty()) LayoutSummary(cll, asNumbers, FState, Progress());
  else LayoutDetail(cll, mid, asNumbers, FState, Progress());
  // The layout's statements leave their failure in the same store, so the table counts as good
  // only after this second look.
  RaiseQueryFailure();
}

bool TbfrmTalvenor::FillReport()
{
  try {
    Fill(cllBudget, false);
  } catch (const std::exception& e) {
    // The text outlives the exception: preview, print and export refuse with it until a later fill
    // gets through. Without it they could put out a half-built table.
    FFailedTable = e.what();
    throw;
  }
  FFailedTable.clear();
  return true;
}

void TbfrmTalvenor::RefuseFailedTable() const
{
  if (!FFailedTable.empty()) throw TExceptTalvenor(kTableFailed + FFailedTable, TReportFault::Table);
}

bool TbfrmTalvenor::FillExportReport()
{
  // The export gets its own grid, so the table on screen stays untouched, and a failure here does
  // not mark the shown table as failed.
  Fill(cllExpExcel, true);
  return true;
}

// ---- preview, print, export, exit ------------------------------------------

void TbfrmTalvenor::btnPrintViewClick(TObject*)
{
  RefuseFailedTable();
  Paginate(cllBudget);
  cllBudget->ShowPreview(0, 0);
}

void TbfrmTalvenor::PrintShown()
{
  Paginate(cllBudget);
  TReportFile event;
  // The application's printer says where the job goes (the host's, once the
  // plug-in has adopted it).
  if (Application) event.path = Application->Printer().JobFile();
  // A failed print leaves the method here, before the push_back below, so FWritten gains an entry
  // only for a job whose print call returned. The flush policy applies just inside this step.
  Output(TReportFault::Print, [this] {
    const grid::TFlushPolicyScope flush(FlushPolicy());
    cllBudget->PrintReport(0, 0);
  });
  event.entryCode = EntryCode();
  event.table = event.entryCode.empty() ? TReportTable::Summary : TReportTable::FundNature;
  event.format = TReportFormat::Pdf;
  const TTableFigures figures = TableFigures(cllBudget->Report().Workbook().Sheet(0));
  event.rows = figures.rows;
  event.total = figures.total;
  FWritten.push_back(event);
}

void TbfrmTalvenor::tbnPrintClick(TObject*)
{
  RefuseFailedTable();
  if (!cbNum->Checked()) {
    PrintShown();
    return;
  }
  // The continuous print goes through the visible grid, so every entry is selected and filled
  // before it is printed. A failure ends the run at that entry, and after a full run the last
  // entry stays shown.
  for (int i = 0; i < cobMid->Items()->Count(); ++i) {
    cobMid->SetItemIndex(i);
    FillReport();
    PrintShown();
  }
}

std::string TbfrmTalvenor::EntryCode() const
{
  const int i = cobMid->ItemIndex();
  // The stored code is used only while the box still shows the text of the selected item. With
  // codes "" and "01", item 1 gives "01"; once another text is typed over it, the name is looked
  // up instead. Going by position also keeps two entries of the same name apart.
  if (i >= 0 && i < static_cast<int>(FFundCodes.size()) && i < cobMid->Items()->Count() &&
      (*cobMid->Items())[i] == cobMid->Text())
    return FFundCodes[i];
  return FundNatureCode(cobMid->Text());
}

std::string TbfrmTalvenor::EntryPart() const
{
  // The name says which table the file holds: the summary's part even
  // when a fund nature is called "<全部>" or a typed name finds none.
  return EntryCode().empty() ? std::string(kSummaryName) : cobMid->Text();
}

std::vector<std::string> TbfrmTalvenor::ContinuousFileNames() const
{
  // Names are made in three passes: plain names, then codes added where names coincide, then a
  // check of length and uniqueness. FFundCodes is read by item position, so there must be a code,
  // possibly empty, for every item of the list.
  TStrings* items = cobMid->Items();
  const int n = items->Count();
  auto name = [&](int i, const std::string& tag) {
    // Blanks that CHAR columns pad names with stay out of the file name.
    const std::string part = FFundCodes[i].empty() ? std::string(kSummaryName) : Trim((*items)[i]);
    return SafeFileName(ExportFileName("", BudgetYear(), cobBType->Text(), part + tag));
  };
  // Names that differ only in letter case are one file on many file systems.
  auto key = [](const std::string& s) { return LowerCase(s); };
  std::vector<std::string> names(n);
  std::map<std::string, std::vector<int>> byName;
  for (int i = 0; i < n; ++i) byName[key(names[i] = name(i, ""))].push_back(i);
  // Entries whose names coincide carry their code, so no file of the run
  // replaces another.
  for (const auto& [k, group] : byName) {
    if (group.size() < 2) continue;
    // Two entries that would both be called X, with the codes 01 and 02, become X[01] and X[02].
    // An entry without a code is the summary and keeps its plain name.
    for (int i : group)
      if (!FFundCodes[i].empty()) names[i] = name(i, "[" + FFundCodes[i] + "]");
  }
  std::map<std::string, int> seen;
  for (int i = 0; i < n; ++i) {
    // Refused before any file is written, not after half of the run.
    if (names[i].size() > NAME_MAX)
      throw TExceptTalvenor("资金性质“" + (*items)[i] + "”的导出文件名长" + std::to_string(names[i].size()) +
                                "字节，超过文件系统允许的" + std::to_string(NAME_MAX) + "字节，不能连续导出！",
                            TReportFault::FileName);
    // Adding codes does not settle every clash: two entries may share name and code, or a plain
    // name may already end like a tagged one. emplace keeps the first index, which lets the
    // message name both entries.
    auto [it, fresh] = seen.emplace(key(names[i]), i);
    if (!fresh)
      throw TExceptTalvenor("资金性质“" + (*items)[it->second] + "”和“" + (*items)[i] + "”的导出文件名相同（" +
                                names[i] + "），不能连续导出！",
                            TReportFault::FileName);
  }
  return names;
}

bool TbfrmTalvenor::ExportWorkbook()
{
  if (!cbNum->Checked()) {
    // Filled before the dialog opens, so a table that cannot be built is reported before the user
    // has chosen a name.
    FillExportReport();
    // The control writes the format that the chosen name's extension gives.
    sd->SetFilter(grid::SaveDialogFilter());
    sd->SetFileName(SafeFileName(
        ExportFileName(Trim(ValueText(DepartmentField(dfName))), BudgetYear(), cobBType->Text(), Trim(EntryPart()))));
    if (!sd->Execute()) return false;
    WriteWorkbook(cllExpExcel, sd->FileName());
    return true;
  }
  std::string folder;
  if (!SelectDirectory(kFolderTitle, "", folder)) return false;
  // ExportEntries joins folder and file name by plain concatenation, so the separator must be
  // there: "/tmp/out" becomes "/tmp/out/".
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return ExportEntries(folder);
}

void TbfrmTalvenor::WriteWorkbook(TCell5* cll, const std::string& path)
{
  Output(TReportFault::Write, [&] {
    const grid::TFlushPolicyScope flush(FlushPolicy());
    cll->ExportToExcel(path);
  });
  TReportFile event;
  event.path = path;
  // The code comes from the list, not from the grid, so the caller must leave cobMid on the entry
  // whose table CLL holds. Otherwise the record would describe another table.
  event.entryCode = EntryCode();
  event.table = event.entryCode.empty() ? TReportTable::Summary : TReportTable::FundNature;
  event.format = grid::WorkbookFormatOf(path).format;
  const TTableFigures figures = TableFigures(cll->Report().Workbook().Sheet(0));
  event.rows = figures.rows;
  event.total = figures.total;
  FWritten.push_back(event);
}

bool TbfrmTalvenor::ExportEntries(const std::string& folder)
{
  // Worked out for the whole list before the first write. The loop below uses one index for names
  // and items alike, so the list must not change during the run.
  const std::vector<std::string> names = ContinuousFileNames();
  // The list returns to the entry whose table the grid shows, so what the
  // window shows is what a later single export or print makes.
  struct TEntryRestore {
    TComboBox* box;
    int index;
    std::string text;
    ~TEntryRestore()
    {
      // As a destructor this also runs when an entry fails halfway. An index of -1 means no item
      // holds the text, so what was typed is put back separately, after the index.
      box->SetItemIndex(index);
      if (index < 0) box->SetText(text);
    }
  } restore{cobMid, cobMid->ItemIndex(), cobMid->Text()};
  bool any = false;
  for (int i = 0; i < cobMid->Items()->Count(); ++i) {
    cobMid->SetItemIndex(i);
    FillExportReport();
    WriteWorkbook(cllExpExcel, folder + names[i]);
    any = true;
  }
  // An empty list gives false, and RunExport then shows no success message.
  return any;
}

void TbfrmTalvenor::EXCEL1Click(TObject*) { RunExport(); }

bool TbfrmTalvenor::RunExport()
{
  RefuseFailedTable();
  cllBudget->SetWorkbookReadonly(false);
  // The guard makes the grid read-only again on every way out: a cancelled dialog, an exception or
  // a finished export.
  struct TReadonlyAgain {
    TCell5* cll;
    ~TReadonlyAgain() { cll->SetWorkbookReadonly(true); }
  } again{cllBudget};
  if (!ExportWorkbook()) return false;
  Application->MessageBox(kExportDone, kHintCaption, MB_OK | MB_ICONINFORMATION);
  return true;
}

void TbfrmTalvenor::tbnExitClick(TObject*) { Close(); }

// ---- the contract of batch mode and the office --------------------------------

bool TbfrmTalvenor::GetInterface(const TGUID& iid, void** obj)
{
  // The cast in the branch below matters because the form has several bases: it yields the address
  // of the IReportWindow part, which a plain conversion of this to void* need not be.
  if (iid != IID_IReportWindow) return inherited::GetInterface(iid, obj);
  *obj = static_cast<IReportWindow*>(this);
  return true;
}

template <class F>
void TbfrmTalvenor::Recording(F&& handler)
{
  try {
    handler();
  } catch (...) {
    // The outcome is kept for later questions and the exception still travels on, so the usual
    // error display is not bypassed. A handler that returns normally replaces an older fault with
    // a clean status.
    FStatus = OutcomeOf(std::current_exception());
    throw;
  }
  FStatus = TReportOutcome();
}

template <class F>
TReportOutcome TbfrmTalvenor::Outcome(F&& command)
{
  // Clicks in the window add to this list too, so it is emptied first and the result holds only
  // what this command wrote.
  FWritten.clear();
  TReportOutcome o;
  try {
    command(o);
  } catch (...) {
    // This replaces the whole outcome, which is why the files are attached after the catch and not
    // inside the command.
    o = OutcomeOf(std::current_exception());
  }
  // What was written before a fault is there all the same.
  o.files = std::exchange(FWritten, {});
  return o;
}

bool TbfrmTalvenor::Disabled(TToolButton* button, TReportOutcome& o) const
{
  if (button->Enabled()) return false;
  o.fault = TReportFault::Disabled;
  // The hint is the reason that SetCommandsFor put on the button, so the caller reads the same
  // words as the user.
  o.message = button->Hint();
  return true;
}

namespace {

// True, and the fault in O, when BOX has no item INDEX.
bool NoSuchItem(TComboBox* box, int index, const char* what, TReportOutcome& o)
{
  if (index >= 0 && index < box->Items()->Count()) return false;
  o.fault = TReportFault::NoSuchEntry;
  o.message = std::string("no ") + what + " at position " + std::to_string(index);
  return true;
}

}  // namespace

std::vector<std::string> TbfrmTalvenor::BudgetTypes() const
{
  std::vector<std::string> v;
  for (int i = 0; i < cobBType->Items()->Count(); ++i) v.push_back((*cobBType->Items())[i]);
  return v;
}

int TbfrmTalvenor::BudgetType() const { return cobBType->ItemIndex(); }

TReportOutcome TbfrmTalvenor::SelectBudgetType(int index)
{
  return Outcome([&](TReportOutcome& o) {
    if (NoSuchItem(cobBType, index, "budget type", o)) return;
    cobBType->UserSelect(index);
  });
}

TReportOutcome TbfrmTalvenor::Entries(std::vector<TReportEntry>& entries) const
{
  entries.clear();
  TReportOutcome o;
  // The shorter length wins, so neither the items nor the codes are read past their end in the
  // loop below.
  const int n = std::min<int>(cobMid->Items()->Count(), static_cast<int>(FFundCodes.size()));
  std::vector<std::string> names;
  try {
    // A refused set of names does not hide the entries: they are still listed, with an empty file
    // name, and the fault is returned beside them.
    if (n > 0) names = ContinuousFileNames();
  } catch (...) {
    o = OutcomeOf(std::current_exception());
  }
  for (int i = 0; i < n; ++i)
    entries.push_back({FFundCodes[i], (*cobMid->Items())[i], i < static_cast<int>(names.size()) ? names[i] : ""});
  return o;
}

int TbfrmTalvenor::Entry() const { return cobMid->ItemIndex(); }

TReportOutcome TbfrmTalvenor::SelectEntry(int index)
{
  return Outcome([&](TReportOutcome& o) {
    if (NoSuchItem(cobMid, index, "entry", o)) return;
    cobMid->UserSelect(index);
  });
}

void TbfrmTalvenor::SetContinuous(bool on) { cbNum->SetChecked(on); }

grid::TFlushPolicy TbfrmTalvenor::FlushPolicy() const
{
  return FFlush == TReportFlush::WithFolder ? grid::TFlushPolicy::WithFolder : grid::TFlushPolicy::EachFile;
}

TReportOutcome TbfrmTalvenor::ExportCommand()
{
  return Outcome([&](TReportOutcome& o) {
    // A disabled button has already put its fault in the outcome, and the short circuit keeps
    // Cancelled from overwriting it. RunExport gives false for a closed dialog and for a
    // continuous export with no entries.
    if (!Disabled(tbtnExcel, o) && !RunExport()) o.fault = TReportFault::Cancelled;
  });
}

TReportOutcome TbfrmTalvenor::PrintCommand()
{
  return Outcome([&](TReportOutcome& o) {
    // Goes through the click handler, so the cbNum check box decides here too whether one table or
    // the whole list is printed.
    if (!Disabled(tbnPrint, o)) tbnPrintClick(this);
  });
}

TReportOutcome TbfrmTalvenor::PreviewCommand()
{
  return Outcome([&](TReportOutcome& o) {
    if (!Disabled(tbnPrintView, o)) btnPrintViewClick(this);
  });
}

TReportOutcome TbfrmTalvenor::ExportEntry(int index, const std::string& path)
{
  return Outcome([&](TReportOutcome& o) {
    // The refusals come before the selection is touched, so a refused call leaves the list as it
    // was. PATH is used as given: no dialog opens and no characters are replaced.
    if (Disabled(tbtnExcel, o)) return;
    if (NoSuchItem(cobMid, index, "entry", o)) return;
    RefuseFailedTable();
    // The shown entry stays, as after a continuous export.
    struct TEntryRestore {
      TComboBox* box;
      int index;
      ~TEntryRestore() { box->SetItemIndex(index); }
    } restore{cobMid, cobMid->ItemIndex()};
    cobMid->SetItemIndex(index);
    FillExportReport();
    WriteWorkbook(cllExpExcel, path);
  });
}

TReportOutcome TbfrmTalvenor::ExportAll(const std::string& folder)
{
  return Outcome([&](TReportOutcome& o) {
    if (Disabled(tbtnExcel, o)) return;
    RefuseFailedTable();
    // "out" becomes "out/", while an empty folder stays empty, so the bare names are then relative
    // paths. Calling ExportEntries directly skips the folder dialog and the closing message box of
    // RunExport.
    ExportEntries(folder.empty() || folder.back() == '/' ? folder : folder + "/");
  });
}

TReportOutcome TbfrmTalvenor::PrintEntry(int index)
{
  return Outcome([&](TReportOutcome& o) {
    if (Disabled(tbnPrint, o)) return;
    if (NoSuchItem(cobMid, index, "entry", o)) return;
    // As the continuous print takes each entry in turn.
    cobMid->SetItemIndex(index);
    // An earlier failed table needs no refusal here, since this fill either replaces it or raises.
    // The printed table is also the shown one, so the list stays on this entry and still matches
    // the grid.
    FillReport();
    PrintShown();
  });
}

// The class is registered by this explicit call and not by a static initialiser, so the module's
// start-up has to make it.
void bwnTalvenorInitialization() { RegClass(ClassOf<TbfrmTalvenor>()); }
