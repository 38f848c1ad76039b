/*
 * Counts the references to an object held through interfaces: the count starts at zero, a
 * successful QueryInterface adds a reference for the caller to release, and the _Release that
 * reaches zero frees the object.
 */
#include "platform/classes/Interfaces.h"

#include "platform/classes/ClassInfo.h"
#include "platform/rtl/SyncObjs.h"

const TGUID IID_IInterface{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

constinit const TClassInfo TInterfacedObject::ClassInfo_ = PlainClass<TInterfacedObject>("TInterfacedObject");

int32_t TInterfacedObject::QueryInterface(const TGUID& iid, void** obj)
{
  if (iid == IID_IInterface) {
    *obj = static_cast<IInterface*>(this);
    _AddRef();
    return S_OK;
  }
  *obj = nullptr;
  return E_NOINTERFACE;
}

int32_t TInterfacedObject::_AddRef() { return InterlockedIncrement(FRefCount); }

int32_t TInterfacedObject::_Release()
{
  int32_t n = InterlockedDecrement(FRefCount);
  if (n == 0) TObject::Free(this);
  // Returns the local copy, because the object and its counter may be gone by now.
  return n;
}
