// Names of enumeration values and sets, for stored descriptions and messages.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>

template <class E>
struct TEnumName {
  const char* Name;
  E Value;
};

// Specialise for each enumeration that stored descriptions use:
//   template <> struct TEnumInfo<TAlign> { static constexpr TEnumName<TAlign> Names[] = {...};
//                                          static constexpr bool AcceptsInteger = false; };
template <class E>
struct TEnumInfo;

template <class E>
concept NamedEnum = requires
{
  TEnumInfo<E>::Names;
};

template <NamedEnum E>
const char* EnumName(E value)
{
  for (const auto& n : TEnumInfo<E>::Names)
    if (n.Value == value) return n.Name;
  return "?";
}

// A set of enumeration values (at most 64), as the platform's set types.
template <class E>
class TSet {
public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> values)
  {
    for (E v : values) Include(v);
  }
  constexpr bool Contains(E v) const { return (FBits >> unsigned(v)) & 1u; }
  constexpr TSet& Include(E v)
  {
    FBits |= uint64_t(1) << unsigned(v);
    return *this;
  }
  constexpr TSet& Exclude(E v)
  {
    FBits &= ~(uint64_t(1) << unsigned(v));
    return *this;
  }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr uint64_t Bits() const { return FBits; }
  constexpr bool operator==(const TSet&) const = default;

private:
  uint64_t FBits = 0;
};
