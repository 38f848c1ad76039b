// Reference-counted interfaces: IInterface, GUIDs and a counted reference.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/classes/Object.h"

struct TGUID {
  uint32_t D1;
  uint16_t D2, D3;
  uint8_t D4[8];
  bool operator==(const TGUID&) const = default;
};

constexpr int32_t S_OK = 0;
constexpr int32_t E_NOINTERFACE = static_cast<int32_t>(0x80004002u);

extern const TGUID IID_IInterface;

// The standard reference-counted interface: query, add reference, release.
class IInterface {
public:
  virtual int32_t QueryInterface(const TGUID& iid, void** obj) = 0;
  virtual int32_t _AddRef() = 0;
  virtual int32_t _Release() = 0;

protected:
  ~IInterface() = default;
};

// A counted interface reference: adds a reference when it takes one, drops it
// when it lets go (as the original's interface variables did).
template <class I>
class TInterfacePtr {
public:
  TInterfacePtr() = default;
  TInterfacePtr(std::nullptr_t) {}
  explicit TInterfacePtr(I* p) : FPtr(p)
  {
    if (FPtr) FPtr->_AddRef();
  }
  TInterfacePtr(const TInterfacePtr& o) : FPtr(o.FPtr)
  {
    if (FPtr) FPtr->_AddRef();
  }
  TInterfacePtr(TInterfacePtr&& o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
  ~TInterfacePtr() { Clear(); }
  TInterfacePtr& operator=(const TInterfacePtr& o)
  {
    if (o.FPtr) o.FPtr->_AddRef();
    I* old = std::exchange(FPtr, o.FPtr);
    if (old) old->_Release();
    return *this;
  }
  TInterfacePtr& operator=(TInterfacePtr&& o) noexcept
  {
    if (this != &o) {
      I* old = std::exchange(FPtr, std::exchange(o.FPtr, nullptr));
      if (old) old->_Release();
    }
    return *this;
  }
  TInterfacePtr& operator=(std::nullptr_t)
  {
    Clear();
    return *this;
  }
  void Clear()
  {
    if (I* old = std::exchange(FPtr, nullptr)) old->_Release();
  }
  I* get() const { return FPtr; }
  // Lets go of the reference without releasing it.
  I* Detach() { return std::exchange(FPtr, nullptr); }
  I* operator->() const { return FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }
  bool operator==(std::nullptr_t) const { return FPtr == nullptr; }

private:
  I* FPtr = nullptr;
};

// A TObject whose lifetime follows its interface references: freed when the
// count returns to zero.
class TInterfacedObject : public TObject, public IInterface {
  T_CLASS(TInterfacedObject, TObject)
public:
  int32_t QueryInterface(const TGUID& iid, void** obj) override;
  int32_t _AddRef() override;
  int32_t _Release() override;
  int32_t RefCount() const { return FRefCount.load(); }

protected:
  std::atomic<int32_t> FRefCount{0};
};
