// Variant: the value of a field or of a department attribute.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/rtl/SysUtils.h"

// A variant could not be converted to the type asked for.
class EVariantTypeCastError : public Exception {
public:
  using Exception::Exception;
};

class Variant {
public:
  enum class Type { Empty, Null, Text, Integer, Double, Boolean };

  Variant() = default;  // Empty (unassigned)
  Variant(std::string text) : FValue(std::move(text)) {}
  Variant(const char* text) : FValue(std::string(text)) {}
  Variant(int32_t v) : FValue(int64_t(v)) {}
  Variant(int64_t v) : FValue(v) {}
  Variant(double v) : FValue(v) {}
  Variant(bool v) : FValue(v) {}
  static Variant Null()
  {
    Variant v;
    v.FValue = NullTag{};
    return v;
  }

  Type VarType() const;
  bool IsNull() const { return VarType() == Type::Null; }
  bool IsEmpty() const { return VarType() == Type::Empty; }

  // The platform's conversions: text of Null and Empty is empty; integers
  // print in decimal, doubles with up to 15 significant digits.
  std::string AsText() const;
  // Null, and text that is no number, raise EVariantTypeCastError; doubles
  // round to the nearest integer (halves to even), Empty gives 0.
  int32_t AsInteger() const;
  double AsDouble() const;

  bool operator==(const Variant& o) const { return FValue == o.FValue; }

private:
  struct EmptyTag {
    bool operator==(const EmptyTag&) const = default;
  };
  struct NullTag {
    bool operator==(const NullTag&) const = default;
  };
  std::variant<EmptyTag, NullTag, std::string, int64_t, double, bool> FValue;
};

std::string VarToStr(const Variant& v);
int32_t VarToInt(const Variant& v);

// The platform's float-to-text conversion: shortest general form with up to
// 15 significant digits ("1.5", "100", "1E20").
std::string FloatToStr(double value);
