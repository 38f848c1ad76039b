// The tables that describe a class to the form loader, and the helpers that
// build them. Each class lists, next to its implementation:
//   - stored properties: name -> setter (converted from the description's value),
//     or name -> sub-object (Font, Items) whose own properties follow a dot;
//   - published component fields: name -> member pointer, set when the loader
//     creates or finds the component of that name;
//   - published methods: name -> member function, bound to event properties.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/classes/Component.h"
#include "platform/classes/FormReader.h"
#include "platform/classes/Strings.h"
#include "platform/classes/TypeInfo.h"

class TLoadContext;

struct TPropInfo {
  const char* Name;
  void (*Set)(TObject* obj, const TDfmValue& value, TLoadContext& ctx);
  TPersistent* (*Object)(TObject* obj);
};

struct TFieldInfo {
  const char* Name;
  // False when the component is not of the field's class.
  bool (*Bind)(TObject* root, TComponent* component);
};

struct TMethodInfo {
  const char* Name;
  const void* Signature;  // identifies the event type the method fits
  void (*Assign)(TObject* root, void* eventSlot);
};

// What the loader offers to property setters while it reads one description.
class TLoadContext {
public:
  virtual ~TLoadContext() = default;
  // Raises EFilerError "FILE:LINE: MESSAGE".
  [[noreturn]] void Fail(int line, const std::string& message);
  virtual std::string_view FileName() const = 0;
  // Resolves NAME once the whole tree is read; an unknown name is an error.
  virtual void AddFixup(int line, std::string name, std::function<void(TComponent*)> apply) = 0;
  // The published method of the root's class (most derived first), or null.
  virtual const TMethodInfo* FindMethod(std::string_view name) = 0;
  virtual TComponent* Root() = 0;
};

// ---- building class descriptions -------------------------------------------

template <class T>
TComponent* CreateInstance(TComponent* owner)
{
  return Create<T>(owner);
}

template <class T>
consteval TClassInfo ComponentClass(const char* name, std::span<const TPropInfo> props = {},
                                    std::span<const TFieldInfo> fields = {}, std::span<const TMethodInfo> methods = {},
                                    const TFormResource* form = nullptr)
{
  return TClassInfo{name, &T::inherited::ClassInfo_, &CreateInstance<T>, props, fields, methods, form};
}

// A class without a virtual constructor (not a component, or abstract).
template <class T>
consteval TClassInfo PlainClass(const char* name, std::span<const TPropInfo> props = {})
{
  return TClassInfo{name, &T::inherited::ClassInfo_, nullptr, props, {}, {}, nullptr};
}

// ---- value conversion -------------------------------------------------------

template <class A, class = void>
struct TDfmConvert;

template <>
struct TDfmConvert<int32_t> {
  static int32_t From(const TDfmValue& v, TLoadContext& ctx);
};
template <>
struct TDfmConvert<uint16_t> {
  static uint16_t From(const TDfmValue& v, TLoadContext& ctx);
};
template <>
struct TDfmConvert<bool> {
  static bool From(const TDfmValue& v, TLoadContext& ctx);
};
template <>
struct TDfmConvert<double> {
  static double From(const TDfmValue& v, TLoadContext& ctx);
};
template <>
struct TDfmConvert<std::string> {
  static std::string From(const TDfmValue& v, TLoadContext& ctx);
};

template <class E>
struct TDfmConvert<E, std::enable_if_t<std::is_enum_v<E>>> {
  static E From(const TDfmValue& v, TLoadContext& ctx)
  {
    if (v.kind == TDfmValue::Kind::Ident) {
      for (const auto& n : TEnumInfo<E>::Names)
        if (SameText(n.Name, v.text)) return n.Value;
      ctx.Fail(v.line, "unknown value '" + v.text + "'");
    }
    if constexpr (TEnumInfo<E>::AcceptsInteger) {
      if (v.kind == TDfmValue::Kind::Integer) return static_cast<E>(v.integer);
    }
    ctx.Fail(v.line, std::string("expected an identifier, found a ") + v.KindName());
  }
};

template <class E>
struct TDfmConvert<TSet<E>> {
  static TSet<E> From(const TDfmValue& v, TLoadContext& ctx)
  {
    if (v.kind != TDfmValue::Kind::Set) ctx.Fail(v.line, std::string("expected a set, found a ") + v.KindName());
    TSet<E> s;
    for (const std::string& e : v.elements)
      s.Include(TDfmConvert<E>::From(TDfmValue{TDfmValue::Kind::Ident, v.line, 0, 0, e, {}, {}, {}}, ctx));
    return s;
  }
};

// ---- property setters -------------------------------------------------------

template <class M>
struct TSetterTraits;
template <class C, class A>
struct TSetterTraits<void (C::*)(A)> {
  using Class = C;
  using Arg = std::remove_cvref_t<A>;
};

template <auto Setter>
void DfmSet(TObject* obj, const TDfmValue& v, TLoadContext& ctx)
{
  using Tr = TSetterTraits<decltype(Setter)>;
  using C = typename Tr::Class;
  using A = typename Tr::Arg;
  C* self = static_cast<C*>(obj);
  if constexpr (std::is_pointer_v<A> && std::is_base_of_v<TComponent, std::remove_pointer_t<A>>) {
    using P = std::remove_pointer_t<A>;
    if (v.kind != TDfmValue::Kind::Ident)
      ctx.Fail(v.line, std::string("expected a component name, found a ") + v.KindName());
    if (SameText(v.text, "nil")) {
      (self->*Setter)(nullptr);
      return;
    }
    int line = v.line;
    std::string name = v.text;
    ctx.AddFixup(line, name, [self, line, name, &ctx](TComponent* c) {
      if (!c->InheritsFrom(ClassOf<P>()))
        ctx.Fail(line,
                 "component '" + name + "' is a " + std::string(c->ClassName()) + ", not a " + ClassOf<P>()->Name);
      (self->*Setter)(static_cast<P*>(c));
    });
  } else {
    (self->*Setter)(TDfmConvert<A>::From(v, ctx));
  }
}

template <class M>
struct TGetterTraits;
template <class C, class R>
struct TGetterTraits<R* (C::*)()> {
  using Class = C;
};

template <auto Getter>
TPersistent* DfmGetObject(TObject* obj)
{
  using C = typename TGetterTraits<decltype(Getter)>::Class;
  return (static_cast<C*>(obj)->*Getter)();
}

// ---- events and methods -------------------------------------------------------

template <class Sig>
struct TSignatureTag {
  static constexpr char Id = 0;
};

template <class M>
struct TMemberTraits;
template <class C, class Sig>
struct TMemberTraits<std::function<Sig> C::*> {
  using Class = C;
  using Signature = Sig;
};
template <class C, class... Args>
struct TMethodTraits;
template <class M>
struct TMethodPtrTraits;
template <class C, class... Args>
struct TMethodPtrTraits<void (C::*)(Args...)> {
  using Class = C;
  using Signature = void(Args...);
};

template <auto Member>
void DfmSetEvent(TObject* obj, const TDfmValue& v, TLoadContext& ctx)
{
  using Tr = TMemberTraits<decltype(Member)>;
  using C = typename Tr::Class;
  if (v.kind != TDfmValue::Kind::Ident)
    ctx.Fail(v.line, std::string("expected a method name, found a ") + v.KindName());
  const TMethodInfo* m = ctx.FindMethod(v.text);
  if (!m) ctx.Fail(v.line, "unknown method '" + v.text + "' of " + std::string(ctx.Root()->ClassName()));
  if (m->Signature != &TSignatureTag<typename Tr::Signature>::Id)
    ctx.Fail(v.line, "method '" + v.text + "' does not fit the event");
  m->Assign(ctx.Root(), &(static_cast<C*>(obj)->*Member));
}

template <auto Method>
void DfmAssignMethod(TObject* root, void* slot)
{
  using Tr = TMethodPtrTraits<decltype(Method)>;
  using C = typename Tr::Class;
  auto* ev = static_cast<std::function<typename Tr::Signature>*>(slot);
  C* self = static_cast<C*>(root);
  *ev = [self](auto&&... args) { (self->*Method)(std::forward<decltype(args)>(args)...); };
}

template <auto Field>
struct TFieldTraits;
template <class C, class P, P* C::*Field>
struct TFieldTraits<Field> {
  using Class = C;
  using Type = P;
};

template <auto Field>
bool DfmBindField(TObject* root, TComponent* c)
{
  using Tr = TFieldTraits<Field>;
  if (!c->InheritsFrom(ClassOf<typename Tr::Type>())) return false;
  static_cast<typename Tr::Class*>(root)->*Field = static_cast<typename Tr::Type*>(c);
  return true;
}

#define T_PROP(Name, Setter) \
  TPropInfo { Name, &DfmSet<Setter>, nullptr }
#define T_OBJPROP(Name, Getter) \
  TPropInfo { Name, nullptr, &DfmGetObject<Getter> }
#define T_EVENT(Name, Member) \
  TPropInfo { Name, &DfmSetEvent<Member>, nullptr }
// A stored property that the model accepts and does not keep (design-time data).
#define T_IGNORED(Name) \
  TPropInfo { Name, &DfmIgnore, nullptr }
#define T_FIELD(Class, Field) \
  TFieldInfo { #Field, &DfmBindField < &Class::Field> }
#define T_METHOD(Class, Method)                                                                        \
  TMethodInfo                                                                                          \
  {                                                                                                    \
#Method, &TSignatureTag < typename TMethodPtrTraits < decltype(&Class::Method)> ::Signature> ::Id, \
        &DfmAssignMethod < &Class::Method>                                                             \
  }

void DfmIgnore(TObject*, const TDfmValue&, TLoadContext&);
