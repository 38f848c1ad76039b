/*
 * Describes the form class to the platform through a table of its component fields and its form
 * resource. The method table is empty because the class adds no handlers to those of TfrmBsCld.
 */
#include "windows/wnBsTrvTC.h"

#include "platform/classes/ClassInfo.h"
#include "platform/classes/FormResource.h"

extern const TFormResource FormResource_wnBsTrvTC;

namespace {
constexpr TFieldInfo kFields[] = {
    T_FIELD(TfrmBsTrvTC, pnlBottom),  T_FIELD(TfrmBsTrvTC, Splitter1),      T_FIELD(TfrmBsTrvTC, pnlLeft),
    T_FIELD(TfrmBsTrvTC, trvList),    T_FIELD(TfrmBsTrvTC, pnlNo),          T_FIELD(TfrmBsTrvTC, Splitter2),
    T_FIELD(TfrmBsTrvTC, pnlBTop),    T_FIELD(TfrmBsTrvTC, pnlRightTop),    T_FIELD(TfrmBsTrvTC, pnlTopMessage),
    T_FIELD(TfrmBsTrvTC, pnlBBotton), T_FIELD(TfrmBsTrvTC, pnlRightBottom), T_FIELD(TfrmBsTrvTC, pnlBottonMessage),
};
}  // namespace

// constinit has this built at compile time, so it is ready before any dynamic initializer runs.
constinit const TClassInfo TfrmBsTrvTC::ClassInfo_ =
    ComponentClass<TfrmBsTrvTC>("TfrmBsTrvTC", {}, kFields, {}, &FormResource_wnBsTrvTC);
