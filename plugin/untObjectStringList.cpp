/*
 * Wraps each string list call in the lock, which protects that call alone: an index from IndexOf
 * or Count can be stale by the next call unless the caller holds Lock around the whole sequence.
 */
#include "plugin/untObjectStringList.h"

#include "platform/classes/ClassInfo.h"

constinit const TClassInfo TObjectStringList::ClassInfo_ = PlainClass<TObjectStringList>("TObjectStringList");

int TObjectStringList::AddObject(const std::string& name, TObject* obj)
{
  TLockGuard g(FLock);
  return FList.AddObject(name, obj);
}

void TObjectStringList::Delete(int index)
{
  TLockGuard g(FLock);
  FList.Delete(index);
}

TObject* TObjectStringList::Objects(int index)
{
  TLockGuard g(FLock);
  return FList.Objects(index);
}

std::string TObjectStringList::Strings(int index)
{
  TLockGuard g(FLock);
  return FList.Strings(index);
}

int TObjectStringList::IndexOf(std::string_view name)
{
  TLockGuard g(FLock);
  return FList.IndexOf(name);
}

int TObjectStringList::Count()
{
  TLockGuard g(FLock);
  return FList.Count();
}
