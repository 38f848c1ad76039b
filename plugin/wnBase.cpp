/*
 * Supplies the base form's event handlers, listed in kMethods under their names, and manages the
 * flag cell that starts at 1, asking for modal showing.
 */
#include "plugin/wnBase.h"

#include "platform/classes/ClassInfo.h"
#include "platform/classes/FormResource.h"

extern const TFormResource FormResource_wnBase;

namespace {
constexpr TMethodInfo kMethods[] = {
    T_METHOD(TfrmBase, FormCreate),
    T_METHOD(TfrmBase, FormDestroy),
    T_METHOD(TfrmBase, FormShow),
};
}  // namespace

constinit const TClassInfo TfrmBase::ClassInfo_ =
    ComponentClass<TfrmBase>("TfrmBase", {}, {}, kMethods, &FormResource_wnBase);

TfrmBase::~TfrmBase()
{
  // A descendant that never ran the base destruction handler must not leak the cell.
  delete ShowModalFlag;
}

void TfrmBase::FormCreate(TObject*)
{
  // A second run of this handler replaces the cell instead of leaking it; deleting null does
  // nothing.
  delete ShowModalFlag;
  ShowModalFlag = new uint8_t(1);
}

void TfrmBase::FormDestroy(TObject*)
{
  delete ShowModalFlag;
  ShowModalFlag = nullptr;
}

void TfrmBase::FormShow(TObject*) { CenterOnScreen(this); }

void CenterOnScreen(TCustomForm* form)
{
  // A form larger than the screen gets a negative position: height 800 on a screen of 600 gives
  // top -100.
  form->SetTop((Screen->Height() - form->Height()) / 2);
  form->SetLeft((Screen->Width() - form->Width()) / 2);
}
