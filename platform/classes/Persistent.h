// TPersistent, collections and the filer error.
#pragma once

#include <vector>

#include "platform/classes/Object.h"
#include "platform/rtl/SysUtils.h"

// Reading a stored description or registering a class failed.
class EFilerError : public Exception {
public:
  using Exception::Exception;
};

// The platform's duplicate-class message, formatted with the class name.
extern const char* const SDuplicateClass;

class TPersistent : public TObject {
  T_CLASS(TPersistent, TObject)
public:
  // Copies the state of another object of a compatible class; the base
  // refuses with EConvertError naming both classes.
  virtual void Assign(const TPersistent* source);
};

class TCollection;

class TCollectionItem : public TPersistent {
  T_CLASS(TCollectionItem, TPersistent)
public:
  explicit TCollectionItem(TCollection* collection) : FCollection(collection) {}
  TCollection* Collection() const { return FCollection; }
  int Index() const;

private:
  TCollection* FCollection;
};

// Owns its items; items are made by the collection's item factory.
class TCollection : public TPersistent {
  T_CLASS(TCollection, TPersistent)
public:
  ~TCollection() override;
  int Count() const { return static_cast<int>(FItems.size()); }
  TCollectionItem* Item(int index) const;
  TCollectionItem* Add();
  void Clear();
  void Delete(int index);

protected:
  virtual TCollectionItem* NewItem() = 0;
  virtual void Changed() {}

private:
  std::vector<TCollectionItem*> FItems;
};
