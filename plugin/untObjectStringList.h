// A list of name and object pairs; every operation runs under a re-entrant
// lock. Unsorted, duplicates kept, names compared without letter case.
#pragma once

#include <string>
#include <string_view>

#include "platform/classes/Strings.h"
#include "platform/rtl/SyncObjs.h"

class TObjectStringList : public TObject {
  T_CLASS(TObjectStringList, TObject)
public:
  TObjectStringList() = default;
  ~TObjectStringList() override = default;  // frees the list, not the objects

  int AddObject(const std::string& name, TObject* obj);
  void Delete(int index);
  TObject* Objects(int index);
  std::string Strings(int index);
  int IndexOf(std::string_view name);
  int Count();
  // Explicit locking for a sequence of operations; the lock is re-entrant.
  void Lock() { FLock.Enter(); }
  void Unlock() { FLock.Leave(); }

private:
  TStringList FList;
  TCriticalSection FLock;
};
