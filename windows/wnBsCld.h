// TfrmBsCld: the MDI child window of the host's frame. Shown modelessly,
// frees itself when closed, brings a cool bar with a tool bar and a child
// main menu that merges into the frame's menu.
#pragma once

#include "platform/forms/ComCtrls.h"
#include "platform/forms/Menus.h"
#include "plugin/wnBase.h"

class TfrmBsCld : public TfrmBase {
  T_CLASS(TfrmBsCld, TfrmBase)
public:
  explicit TfrmBsCld(TComponent* owner) : TfrmBase(owner) {}

  TMainMenu* mnuChildMain = nullptr;
  TMenuItem* mitemOption = nullptr;
  TMenuItem* mitemDataVind = nullptr;
  TCoolBar* ctblChild = nullptr;
  TToolBar* tblChildMain = nullptr;

  void FormCreate(TObject* sender);
  void FormClose(TObject* sender, TCloseAction& action);
};
