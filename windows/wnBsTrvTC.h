// TfrmBsTrvTC: a tree on the left and, on the right, an upper and a lower
// area, each with a message strip. No code of its own.
#pragma once

#include "platform/forms/ComCtrls.h"
#include "platform/forms/ExtCtrls.h"
#include "windows/wnBsCld.h"

class TfrmBsTrvTC : public TfrmBsCld {
  T_CLASS(TfrmBsTrvTC, TfrmBsCld)
public:
  explicit TfrmBsTrvTC(TComponent* owner) : TfrmBsCld(owner) {}

  TPanel* pnlBottom = nullptr;
  TSplitter* Splitter1 = nullptr;
  TPanel* pnlLeft = nullptr;
  TTreeView* trvList = nullptr;
  TPanel* pnlNo = nullptr;
  TSplitter* Splitter2 = nullptr;
  TPanel* pnlBTop = nullptr;
  TPanel* pnlRightTop = nullptr;
  TPanel* pnlTopMessage = nullptr;
  TPanel* pnlBBotton = nullptr;
  TPanel* pnlRightBottom = nullptr;
  TPanel* pnlBottonMessage = nullptr;
};
