#include "report/bwnTalvenor.h"

#include "platform/classes/ClassInfo.h"
#include "platform/classes/FormResource.h"
#include "plugin/untClassRegist.h"

extern const TFormResource FormResource_bwnTalvenor;

namespace {
constexpr TMethodInfo kMethods[] = {
    T_METHOD(TbfrmTalvenor, FormShow),
};
}  // namespace

constinit const TClassInfo TbfrmTalvenor::ClassInfo_ =
    ComponentClass<TbfrmTalvenor>("TbfrmTalvenor", {}, {}, kMethods, &FormResource_bwnTalvenor);

void TbfrmTalvenor::FormShow(TObject*) {}

void bwnTalvenorInitialization() { RegClass(ClassOf<TbfrmTalvenor>()); }
