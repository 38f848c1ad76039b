// The host's frame: the application's main form, an MDI frame with its menu
// bar (merged with the active child's menus by group index), a tool bar and
// a status bar with the budget year, the user, the department and the latest
// message (where the last print went).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/forms/ComCtrls.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ImgList.h"
#include "platform/forms/Menus.h"

struct THostFrameInfo {
  std::string title;  // the frame's caption
  int budgetYear = 0;
  std::string userName;
  std::string department;  // as shown: code, name, or both
};

class THostFrame : public TForm {
  T_CLASS(THostFrame, TForm)
public:
  explicit THostFrame(TComponent* owner) : TForm(owner) {}
  ~THostFrame() override;

  TMainMenu* mnuHostMain = nullptr;
  TMenuItem* mitemSystem = nullptr;
  TMenuItem* mitemExit = nullptr;
  TMenuItem* mitemReport = nullptr;
  TMenuItem* mitemOpenReport = nullptr;
  TMenuItem* mitemWindow = nullptr;
  TMenuItem* mitemCascade = nullptr;
  TMenuItem* mitemTile = nullptr;
  TMenuItem* mitemCloseChild = nullptr;
  TMenuItem* mitemWindowLine = nullptr;
  TMenuItem* mitemHelp = nullptr;
  TMenuItem* mitemAbout = nullptr;
  TImageList* imgHost = nullptr;
  TToolBar* tblHost = nullptr;
  TToolButton* tbtnReport = nullptr;
  TPanel* pnlStatus = nullptr;
  TPanel* pnlYear = nullptr;
  TPanel* pnlUser = nullptr;
  TPanel* pnlDepartment = nullptr;
  TPanel* pnlMessage = nullptr;

  // Opens the report window (menu command and tool button).
  std::function<void()> OpenReport;

  void FormCreate(TObject* sender);
  void mitemOpenReportClick(TObject* sender);
  void mitemExitClick(TObject* sender);
  void mitemCascadeClick(TObject* sender);
  void mitemTileClick(TObject* sender);
  void mitemCloseChildClick(TObject* sender);
  void mitemAboutClick(TObject* sender);

  void SetInfo(const THostFrameInfo& info);
  // Says in the status bar where a print went: into the PDF file FILE, or to
  // the print queue QUEUE as its job JOB (0: the queue told no number).
  void ShowPrinted(const std::string& file, const std::string& queue, int job);
  // Says in the status bar which file an export wrote.
  void ShowExported(const std::string& file);
  // The window list under 窗口(&W): one item per child, the active one checked.
  void UpdateWindowList();

private:
  std::vector<TMenuItem*> FWindowItems;
  bool FListPending = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// Creates the frame (owned by Application, made its main form) but does not
// show it: call Show() before any plug-in window opens, because MDI children
// live in the frame's area on screen. OPENREPORT runs for the report command.
THostFrame* CreateHostFrame(const THostFrameInfo& info, std::function<void()> openReport);
