// TObject and class metadata.
//
// C++ has no class references, so every class derived from TObject carries one
// static TClassInfo: its name, its parent's description, for components a
// virtual constructor, and the tables the form loader reads (stored
// properties, published component fields, published methods). A class
// reference (TClass) is a pointer to that description. The descriptions are
// constant-initialised, so no unit depends on the order of static
// initialisers.
#pragma once

#include <span>
#include <string>
#include <string_view>

class TObject;
struct TGUID;
class TPersistent;
class TComponent;
struct TClassInfo;
struct TPropInfo;
struct TFieldInfo;
struct TMethodInfo;
struct TFormResource;
using TClass = const TClassInfo*;

struct TClassInfo {
  const char* Name;
  TClass Parent;
  // Virtual constructor: creates an instance with an owner. Null for classes
  // that are not components (or are abstract).
  TComponent* (*Create)(TComponent* owner);
  std::span<const TPropInfo> Props;
  std::span<const TFieldInfo> Fields;
  std::span<const TMethodInfo> Methods;
  // The stored form description of this class, or null.
  const TFormResource* Form;

  bool InheritsFrom(TClass ancestor) const;
  std::string_view ClassName() const { return Name; }
};

class TObject {
public:
  static const TClassInfo ClassInfo_;
  virtual TClass ClassType() const { return &ClassInfo_; }

  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  std::string_view ClassName() const { return ClassType()->Name; }
  TClass ClassParent() const { return ClassType()->Parent; }
  bool InheritsFrom(TClass c) const { return ClassType()->InheritsFrom(c); }

  // Runs while the object is still whole (every virtual call reaches the
  // most derived class), before the destructors.
  virtual void BeforeDestruction() {}
  // The interface IID that this object implements, in *OBJ (uncounted), or
  // false and null. Works across modules, where dynamic_cast does not.
  virtual bool GetInterface(const TGUID& iid, void** obj);
  // Frees an object: BeforeDestruction, then delete. Safe on null. An
  // exception from BeforeDestruction passes on after the object is deleted.
  static void Free(TObject* obj);
};

// Declares a class's metadata inside its body.
#define T_CLASS(Self, Parent)                                     \
public:                                                           \
  using inherited = Parent;                                       \
  static const TClassInfo ClassInfo_;                             \
  TClass ClassType() const override { return &Self::ClassInfo_; } \
                                                                  \
private:

template <class T>
constexpr TClass ClassOf()
{
  return &T::ClassInfo_;
}
