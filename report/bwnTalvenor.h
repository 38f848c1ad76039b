// TbfrmTalvenor: the payment-scope report window. It shows the summary
// table (or one fund nature's detail table) for the signed-in department,
// one budget year and one budget type, and previews, prints and exports it.
#pragma once

#include <string>
#include <vector>

#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/ImgList.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/grid/SafeFile.h"
#include "components/untCheckTree.h"
#include "components/untDynamicTree.h"
#include "plugin/untIReportWindow.h"
#include "report/untReportSql.h"
#include "windows/wnBsTrvTC.h"

class TCell5;
struct TLayoutProgress;

// A table that could not be made: a statement failed, or the shown table is
// not a good one for preview, print or export. Its kind is the window
// contract's TReportFault, which callers test instead of the text.
class TExceptTalvenor : public Exception {
public:
  TExceptTalvenor(std::string message, TReportFault fault) : Exception(std::move(message)), FFault(fault) {}
  TReportFault Fault() const { return FFault; }

private:
  TReportFault FFault;
};

class TbfrmTalvenor : public TfrmBsTrvTC, public IReportWindow {
  T_CLASS(TbfrmTalvenor, TfrmBsTrvTC)
public:
  explicit TbfrmTalvenor(TComponent* owner);
  bool GetInterface(const TGUID& iid, void** obj) override;

  // IReportWindow
  std::vector<std::string> BudgetTypes() const override;
  int BudgetType() const override;
  TReportOutcome SelectBudgetType(int index) override;
  TReportOutcome Entries(std::vector<TReportEntry>& entries) const override;
  int Entry() const override;
  TReportOutcome SelectEntry(int index) override;
  void SetContinuous(bool on) override;
  void SetFlush(TReportFlush flush) override { FFlush = flush; }
  TReportOutcome Status() const override { return FStatus; }
  TReportOutcome ExportCommand() override;
  TReportOutcome PrintCommand() override;
  TReportOutcome PreviewCommand() override;
  TReportOutcome ExportEntry(int index, const std::string& path) override;
  TReportOutcome ExportAll(const std::string& folder) override;
  TReportOutcome PrintEntry(int index) override;

  TToolButton* tbnExit = nullptr;
  TToolButton* tbnPrint = nullptr;
  TToolButton* tbnPrintView = nullptr;
  TToolButton* ToolButton4 = nullptr;
  TToolButton* tbtnExcel = nullptr;
  TDynamicTree* dtrvEid = nullptr;
  TImageList* ImageList1 = nullptr;
  TImageList* imgList = nullptr;
  TCheckTree* ctrvList = nullptr;
  TMenuItem* N4 = nullptr;
  TMenuItem* N5 = nullptr;
  TMenuItem* N6 = nullptr;
  TMenuItem* N7 = nullptr;
  TMenuItem* N8 = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* EXCEL1 = nullptr;
  TCell5* cllBudget = nullptr;
  TPanel* Panel1 = nullptr;
  TPanel* Panel2 = nullptr;
  TCell5* cllExpExcel = nullptr;
  TToolButton* ToolButton1 = nullptr;
  TPanel* pnlType = nullptr;
  TCheckBox* cbNum = nullptr;
  TSaveDialog* sd = nullptr;
  TPanel* pnprocess = nullptr;
  TLabel* Label6 = nullptr;
  TLabel* Label8 = nullptr;
  TProgressBar* ProgressBar1 = nullptr;
  TComboBox* cobBType = nullptr;
  TLabel* Label2 = nullptr;
  TComboBox* cobMid = nullptr;
  TLabel* Label1 = nullptr;

  // Replaces the base show handler: the window opens at its stored place.
  void FormShow(TObject* sender);
  void cobBTypeChange(TObject* sender);
  void cobMidChange(TObject* sender);
  void trvListChange(TObject* sender, TTreeNode* node);
  void btnPrintViewClick(TObject* sender);
  void tbnPrintClick(TObject* sender);
  void EXCEL1Click(TObject* sender);
  void tbnExitClick(TObject* sender);

  // The window's filter and title state (read by tests and the layouts).
  const TReportState& State() const { return FState; }

private:
  // Both raise TExceptTalvenor with the engine's message when a statement of
  // the fill failed; the layouts have then stopped where they were.
  bool FillReport();
  bool FillExportReport();
  bool ExportWorkbook();
  // The export command: false when nothing was written (a dialog cancelled).
  bool RunExport();
  // The summary or the current fund nature's detail table into CLL.
  void Fill(TCell5* cll, bool asNumbers);
  // The fund-nature list; the message of a statement that failed meanwhile.
  std::string FillList(TListFilterKind kind);
  // Why the list came out empty, shown in the window and raised.
  void ExplainEmptyList(TListFilterKind kind);
  // Where the site asks for it, the fund-nature list and the continuous-print
  // box that the stored form hides, so that a clerk reaches the detail tables.
  void ShowFundNatureChoice();
  // Commands enabled or not, with the reason shown while they are not.
  void SetCommandsFor(const std::string& disabledReason);
  // Preview, print and export show nothing of a table that failed.
  void RefuseFailedTable() const;
  void SetCommandsEnabled(bool enabled);
  TLayoutProgress Progress();
  // "汇总" for the summary entry, else the fund nature's name as stored.
  std::string EntryPart() const;
  // The fund-nature code of the current entry: taken from the list, so that
  // padded, repeated or odd names never change which table is made; a typed
  // text that is no entry is looked up by name. Empty: the summary.
  std::string EntryCode() const;
  // The continuous export's file name of every entry, distinct within the run.
  std::vector<std::string> ContinuousFileNames() const;
  // The continuous export into FOLDER (ending in '/').
  bool ExportEntries(const std::string& folder);
  // CLL into PATH, and its event.
  void WriteWorkbook(TCell5* cll, const std::string& path);
  // The shown table printed, and its event.
  void PrintShown();
  // Runs a selection's handler, keeping why it made no table for Status.
  template <class F>
  void Recording(F&& handler);
  // Runs a command of the contract: its events and its fault.
  template <class F>
  TReportOutcome Outcome(F&& command);
  // The reason the command BUTTON shows while it is disabled, as a fault.
  bool Disabled(TToolButton* button, TReportOutcome& outcome) const;
  grid::TFlushPolicy FlushPolicy() const;

  // Why the last show, pick of a budget type or of an entry made no table.
  TReportOutcome FStatus;
  // The files the running command wrote.
  std::vector<TReportFile> FWritten;
  // How they reach the disk (the safe file's policy while they are written).
  TReportFlush FFlush = TReportFlush::EachFile;

  TReportState FState;
  // The code of each entry of cobMid, in item order ("" for "<全部>").
  std::vector<std::string> FFundCodes;
  // Why this department's tables cannot be made at all; empty when they can.
  std::string FDeptFault;
  // Why the table in cllBudget is not a good one; empty when it is.
  std::string FFailedTable;
};

void bwnTalvenorInitialization();
