/*
 * Implements the model side of labels, combo boxes, check boxes and buttons. A setter stores its
 * value and, where the screen depends on it, calls Changed so that the realisation can follow.
 * User input enters combo and check boxes through their User methods, which update the same fields
 * and lead to the events. Setting a combo box in code raises no OnChange, whereas setting a check
 * box in code does raise OnClick.
 */
#include "platform/forms/StdCtrls.h"

#include "platform/classes/ClassInfo.h"
#include "platform/forms/Forms.h"

namespace {

constexpr TPropInfo kLabelProps[] = {
    T_PROP("Transparent", &TLabel::SetTransparent),
    T_PROP("WordWrap", &TLabel::SetWordWrap),
    T_PROP("FocusControl", &TLabel::SetFocusControl),
};

constexpr TPropInfo kComboProps[] = {
    T_OBJPROP("Items", &TComboBox::Items),           T_PROP("Style", &TComboBox::SetStyle),
    T_PROP("ItemIndex", &TComboBox::SetItemIndex),   T_PROP("Text", &TComboBox::SetText),
    T_PROP("ItemHeight", &TComboBox::SetItemHeight), T_PROP("DropDownCount", &TComboBox::SetDropDownCount),
    T_EVENT("OnChange", &TComboBox::OnChange),
};

constexpr TPropInfo kCheckBoxProps[] = {
    T_PROP("Checked", &TCheckBox::SetChecked),
};

constexpr TPropInfo kButtonProps[] = {
    T_PROP("ModalResult", &TButton::SetModalResult),
};

}  // namespace

constinit const TClassInfo TLabel::ClassInfo_ = ComponentClass<TLabel>("TLabel", kLabelProps);
constinit const TClassInfo TComboBox::ClassInfo_ = ComponentClass<TComboBox>("TComboBox", kComboProps);
constinit const TClassInfo TCheckBox::ClassInfo_ = ComponentClass<TCheckBox>("TCheckBox", kCheckBoxProps);
constinit const TClassInfo TButton::ClassInfo_ = ComponentClass<TButton>("TButton", kButtonProps);

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 65, 17); }

void TLabel::SetFocusControl(TWinControl* v)
{
  // Registering with the target lets Notification clear the pointer when the target goes away. The
  // old target is released first, and null just leaves the label without one.
  if (v == FFocusControl) return;
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = v;
  if (v) v->FreeNotification(this);
  Changed(TChange::Style);
}

void TLabel::Notification(TComponent* component, TOperation operation)
{
  // The field is cleared directly: SetFocusControl would call back into the control that is being
  // removed.
  if (operation == opRemove && component == FFocusControl) FFocusControl = nullptr;
  TGraphicControl::Notification(component, operation);
}

// ---- TComboBox -------------------------------------------------------------------

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner)
{
  SetBounds(0, 0, 145, 20);
  SetColor(clWindow);
  SetParentColor(false);
  // A list that shrinks below the selection drops it: with index 2 of three entries, deleting one
  // leaves Count at 2 and the index becomes -1.
  FItems.OnChange = [this](TObject*) {
    if (FItemIndex >= FItems.Count()) FItemIndex = -1;
    Changed(TChange::Items);
  };
}

// FItems outlives this body, so its handler is detached before the list's own destruction could
// report a change to a half-destroyed box.
TComboBox::~TComboBox() { FItems.OnChange = nullptr; }

void TComboBox::SetItemIndex(int32_t v)
{
  // An index out of range means no selection and also empties the text: with three entries, 3
  // becomes -1.
  if (v < -1 || v >= FItems.Count()) v = -1;
  FItemIndex = v;
  FText = v >= 0 ? FItems[v] : std::string();
  Changed(TChange::ItemIndex);
}

std::string TComboBox::Text() const
{
  if (FStyle == csDropDownList)
    return FItemIndex >= 0 && FItemIndex < FItems.Count() ? FItems[FItemIndex] : std::string();
  return FText;
}

void TComboBox::SetText(const std::string& v)
{
  // Text that is not in the list clears the selection of a pick-only box; the other styles keep it
  // as typed text.
  int i = FItems.IndexOf(v);
  if (FStyle == csDropDownList) {
    FItemIndex = i;
  } else {
    FText = v;
    FItemIndex = i;
  }
  Changed(TChange::Text);
}

void TComboBox::UserSelect(int index)
{
  SetItemIndex(index);
  if (OnChange) OnChange(this);
}

void TComboBox::UserEdit(const std::string& text)
{
  // Unlike SetText, this does not call Changed, and it raises OnChange.
  if (FStyle == csDropDownList) return;
  FText = text;
  FItemIndex = FItems.IndexOf(text);
  if (OnChange) OnChange(this);
}

// ---- TCheckBox ----------------------------------------------------------------

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 97, 17); }

void TCheckBox::SetChecked(bool v)
{
  TCheckBoxState s = v ? cbChecked : cbUnchecked;
  // Setting the present state again raises nothing, and loading a form does not run OnClick.
  if (s == FState) return;
  FState = s;
  Changed(TChange::Checked);
  if (!IsLoading() && OnClick) OnClick(this);
}

void TCheckBox::UserToggle()
{
  if (!Enabled()) return;
  SetChecked(!Checked());
}

// ---- TButton ---------------------------------------------------------------------

TButton::TButton(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 75, 25); }

void TButton::Click()
{
  // The nearest enclosing form gets the result before the inherited Click runs, so code run from
  // there already finds it set. Zero leaves the form alone.
  if (FModalResult != 0) {
    for (TControl* c = Parent(); c; c = c->Parent())
      if (c->InheritsFrom(ClassOf<TCustomForm>())) {
        static_cast<TCustomForm*>(c)->SetModalResult(FModalResult);
        break;
      }
  }
  TWinControl::Click();
}
