// The object factory: creates components of a class with an owner and
// prepares them for showing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/classes/Component.h"
#include "platform/classes/Interfaces.h"
#include "platform/rtl/SyncObjs.h"

class TObjectFactionError : public Exception {
public:
  using Exception::Exception;
};

extern const TGUID IID_IObjectFactory;

class IObjectFactory : public IInterface {
public:
  // KIND 0: ADDRESS is a plain pointer variable; 1: an interface reference variable.
  virtual void AddPointerRef(void* address, uint8_t kind) = 0;
  virtual void AddOwnedObject(TObject* obj) = 0;

protected:
  ~IObjectFactory() = default;
};

class TObjectFactory : public TInterfacedObject, public IObjectFactory {
  T_CLASS(TObjectFactory, TInterfacedObject)
public:
  TObjectFactory();
  ~TObjectFactory() override;
  // Destruction: frees the owned objects (last first), then clears the
  // registered variables (last first); raises TObjectFactionError when
  // either fails, after freeing both lists.
  void BeforeDestruction() override;

  // Creates a component of CLS with OWNER. A form is set to poDesigned; a
  // control whose owner is a windowed control gets the owner as parent.
  // Every failure ends as TObjectFactionError "创建对象失败！".
  static TComponent* CreateObject(TComponent* owner, TClass cls);

  void AddPointerRef(void* address, uint8_t kind) override;
  void AddOwnedObject(TObject* obj) override;

  int32_t QueryInterface(const TGUID& iid, void** obj) override;
  int32_t _AddRef() override { return TInterfacedObject::_AddRef(); }
  int32_t _Release() override { return TInterfacedObject::_Release(); }

private:
  struct TPointerEntry {
    void* Address;
    uint8_t Kind;
  };
  // A list with its own lock.
  template <class T>
  struct TLockedList {
    TCriticalSection Lock;
    std::vector<T> Items;
  };
  TLockedList<TPointerEntry>* FPointerList;
  TLockedList<TObject*>* FObjectList;
};
