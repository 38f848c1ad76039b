/*
 * Registers classes in groups and finds them again by name. RegClass and FindRegClass take the
 * registry's lock and pass the work to RegGroups, which untClassRegistInitialization must have
 * created before. Registration picks a group by the nearest base class, and lookup goes through
 * the enabled groups in order.
 */
#include "plugin/untClassRegist.h"

#include "platform/classes/ClassInfo.h"

constinit const TClassInfo TRegGroup::ClassInfo_ = PlainClass<TRegGroup>("TRegGroup");
constinit const TClassInfo TRegGroups::ClassInfo_ = PlainClass<TRegGroups>("TRegGroups");

TRegGroups* RegGroups = nullptr;

// ---- TRegGroup --------------------------------------------------------------------

TRegGroup::TRegGroup(TClass baseClass) { FBaseClasses.push_back(baseClass); }

TClass TRegGroup::NearestBase(TClass cls) const
{
  TClass answer = nullptr;
  // A match replaces the answer only if it descends from it, so for a class under both TPersistent
  // and a more derived base, the derived base wins in either order.
  for (TClass base : FBaseClasses)
    if (cls->InheritsFrom(base) && (!answer || base->InheritsFrom(answer))) answer = base;
  return answer;
}

TRegGroup* TRegGroup::BetterGroup(TRegGroup* first, TRegGroup* second, TClass cls)
{
  TClass a = first ? first->NearestBase(cls) : nullptr;
  TClass b = second ? second->NearestBase(cls) : nullptr;
  if (!a && !b) return nullptr;
  if (!b) return first;
  if (!a) return second;
  return a->InheritsFrom(b) ? first : second;
}

void TRegGroup::AddClass(TClass cls)
{
  // The check is by name with letter case ignored, so classes whose names differ in case alone
  // clash too.
  if (GetClass(cls->Name)) throw EFilerError(Format(SDuplicateClass, {cls->Name}));
  FClasses.push_back(cls);
}

TClass TRegGroup::GetClass(std::string_view name) const
{
  for (TClass c : FClasses)
    if (SameText(c->Name, name)) return c;
  int i = FAliases.IndexOf(name);
  if (i >= 0) return reinterpret_cast<TClass>(FAliases.Objects(i));
  return nullptr;
}

bool TRegGroup::Registered(TClass cls) const
{
  for (TClass c : FClasses)
    if (c == cls) return true;
  return false;
}

// ---- TRegGroups ---------------------------------------------------------------------

TRegGroups::TRegGroups()
{
  auto* g = new TRegGroup(ClassOf<TPersistent>());
  // A new group starts disabled, and FindClass would skip it.
  g->SetEnabled(true);
  FGroupList.push_back(g);
}

TRegGroups::~TRegGroups()
{
  for (TRegGroup* g : FGroupList) TObject::Free(g);
}

TRegGroup* TRegGroups::BestGroup(TClass cls) const
{
  TRegGroup* best = nullptr;
  // The current group is passed first because BetterGroup prefers its first argument on a tie.
  for (TRegGroup* g : FGroupList) best = TRegGroup::BetterGroup(g, best, cls);
  return best;
}

bool TRegGroups::Registered(TClass cls) const
{
  for (TRegGroup* g : FGroupList)
    if (g->Registered(cls)) return true;
  return false;
}

TClass TRegGroups::FindClass(std::string_view name) const
{
  for (TRegGroup* g : FGroupList) {
    if (!g->Enabled()) continue;
    if (TClass c = g->GetClass(name)) return c;
  }
  return nullptr;
}

void TRegGroups::RegisterClass(TClass cls)
{
  for (TClass c = cls; c; c = c->Parent) {
    // The walk stops at a registered ancestor: once A, its parent B and TPersistent are in,
    // registering another child of B adds that child alone.
    if (Registered(c)) break;
    // A class that fits no group is passed over without an error.
    if (TRegGroup* g = BestGroup(c)) g->AddClass(c);
    if (c == ClassOf<TPersistent>()) break;
  }
}

// ---- module-level operations ------------------------------------------------------------

namespace {

// Holds the registry's guard for a whole operation, also when it fails.
class TRegistryLock {
public:
  TRegistryLock() { RegGroups->Lock(); }
  ~TRegistryLock() { RegGroups->Unlock(); }
};

}  // namespace

void RegClass(TClass cls)
{
  TRegistryLock lock;
  RegGroups->RegisterClass(cls);
}

TClass FindRegClass(std::string_view name)
{
  TRegistryLock lock;
  return RegGroups->FindClass(name);
}

void untClassRegistInitialization() { RegGroups = new TRegGroups; }

void untClassRegistFinalization()
{
  TObject::Free(RegGroups);
  RegGroups = nullptr;
}
