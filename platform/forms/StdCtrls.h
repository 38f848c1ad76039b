// Labels, combo boxes, check boxes and buttons.
#pragma once

#include "platform/classes/Strings.h"
#include "platform/forms/Controls.h"

class TLabel : public TGraphicControl {
  T_CLASS(TLabel, TGraphicControl)
public:
  explicit TLabel(TComponent* owner);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v) { FTransparent = v; }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool v)
  {
    FWordWrap = v;
    Changed(TChange::Style);
  }
  // The control that the caption's accelerator ("&T") gives the focus to.
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* v);
  void Notification(TComponent* component, TOperation operation) override;

private:
  bool FTransparent = false;
  bool FWordWrap = false;
  TWinControl* FFocusControl = nullptr;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
template <>
struct TEnumInfo<TComboBoxStyle> {
  static constexpr TEnumName<TComboBoxStyle> Names[] = {{"csDropDown", csDropDown},
                                                        {"csSimple", csSimple},
                                                        {"csDropDownList", csDropDownList},
                                                        {"csOwnerDrawFixed", csOwnerDrawFixed},
                                                        {"csOwnerDrawVariable", csOwnerDrawVariable}};
  static constexpr bool AcceptsInteger = false;
};

// csDropDownList is pick-only; csDropDown also takes typed text.
class TComboBox : public TWinControl {
  T_CLASS(TComboBox, TWinControl)
public:
  explicit TComboBox(TComponent* owner);
  ~TComboBox() override;

  TStrings* Items() { return &FItems; }
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle v)
  {
    FStyle = v;
    Changed(TChange::Style);
  }
  int ItemIndex() const { return FItemIndex; }
  // Setting the index in code raises no change event.
  void SetItemIndex(int32_t v);
  // The current entry's text (or the typed text of an editable box).
  std::string Text() const;
  void SetText(const std::string& v);
  void SetItemHeight(int32_t v) { FItemHeight = v; }
  void SetDropDownCount(int32_t v) { FDropDownCount = v; }
  int DropDownCount() const { return FDropDownCount; }

  // The user picked entry INDEX (or typed TEXT): the model follows and
  // raises OnChange, as a pick on screen does.
  void UserSelect(int index);
  void UserEdit(const std::string& text);

  TNotifyEvent OnChange;

private:
  TStringList FItems;
  TComboBoxStyle FStyle = csDropDown;
  int FItemIndex = -1;
  std::string FText;
  int FItemHeight = 12;
  int FDropDownCount = 8;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCheckBox : public TWinControl {
  T_CLASS(TCheckBox, TWinControl)
public:
  explicit TCheckBox(TComponent* owner);
  bool Checked() const { return FState == cbChecked; }
  void SetChecked(bool v);
  TCheckBoxState State() const { return FState; }
  // The user clicked the box: it toggles and OnClick runs.
  void UserToggle();

private:
  TCheckBoxState FState = cbUnchecked;
};

class TButton : public TWinControl {
  T_CLASS(TButton, TWinControl)
public:
  explicit TButton(TComponent* owner);
  int32_t ModalResult() const { return FModalResult; }
  void SetModalResult(int32_t v) { FModalResult = v; }
  void Click() override;

private:
  int32_t FModalResult = 0;
};
