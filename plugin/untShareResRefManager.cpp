/*
 * Finds or creates instances by class name and uses the manager's own reference count to track the
 * components among them. GetResRef looks the name up, creates through TObjectFactory when nothing
 * usable is found, and passes the result to AddResRef, which lists it, adds a cell with a counted
 * reference and asks for a free notification. When the component dies, Notification leads to
 * RemoveResRef, which gives the cell's reference back. The cells must keep the order of the
 * component entries in FResList, because they are matched by position.
 */
#include "plugin/untShareResRefManager.h"

#include "platform/classes/ClassInfo.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/SyncObjs.h"
#include "plugin/untClassRegist.h"
#include "plugin/untObjectFactory.h"

const TGUID IID_IResRefManager{0x20D5590E, 0xF0A5, 0x4F46, {0x81, 0xF0, 0x5C, 0x62, 0xD2, 0xF3, 0x0F, 0x38}};
const char* const SClassNotRegistered = "类%s没有进行注册或不存在！";

constinit const TClassInfo TResRefManager::ClassInfo_ = ComponentClass<TResRefManager>("TResRefManager");

TResRefManager::TResRefManager(TComponent* owner)
    : TComponent(owner), FRefCells(new std::vector<TObjRefInfo*>), FResList(new TObjectStringList)
{
}

void TResRefManager::BeforeDestruction()
{
  // Cells still held are dropped without releasing their references, so
  // destruction never raises OnRelease; registered instances stay alive.
  DropLists();
  TComponent::BeforeDestruction();
}

TResRefManager::~TResRefManager() { DropLists(); }

void TResRefManager::DropLists()
{
  if (FRefCells) {
    for (TObjRefInfo* cell : *FRefCells) {
      cell->Ref.Detach();
      delete cell;
    }
    delete FRefCells;
    FRefCells = nullptr;
  }
  TObject::Free(FResList);
  // With both pointers null, DropLists can run again from the destructor, and a late Notification
  // skips its lookup.
  FResList = nullptr;
}

int32_t TResRefManager::QueryInterface(const TGUID& iid, void** obj)
{
  if (iid == IID_IResRefManager || iid == IID_IInterface) {
    *obj = static_cast<IResRefManager*>(this);
    _AddRef();
    return S_OK;
  }
  *obj = nullptr;
  return E_NOINTERFACE;
}

int32_t TResRefManager::_AddRef() { return InterlockedIncrement(FRefCount); }

int32_t TResRefManager::_Release()
{
  int32_t n = InterlockedDecrement(FRefCount);
  // Zero does not free the manager here, it only calls OnRelease. The local n is returned, so the
  // count is not read again after that call.
  if (n == 0 && OnRelease) OnRelease(this);
  return n;
}

void TResRefManager::AddResRef(TObject* instance)
{
  FResList->AddObject(std::string(instance->ClassName()), instance);
  // Other objects get a list entry but no cell, so they neither raise the count nor announce their
  // own destruction.
  if (instance->InheritsFrom(ClassOf<TComponent>())) {
    auto* cell = new TObjRefInfo{TInterfacePtr<IResRefManager>(static_cast<IResRefManager*>(this))};
    FRefCells->push_back(cell);
    static_cast<TComponent*>(instance)->FreeNotification(this);
  }
}

void TResRefManager::RemoveResRef(const std::string& className)
{
  int i = FResList->IndexOf(className);
  if (i < 0) return;
  TObject* instance = FResList->Objects(i);
  if (instance && instance->InheritsFrom(ClassOf<TComponent>())) {
    // The cell of the I-th entry: cells follow the component entries in order.
    int cellIndex = 0;
    // For the entries component, plain object, component and i = 2, one component comes earlier,
    // so cellIndex is 1.
    for (int k = 0; k < i; ++k) {
      TObject* o = FResList->Objects(k);
      if (o && o->InheritsFrom(ClassOf<TComponent>())) ++cellIndex;
    }
    if (cellIndex < static_cast<int>(FRefCells->size())) {
      TObjRefInfo* cell = (*FRefCells)[static_cast<size_t>(cellIndex)];
      // The cell leaves the vector before its reference drops, so code run by OnRelease no longer
      // finds it there.
      FRefCells->erase(FRefCells->begin() + cellIndex);
      // The count falls here, and OnRelease runs when it reaches zero.
      cell->Ref.Clear();
      delete cell;
    }
  }
  // OnRelease may have changed the list; find the entry again by identity.
  int j = -1;
  for (int k = 0; k < FResList->Count(); ++k)
    if (FResList->Objects(k) == instance && SameText(FResList->Strings(k), className)) {
      j = k;
      break;
    }
  if (j >= 0) FResList->Delete(j);
}

TObject* TResRefManager::FindResRef(const std::string& className)
{
  int i = FResList->IndexOf(className);
  return i < 0 ? nullptr : FResList->Objects(i);
}

TObject* TResRefManager::GetResRef(const std::string& className, bool notify)
{
  TObject* instance = nullptr;
  try {
    instance = FindResRef(className);
    // An instance already being destroyed counts as absent, so a new one is created under the same
    // name.
    if (instance && instance->InheritsFrom(ClassOf<TComponent>()) && static_cast<TComponent*>(instance)->IsDestroying())
      instance = nullptr;
    if (instance) {
      if (notify && OnExisting) OnExisting(this, instance);
      return instance;
    }
    TClass cls = FindRegClass(className);
    if (!cls) throw TExceptResRefManager(Format(SClassNotRegistered, {className}));
    bool create = true;
    if (notify && OnBeforeCreate) {
      OnBeforeCreate(this, className, create);
      // A refusal returns null quietly, without an exception or a message.
      if (!create) return nullptr;
    }
    instance = TObjectFactory::CreateObject(Application, cls);
    AddResRef(instance);
    if (notify && OnAfterCreate) OnAfterCreate(this, instance);
  } catch (...) {
    // Exceptions from the whole lookup and creation end here, including the one for an
    // unregistered class. The instance keeps what it held: null if creation failed, but the listed
    // object if OnAfterCreate threw, since AddResRef had already run.
    Application->HandleException(this);
  }
  return instance;
}

void TResRefManager::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  if (component && operation == opRemove && FResList && FindResRef(std::string(component->ClassName())))
    RemoveResRef(std::string(component->ClassName()));
}
