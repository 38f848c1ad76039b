// TComponent: ownership, names, component state and free notification.
//
// Destruction runs in a fixed order while the object is still whole
// (TObject::Free calls BeforeDestruction before the destructors):
//   1. csDestroying is set on the component and its whole owned subtree;
//   2. every component on the free-notification list gets
//      Notification(this, opRemove), last first, each entry removed before its
//      notice and the list re-checked after it (a handler may change it);
//   3. owned components are destroyed, last first;
//   4. the component leaves its owner, which tells its own tree (opRemove).
// A component deleted without Free runs the same steps from its destructor,
// where only TComponent's own overrides are still reachable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/classes/Persistent.h"
#include "platform/classes/TypeInfo.h"

enum TOperation { opInsert, opRemove };

enum TComponentStateFlag {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance
};
using TComponentState = TSet<TComponentStateFlag>;

// A component with this name exists already under the same owner, or a name is invalid.
class EComponentError : public Exception {
public:
  using Exception::Exception;
};

class TComponent : public TPersistent {
  T_CLASS(TComponent, TPersistent)
public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  void BeforeDestruction() override;
  // Runs once construction is complete (the form loader hooks in here).
  virtual void AfterConstruction() {}

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& name);
  int32_t Tag() const { return FTag; }
  void SetTag(int32_t tag) { FTag = tag; }

  TComponentState ComponentState() const { return FComponentState; }
  bool IsDestroying() const { return FComponentState.Contains(csDestroying); }
  bool IsLoading() const { return FComponentState.Contains(csLoading); }
  void SetLoading(bool on);
  // Marks this component and everything it owns as being destroyed.
  void Destroying();

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const;
  int ComponentIndex() const;
  // Letter case ignored; null when absent.
  TComponent* FindComponent(std::string_view name) const;
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  void DestroyComponents();

  // Asks COMPONENT to tell this one when it is destroyed, and the other way
  // round (recorded on both sides). If this component is already being
  // destroyed, COMPONENT hears of it at once.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);
  bool HasFreeNotification(const TComponent* component) const;

  // A component was inserted into or removed from the tree, or a component
  // this one watches is being destroyed. Overrides clear their references
  // first and call the inherited version, which passes the notice on to the
  // owned components.
  virtual void Notification(TComponent* component, TOperation operation);
  // The component has been read from its stored description.
  virtual void Loaded();
  // The component read inside VALUE in a stored description; controls take
  // a windowed control as their parent.
  virtual void SetParentComponent(TComponent* value) { (void)value; }

private:
  void RunDestructionSequence();
  void Insert(TComponent* c);
  void Remove(TComponent* c);

  TComponent* FOwner = nullptr;
  std::string FName;
  int32_t FTag = 0;
  TComponentState FComponentState;
  bool FDestructionDone = false;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
};

// Creates a component and completes its construction (stored description,
// creation events). A failure frees the half-made component and passes on.
template <class T>
T* Create(TComponent* owner)
{
  T* obj = new T(owner);
  try {
    obj->AfterConstruction();
  } catch (...) {
    TObject::Free(obj);
    throw;
  }
  return obj;
}
