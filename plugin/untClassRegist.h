// The module's private class registry: window classes are registered by
// their units at load time and found again by name when the host asks.
#pragma once

#include <string_view>
#include <vector>

#include "platform/classes/Strings.h"
#include "platform/rtl/SyncObjs.h"

class TRegGroup : public TObject {
  T_CLASS(TRegGroup, TObject)
public:
  explicit TRegGroup(TClass baseClass);
  ~TRegGroup() override = default;

  // The most derived base class of this group that CLASS descends from, or null.
  TClass NearestBase(TClass cls) const;
  // Of two groups (either may be null), the one whose nearest base for CLS
  // is the more derived; the first when its base descends from or equals
  // the second's.
  static TRegGroup* BetterGroup(TRegGroup* first, TRegGroup* second, TClass cls);
  // Appends CLS; a different class of the same name raises EFilerError.
  void AddClass(TClass cls);
  // By name, letter case ignored: the classes in registration order, then the aliases.
  TClass GetClass(std::string_view name) const;
  bool Registered(TClass cls) const;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v) { FEnabled = v; }
  void AddBaseClass(TClass cls) { FBaseClasses.push_back(cls); }

private:
  std::vector<TClass> FClasses;
  TStringList FAliases;  // objects are TClass pointers; never filled here
  std::vector<TClass> FBaseClasses;
  bool FEnabled = false;
};

class TRegGroups : public TObject {
  T_CLASS(TRegGroups, TObject)
public:
  TRegGroups();
  ~TRegGroups() override;
  void Lock() { FGuard.Enter(); }
  void Unlock() { FGuard.Leave(); }
  // The group CLS belongs in: the fold of BetterGroup over the groups in
  // order, so among equal bases the later group wins. Null when none fits.
  TRegGroup* BestGroup(TClass cls) const;
  bool Registered(TClass cls) const;
  TClass FindClass(std::string_view name) const;
  void RegisterClass(TClass cls);

private:
  std::vector<TRegGroup*> FGroupList;
  TCriticalSection FGuard;
};

// The module's registry; exists from this unit's initialisation to its finalisation.
extern TRegGroups* RegGroups;

// Registers CLS and then its ancestors, stopping at the first one already
// registered and in any case after TPersistent.
void RegClass(TClass cls);
// The registered class of that name, or null.
TClass FindRegClass(std::string_view name);

void untClassRegistInitialization();
void untClassRegistFinalization();
