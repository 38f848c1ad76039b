/*
 * Gives persistent objects a default copy that refuses, and collections that own their items. A
 * collection gets items from the subclass's NewItem, keeps them in insertion order, frees them
 * itself and then calls Changed. An item stores no index and searches its collection for it.
 */
#include "platform/classes/Persistent.h"

#include <algorithm>

#include "platform/classes/ClassInfo.h"

const char* const SDuplicateClass = "A class named %s already exists";

constinit const TClassInfo TPersistent::ClassInfo_ = PlainClass<TPersistent>("TPersistent");
constinit const TClassInfo TCollectionItem::ClassInfo_ = PlainClass<TCollectionItem>("TCollectionItem");
constinit const TClassInfo TCollection::ClassInfo_ = PlainClass<TCollection>("TCollection");

void TPersistent::Assign(const TPersistent* source)
{
  std::string from = source ? std::string(source->ClassName()) : std::string("nil");
  throw EConvertError("Cannot assign a " + from + " to a " + std::string(ClassName()));
}

int TCollectionItem::Index() const
{
  for (int i = 0; i < FCollection->Count(); ++i)
    if (FCollection->Item(i) == this) return i;
  return -1;
}

// Changed resolves to the empty base version here, because the derived part is already gone.
TCollection::~TCollection() { Clear(); }

TCollectionItem* TCollection::Item(int index) const
{
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return FItems[static_cast<size_t>(index)];
}

TCollectionItem* TCollection::Add()
{
  TCollectionItem* item = NewItem();
  FItems.push_back(item);
  Changed();
  return item;
}

void TCollection::Clear()
{
  while (!FItems.empty()) {
    // The item leaves the list before it is freed, so code run by its destruction no longer finds
    // it there.
    TCollectionItem* item = FItems.back();
    FItems.pop_back();
    TObject::Free(item);
  }
  Changed();
}

void TCollection::Delete(int index)
{
  // Item checks the index, so a bad one throws before the list is touched.
  TCollectionItem* item = Item(index);
  FItems.erase(FItems.begin() + index);
  TObject::Free(item);
  Changed();
}
