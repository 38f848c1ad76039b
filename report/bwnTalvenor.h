// TbfrmTalvenor: the payment-scope report window.
#pragma once

#include "windows/wnBsTrvTC.h"

class TbfrmTalvenor : public TfrmBsTrvTC {
  T_CLASS(TbfrmTalvenor, TfrmBsTrvTC)
public:
  explicit TbfrmTalvenor(TComponent* owner) : TfrmBsTrvTC(owner) {}

  // Replaces the base show handler: the window opens at its stored place.
  void FormShow(TObject* sender);
};

void bwnTalvenorInitialization();
