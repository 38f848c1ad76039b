#include "platform/classes/Object.h"

constinit const TClassInfo TObject::ClassInfo_{"TObject", nullptr, nullptr, {}, {}, {}, nullptr};

bool TClassInfo::InheritsFrom(TClass ancestor) const
{
  for (TClass c = this; c; c = c->Parent)
    if (c == ancestor) return true;
  return false;
}

void TObject::Free(TObject* obj)
{
  if (!obj) return;
  obj->BeforeDestruction();
  delete obj;
}
