/*
 * Turns parsed form-description values into C++ values for property setters, and reports those
 * that do not fit. Each conversion checks the value's kind, and its range where the target is
 * narrower, before casting; a mismatch ends in Fail, which throws, so no setter receives a
 * half-converted value.
 */
#include "platform/classes/ClassInfo.h"

#include <limits>

void TLoadContext::Fail(int line, const std::string& message)
{
  // The message reads like "Main.dfm:12: integer out of range", with the name supplied by the
  // concrete context.
  throw EFilerError(std::string(FileName()) + ":" + std::to_string(line) + ": " + message);
}

int32_t TDfmConvert<int32_t>::From(const TDfmValue& v, TLoadContext& ctx)
{
  if (v.kind != TDfmValue::Kind::Integer) ctx.Fail(v.line, std::string("expected an integer, found a ") + v.KindName());
  if (v.integer < std::numeric_limits<int32_t>::min() || v.integer > std::numeric_limits<int32_t>::max())
    ctx.Fail(v.line, "integer out of range");
  return static_cast<int32_t>(v.integer);
}

uint16_t TDfmConvert<uint16_t>::From(const TDfmValue& v, TLoadContext& ctx)
{
  if (v.kind != TDfmValue::Kind::Integer) ctx.Fail(v.line, std::string("expected an integer, found a ") + v.KindName());
  // 65535 passes; 65536 and -1 are refused instead of wrapping.
  if (v.integer < 0 || v.integer > 0xFFFF) ctx.Fail(v.line, "integer out of range");
  return static_cast<uint16_t>(v.integer);
}

bool TDfmConvert<bool>::From(const TDfmValue& v, TLoadContext& ctx)
{
  // Only the identifiers count: an integer 0 or 1 fails here.
  if (v.kind == TDfmValue::Kind::Ident) {
    if (SameText(v.text, "True")) return true;
    if (SameText(v.text, "False")) return false;
  }
  ctx.Fail(v.line, "expected True or False");
}

double TDfmConvert<double>::From(const TDfmValue& v, TLoadContext& ctx)
{
  if (v.kind == TDfmValue::Kind::Float) return v.real;
  // A whole number such as 12 is accepted for a floating-point property.
  if (v.kind == TDfmValue::Kind::Integer) return static_cast<double>(v.integer);
  ctx.Fail(v.line, std::string("expected a number, found a ") + v.KindName());
}

std::string TDfmConvert<std::string>::From(const TDfmValue& v, TLoadContext& ctx)
{
  if (v.kind != TDfmValue::Kind::String) ctx.Fail(v.line, std::string("expected a string, found a ") + v.KindName());
  return v.text;
}
