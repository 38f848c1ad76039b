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
  try {
    obj->BeforeDestruction();
  } catch (...) {
    delete obj;  // the object is gone either way, as after a failed destructor
    throw;
  }
  delete obj;
}

bool TObject::GetInterface(const TGUID&, void** obj)
{
  *obj = nullptr;
  return false;
}
