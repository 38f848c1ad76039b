// TResRefManager keeps the module's windows by class name, one live instance
// per name, and counts the registered components through its interface's
// reference count: when the count returns to zero, OnRelease runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/classes/Component.h"
#include "plugin/untIShareResRefManager.h"
#include "plugin/untObjectStringList.h"

class TExceptResRefManager : public Exception {
public:
  using Exception::Exception;
};

// The message for a class name that is not registered.
extern const char* const SClassNotRegistered;

class TResRefManager;

// One per registered component: while it holds its reference, the
// manager's count includes it.
struct TObjRefInfo {
  TInterfacePtr<IResRefManager> Ref;
};

// Plain procedures: a code address, no object.
using TResReleaseProc = void (*)(TResRefManager* sender);
using TResBeforeCreateProc = void (*)(TResRefManager* sender, const std::string& className, bool& create);
using TResInstanceProc = void (*)(TResRefManager* sender, TObject* instance);

class TResRefManager : public TComponent, public IResRefManager {
  T_CLASS(TResRefManager, TComponent)
public:
  explicit TResRefManager(TComponent* owner);
  ~TResRefManager() override;
  void BeforeDestruction() override;

  void AddResRef(TObject* instance) override;
  void RemoveResRef(const std::string& className) override;
  TObject* GetResRef(const std::string& className, bool notify) override;
  TObject* FindResRef(const std::string& className) override;

  int32_t QueryInterface(const TGUID& iid, void** obj) override;
  int32_t _AddRef() override;
  int32_t _Release() override;

  int32_t RefCount() const { return FRefCount.load(); }
  int ResCount() { return FResList->Count(); }
  void Notification(TComponent* component, TOperation operation) override;

  TResReleaseProc OnRelease = nullptr;
  TResBeforeCreateProc OnBeforeCreate = nullptr;
  TResInstanceProc OnAfterCreate = nullptr;
  TResInstanceProc OnExisting = nullptr;

private:
  void DropLists();
  std::atomic<int32_t> FRefCount{0};
  std::vector<TObjRefInfo*>* FRefCells = nullptr;
  TObjectStringList* FResList = nullptr;
};
