// TfrmBase: the base of every window the module shows. It carries the
// show-mode flag that the plug-in entry reads and centres itself when shown.
#pragma once

#include <cstdint>

#include "platform/forms/Forms.h"

class TfrmBase : public TForm {
  T_CLASS(TfrmBase, TForm)
public:
  explicit TfrmBase(TComponent* owner) : TForm(owner) {}
  ~TfrmBase() override;

  // A one-byte cell owned by the form, from its creation handler to its
  // destruction handler; non-zero asks for modal showing.
  uint8_t* ShowModalFlag = nullptr;

  void FormCreate(TObject* sender);
  void FormDestroy(TObject* sender);
  void FormShow(TObject* sender);
};

// Centres FORM on the module's current screen.
void CenterOnScreen(TCustomForm* form);
