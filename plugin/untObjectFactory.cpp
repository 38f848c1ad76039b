/*
 * Makes components from class records and, as a separate job, keeps two lists of things to undo
 * when the factory goes: objects to free and variables to clear. Callers fill the lists through
 * the interface while the factory lives, and BeforeDestruction empties them, each under its own
 * lock. CreateObject is static and touches neither list, so what it makes is not freed by the
 * factory unless someone also passes it to AddOwnedObject.
 */
#include "plugin/untObjectFactory.h"

#include "platform/classes/ClassInfo.h"
#include "platform/forms/Forms.h"

const TGUID IID_IObjectFactory{0xD9B7D17E, 0xF1AD, 0x4740, {0xB4, 0xD6, 0x33, 0x08, 0x9B, 0xA3, 0x46, 0x2E}};

constinit const TClassInfo TObjectFactory::ClassInfo_ = PlainClass<TObjectFactory>("TObjectFactory");

TObjectFactory::TObjectFactory() : FPointerList(new TLockedList<TPointerEntry>), FObjectList(new TLockedList<TObject*>)
{
}

void TObjectFactory::BeforeDestruction()
{
  // Keeps the first failure only. Throwing waits until the end, so a failed free does not stop the
  // variables from being cleared.
  const char* failure = nullptr;
  if (FObjectList) {
    TLockGuard g(FObjectList->Lock);
    try {
      while (!FObjectList->Items.empty()) {
        TObject*& slot = FObjectList->Items.back();
        TObject* obj = slot;
        slot = nullptr;
        TObject::Free(obj);
        FObjectList->Items.pop_back();
      }
    } catch (...) {
      failure = "释放资源失败！";
    }
  }
  if (FPointerList) {
    TLockGuard g(FPointerList->Lock);
    try {
      while (!FPointerList->Items.empty()) {
        TPointerEntry e = FPointerList->Items.back();
        if (e.Kind == 0) {
          *static_cast<void**>(e.Address) = nullptr;
        } else if (e.Kind == 1) {
          auto** ref = static_cast<IInterface**>(e.Address);
          // The variable is nulled before the release, so code that _Release sets off already
          // finds it empty.
          IInterface* i = *ref;
          *ref = nullptr;
          if (i) i->_Release();
        }
        FPointerList->Items.pop_back();
      }
    } catch (...) {
      if (!failure) failure = "指针操作失败！";
    }
  }
  // Both guards have left their blocks, so neither lock is held when its list is deleted. The
  // nulls turn the destructor's deletes into no-ops.
  delete FPointerList;
  FPointerList = nullptr;
  delete FObjectList;
  FObjectList = nullptr;
  if (failure) throw TObjectFactionError(failure);
}

TObjectFactory::~TObjectFactory()
{
  delete FPointerList;
  delete FObjectList;
}

TComponent* TObjectFactory::CreateObject(TComponent* owner, TClass cls)
{
  TComponent* result = nullptr;
  try {
    if (cls && cls->InheritsFrom(ClassOf<TComponent>())) {
      if (!cls->Create) throw TObjectFactionError("类" + std::string(cls->Name) + "不能创建实例！");
      result = cls->Create(owner);
      // Tested before the control case, so a form with a windowed owner gets a position and no
      // parent.
      if (cls->InheritsFrom(ClassOf<TForm>())) {
        static_cast<TForm*>(result)->SetPosition(poDesigned);
      } else if (owner && owner->InheritsFrom(ClassOf<TWinControl>()) && cls->InheritsFrom(ClassOf<TControl>())) {
        static_cast<TControl*>(result)->SetParent(static_cast<TWinControl*>(owner));
      }
    } else {
      throw TObjectFactionError("只能创建从TComponent继承过来的类的实例！");
    }
  } catch (...) {
    // The result is non-null here when a step after Create failed, such as SetParent. The more
    // specific messages thrown above are replaced by the general one.
    TObject::Free(result);
    throw TObjectFactionError("创建对象失败！");
  }
  return result;
}

void TObjectFactory::AddPointerRef(void* address, uint8_t kind)
{
  TLockGuard g(FPointerList->Lock);
  FPointerList->Items.push_back({address, kind});
}

void TObjectFactory::AddOwnedObject(TObject* obj)
{
  TLockGuard g(FObjectList->Lock);
  FObjectList->Items.push_back(obj);
}

int32_t TObjectFactory::QueryInterface(const TGUID& iid, void** obj)
{
  if (iid == IID_IObjectFactory) {
    *obj = static_cast<IObjectFactory*>(this);
    _AddRef();
    return S_OK;
  }
  return TInterfacedObject::QueryInterface(iid, obj);
}
