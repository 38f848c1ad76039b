#include "windows/wnBsCld.h"

#include "platform/classes/ClassInfo.h"
#include "platform/classes/FormResource.h"

extern const TFormResource FormResource_wnBsCld;

namespace {
constexpr TFieldInfo kFields[] = {
    T_FIELD(TfrmBsCld, mnuChildMain), T_FIELD(TfrmBsCld, mitemOption),  T_FIELD(TfrmBsCld, mitemDataVind),
    T_FIELD(TfrmBsCld, ctblChild),    T_FIELD(TfrmBsCld, tblChildMain),
};
constexpr TMethodInfo kMethods[] = {
    T_METHOD(TfrmBsCld, FormCreate),
    T_METHOD(TfrmBsCld, FormClose),
};
}  // namespace

constinit const TClassInfo TfrmBsCld::ClassInfo_ =
    ComponentClass<TfrmBsCld>("TfrmBsCld", {}, kFields, kMethods, &FormResource_wnBsCld);

void TfrmBsCld::FormCreate(TObject* sender)
{
  // The child window exists already: creation must not end by showing it;
  // the plug-in's show step does that.
  if (FormState().Contains(fsCreatedMDIChild)) FormStateRef().Exclude(fsVisible);
  TfrmBase::FormCreate(sender);
  *ShowModalFlag = 0;
}

void TfrmBsCld::FormClose(TObject*, TCloseAction& action) { action = caFree; }
