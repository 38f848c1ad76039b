/*
 * Keeps the ownership tree of components and the links that tell one component when another goes
 * away. An owner holds its components in insertion order and frees them last first;
 * free-notification links are kept in both partners, so either one's end clears both sides.
 * Notification carries inserts and removals down the tree. Destruction runs once, in a fixed
 * order: mark the tree, notify linked components, free the owned ones, then leave the owner.
 */
#include "platform/classes/Component.h"

#include <algorithm>

#include "platform/classes/ClassInfo.h"

namespace {
// Non-visual components keep their place on the design surface; it means
// nothing at run time.
constexpr TPropInfo kComponentProps[] = {T_IGNORED("Left"), T_IGNORED("Top"), T_PROP("Tag", &TComponent::SetTag)};
}  // namespace

constinit const TClassInfo TComponent::ClassInfo_ = ComponentClass<TComponent>("TComponent", kComponentProps);

namespace {

// Accepts ASCII letters, digits and underscore, with no leading digit: "Edit1" passes, "1Edit" and
// "" do not.
bool IsValidIdent(const std::string& s)
{
  if (s.empty()) return false;
  auto start = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!start(s[0])) return false;
  return std::all_of(s.begin(), s.end(), [&](char c) { return start(c) || (c >= '0' && c <= '9'); });
}

}  // namespace

TComponent::TComponent(TComponent* owner)
{
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent()
{
  // Fallback for an object destroyed without BeforeDestruction. By now the derived parts are gone,
  // so virtual calls on this object reach only TComponent's own versions.
  if (!FDestructionDone) RunDestructionSequence();
}

void TComponent::BeforeDestruction()
{
  if (!FDestructionDone) RunDestructionSequence();
}

void TComponent::RunDestructionSequence()
{
  // Set first, so that the destructor does not run the sequence again.
  FDestructionDone = true;
  Destroying();
  // Free notices, last first; a handler may add or remove entries.
  for (size_t i = FFreeNotifies.size(); i > 0;) {
    --i;
    TComponent* c = FFreeNotifies[i];
    // Erased before the call because the handler's Notification drops the link from both lists as
    // well; the index then stays in step with the list.
    FFreeNotifies.erase(FFreeNotifies.begin() + static_cast<ptrdiff_t>(i));
    c->Notification(this, opRemove);
    if (i > FFreeNotifies.size()) i = FFreeNotifies.size();
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::SetName(const std::string& name)
{
  if (name == FName) return;
  if (!name.empty() && !IsValidIdent(name)) throw EComponentError("'" + name + "' is not a valid component name");
  if (!name.empty() && FOwner) {
    // The lookup ignores letter case, so renaming "Edit1" to "EDIT1" finds this very component,
    // which is no clash.
    TComponent* other = FOwner->FindComponent(name);
    if (other && other != this) throw EComponentError("A component named " + name + " already exists");
  }
  FName = name;
}

void TComponent::SetLoading(bool on)
{
  if (on) FComponentState.Include(csLoading).Include(csReading);
  else FComponentState.Exclude(csLoading).Exclude(csReading);
}

void TComponent::Destroying()
{
  // The flag also ends the recursion: a branch already marked is not walked again.
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (TComponent* c : FComponents) c->Destroying();
}

TComponent* TComponent::Components(int index) const
{
  if (index < 0 || index >= ComponentCount()) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return FComponents[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const
{
  if (!FOwner) return -1;
  auto& v = FOwner->FComponents;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const
{
  if (name.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, name)) return c;
  return nullptr;
}

void TComponent::Insert(TComponent* c)
{
  FComponents.push_back(c);
  c->FOwner = this;
}

void TComponent::Remove(TComponent* c)
{
  auto it = std::find(FComponents.begin(), FComponents.end(), c);
  if (it != FComponents.end()) FComponents.erase(it);
  c->FOwner = nullptr;
}

void TComponent::InsertComponent(TComponent* component)
{
  // Checked before anything changes, so a clash leaves both components as they were. A component
  // inserted by its constructor has no name yet and passes.
  if (!component->FName.empty() && FindComponent(component->FName))
    throw EComponentError("A component named " + component->FName + " already exists");
  Insert(component);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
  // Sent while the component is still in the list and still has its owner, so handlers see the
  // tree intact.
  Notification(component, opRemove);
  Remove(component);
}

void TComponent::DestroyComponents()
{
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    // Detached before it is freed: with FOwner null, its own destruction sequence does not call
    // back into RemoveComponent. Taking the last one anew each turn allows for a destructor that
    // frees siblings.
    Remove(c);
    TObject::Free(c);
  }
}

void TComponent::FreeNotification(TComponent* component)
{
  if (!component || component == this) return;
  // Too late to register here, so the partner gets its removal notice at once.
  if (FComponentState.Contains(csDestroying)) {
    component->Notification(this, opRemove);
    return;
  }
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(component);
    // Registers the reverse link. The partner calls back once, finds itself already listed here,
    // and the mutual recursion stops.
    component->FreeNotification(this);
  }
  FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
  auto drop = [](std::vector<TComponent*>& v, TComponent* c) {
    auto it = std::find(v.begin(), v.end(), c);
    if (it != v.end()) v.erase(it);
  };
  drop(FFreeNotifies, component);
  drop(component->FFreeNotifies, this);
}

bool TComponent::HasFreeNotification(const TComponent* component) const
{
  return std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) != FFreeNotifies.end();
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
  if (operation == opRemove && component) RemoveFreeNotification(component);
  // Pass on to the owned components; a handler may free some of them.
  for (size_t i = FComponents.size(); i > 0;) {
    --i;
    FComponents[i]->Notification(component, operation);
    // If i is 3 and a handler cuts the list to one entry, the next turn takes index 0 instead of
    // reading past the end.
    if (i > FComponents.size()) i = FComponents.size();
  }
}

// Clears csLoading alone; csReading stays set until SetLoading(false).
void TComponent::Loaded() { FComponentState.Exclude(csLoading); }
