/*
 * Converts a Variant to text, integer or double by switching on the kind of value it holds. Text
 * goes through TryStrToInt or ParseDouble, doubles through RoundToInt or FloatToStr, and a
 * conversion that cannot be done ends in CastError, which throws EVariantTypeCastError naming the
 * source and target types.
 */
#include "platform/rtl/Variant.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

const char* TypeName(Variant::Type t)
{
  switch (t) {
    case Variant::Type::Empty: return "(Empty)";
    case Variant::Type::Null: return "(Null)";
    case Variant::Type::Text: return "(String)";
    case Variant::Type::Integer: return "(Int64)";
    case Variant::Type::Double: return "(Double)";
    case Variant::Type::Boolean: return "(Boolean)";
  }
  return "(Unknown)";
}

// Being noreturn lets a switch case end with this call without falling into the next case.
[[noreturn]] void CastError(Variant::Type from, const char* to)
{
  throw EVariantTypeCastError(std::string("Could not convert variant of type ") + TypeName(from) + " into type " + to);
}

int32_t RoundToInt(double d, Variant::Type from)
{
  double r = std::nearbyint(d);  // default rounding mode: halves to even
  // The negated test also catches NaN, for which both comparisons are false; the cast below would
  // be undefined for such values.
  if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max()))
    CastError(from, "(Integer)");
  return static_cast<int32_t>(r);
}

bool ParseDouble(const std::string& s, double& out)
{
  std::string t = Trim(s);
  if (t.empty()) return false;
  char* end = nullptr;
  out = std::strtod(t.c_str(), &end);
  // strtod must stop at the very end, so "12abc" fails, and an overflow such as "1E999" fails
  // because the result is infinite.
  return end == t.c_str() + t.size() && std::isfinite(out);
}

}  // namespace

// The enumerators of Type must stay in the order of FValue's alternatives, since the index is cast
// directly.
Variant::Type Variant::VarType() const { return static_cast<Type>(FValue.index()); }

std::string Variant::AsText() const
{
  switch (VarType()) {
    case Type::Empty:
    case Type::Null: return std::string();
    case Type::Text: return std::get<std::string>(FValue);
    case Type::Integer: return std::to_string(std::get<int64_t>(FValue));
    case Type::Double: return FloatToStr(std::get<double>(FValue));
    case Type::Boolean: return std::get<bool>(FValue) ? "True" : "False";
  }
  return std::string();
}

int32_t Variant::AsInteger() const
{
  switch (VarType()) {
    case Type::Empty: return 0;
    case Type::Null: CastError(Type::Null, "(Integer)");
    case Type::Text: {
      const std::string& s = std::get<std::string>(FValue);
      int32_t v;
      if (TryStrToInt(s, v)) return v;
      double d;
      // Text with a fraction or an exponent gets here: "2.5" gives 2, "3.5" gives 4 and "1E3"
      // gives 1000.
      if (ParseDouble(s, d)) return RoundToInt(d, Type::Text);
      CastError(Type::Text, "(Integer)");
    }
    case Type::Integer: {
      int64_t v = std::get<int64_t>(FValue);
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        CastError(Type::Integer, "(Integer)");
      return static_cast<int32_t>(v);
    }
    case Type::Double: return RoundToInt(std::get<double>(FValue), Type::Double);
    // True is -1, not 1, here and in AsDouble.
    case Type::Boolean: return std::get<bool>(FValue) ? -1 : 0;
  }
  CastError(VarType(), "(Integer)");
}

double Variant::AsDouble() const
{
  switch (VarType()) {
    case Type::Empty: return 0;
    case Type::Null: CastError(Type::Null, "(Double)");
    case Type::Text: {
      double d;
      if (ParseDouble(std::get<std::string>(FValue), d)) return d;
      CastError(Type::Text, "(Double)");
    }
    // Integers beyond 2^53 in size may lose their low digits.
    case Type::Integer: return static_cast<double>(std::get<int64_t>(FValue));
    case Type::Double: return std::get<double>(FValue);
    case Type::Boolean: return std::get<bool>(FValue) ? -1 : 0;
  }
  CastError(VarType(), "(Double)");
}

std::string VarToStr(const Variant& v) { return v.AsText(); }
int32_t VarToInt(const Variant& v) { return v.AsInteger(); }

std::string FloatToStr(double value)
{
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15G", value);
  std::string s = buf;
  // %G writes "1E+20"; the platform writes "1E20" and "1E-5".
  auto e = s.find('E');
  if (e != std::string::npos) {
    // "1E-05" splits into "1" and "-05"; neg keeps the sign while the sign and leading zeros are
    // cut, leaving "5".
    std::string mant = s.substr(0, e), ex = s.substr(e + 1);
    bool neg = !ex.empty() && ex[0] == '-';
    if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) ex.erase(0, 1);
    while (ex.size() > 1 && ex[0] == '0') ex.erase(0, 1);
    s = mant + "E" + (neg ? "-" : "") + ex;
  }
  return s;
}
