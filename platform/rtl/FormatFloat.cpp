/*
 * Turns a double into text by a picture such as "#,##0.00". The picture is parsed into counts of
 * forced and optional digits with literal text on either side, and the value into at most 15
 * decimal digits with a point position. Rounding, padding and grouping then work on digit strings,
 * not on the double. A malformed picture throws EConvertError; NaN, infinities and an empty or
 * General picture are answered before any parsing.
 */
#include "platform/rtl/FormatFloat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/rtl/SysUtils.h"

namespace {

struct Picture {
  std::string Prefix, Suffix;
  int MinInt = 0;  // '0's before the point
  int MinDec = 0;  // '0's after the point
  int MaxDec = 0;  // all placeholders after the point
  bool Group = false;
};

bool IsPlaceholder(char c) { return c == '0' || c == '#'; }

Picture ParsePicture(std::string_view p)
{
  Picture pic;
  size_t first = p.find_first_of("0#");
  if (first == std::string_view::npos)
    throw EConvertError("Number format '" + std::string(p) + "' has no digit placeholder");
  size_t last = p.find_last_of("0#");
  // A point directly before the first placeholder belongs to the number (".00").
  if (first > 0 && p[first - 1] == '.') --first;
  // Whatever lies outside the placeholders is literal: "$#,##0.00 net" gives the prefix "$" and
  // the suffix " net".
  pic.Prefix = std::string(p.substr(0, first));
  pic.Suffix = std::string(p.substr(last + 1));
  bool afterPoint = false;
  for (size_t i = first; i <= last; ++i) {
    char c = p[i];
    if (c == '.') {
      if (afterPoint) throw EConvertError("Number format '" + std::string(p) + "' has two decimal points");
      afterPoint = true;
    } else if (c == ',') {
      if (afterPoint) throw EConvertError("Number format '" + std::string(p) + "' groups digits after the point");
      pic.Group = true;
    } else if (IsPlaceholder(c)) {
      if (afterPoint) {
        // A '0' after a '#' still forces all decimals up to it.
        ++pic.MaxDec;
        // "0.0#" gives MinDec 1 and MaxDec 2, while "0.#0" gives 2 for both.
        if (c == '0') pic.MinDec = pic.MaxDec;
      } else if (c == '0') {
        ++pic.MinInt;
      }
    } else {
      throw EConvertError("Number format '" + std::string(p) + "' has '" + std::string(1, c) + "' among its digits");
    }
  }
  if (pic.MaxDec > 30) throw EConvertError("Number format '" + std::string(p) + "' has more than 30 decimals");
  return pic;
}

// The 15 significant digits of |value| and the number of digits before the point.
// to_chars gives printf's "%.14e" digits, correctly rounded, six times as fast
// (a detail table formats a hundred thousand amounts).
void Digits15(double value, std::string& digits, int& pointPos)
{
  char buf[40];
  const std::to_chars_result r =
      std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific, 14);
  *r.ptr = '\0';
  digits.clear();
  const char* s = buf;
  for (; *s && *s != 'e'; ++s)
    if (*s >= '0' && *s <= '9') digits += *s;
  int exponent = *s == 'e' ? std::atoi(s + 1) : 0;
  // 1234.5 is 1.2345e+03, so four digits stand before the point. 0.05 is 5e-02 and gives -1: one
  // zero between the point and the first digit.
  pointPos = exponent + 1;
  if (digits.find_first_not_of('0') == std::string::npos) {
    digits = "0";
    pointPos = 1;
  }
}

std::string General(double value)
{
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", value);
  std::string s = buf;
  if (s == "-0") s = "0";
  return s;
}

}  // namespace

std::string FormatFloat(std::string_view picture, double value)
{
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (picture.empty() || SameText(picture, "General")) return General(value);
  Picture pic = ParsePicture(picture);

  std::string digits;
  int pointPos;
  Digits15(value, digits, pointPos);

  // Round the decimal digit string half away from zero to MaxDec decimals.
  int keep = pointPos + pic.MaxDec;
  // 0.001 at one decimal has pointPos -2 and keep -1, so even its first digit lies too far right
  // to round up.
  if (keep < 0) {
    digits = "0";
    pointPos = 1;
  } else if (keep < static_cast<int>(digits.size())) {
    // 1.005 under "0.00" keeps "100", and the 5 that follows rounds it up to 1.01.
    bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
      int i = keep - 1;
      for (; i >= 0; --i) {
        if (digits[i] == '9') {
          digits[i] = '0';
        } else {
          ++digits[i];
          break;
        }
      }
      // The carry ran off the front: 9.99 at one decimal becomes "100" with two digits before the
      // point. With no digit kept it works too, and 0.05 becomes 0.1.
      if (i < 0) {
        digits.insert(digits.begin(), '1');
        ++pointPos;
      }
    }
    if (digits.empty()) {
      digits = "0";
      pointPos = 1;
    }
  }

  // Split into integer and fractional digit strings.
  std::string intPart, fracPart;
  if (pointPos > 0) {
    intPart = digits.substr(0, std::min<size_t>(pointPos, digits.size()));
    // A value above 15 digits is filled up with zeros: 1e20 has pointPos 21 and gets six.
    if (static_cast<int>(intPart.size()) < pointPos) intPart.append(pointPos - intPart.size(), '0');
    if (static_cast<int>(digits.size()) > pointPos) fracPart = digits.substr(pointPos);
  } else {
    fracPart = std::string(-pointPos, '0') + digits;
  }
  if (static_cast<int>(fracPart.size()) > pic.MaxDec) fracPart.resize(pic.MaxDec);
  if (static_cast<int>(fracPart.size()) < pic.MaxDec) fracPart.append(pic.MaxDec - fracPart.size(), '0');
  while (static_cast<int>(fracPart.size()) > pic.MinDec && fracPart.back() == '0') fracPart.pop_back();

  // Leading zeros go first so that MinInt alone decides them: 0.5 is ".50" under "#.00" and "0.50"
  // under "0.00".
  size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? std::string() : intPart.substr(nz);
  // Tested after rounding, so -0.001 under "0.00" prints without a minus sign.
  bool isZero = intPart.empty() && fracPart.find_first_not_of('0') == std::string::npos;
  if (static_cast<int>(intPart.size()) < pic.MinInt) intPart.insert(0, pic.MinInt - intPart.size(), '0');

  if (pic.Group && intPart.size() > 3) {
    std::string grouped;
    for (size_t i = 0; i < intPart.size(); ++i) {
      // 1234567 gets commas where 6 and 3 digits remain. Padding zeros are grouped too: 5 under
      // "0,000" is "0,005".
      if (i > 0 && (intPart.size() - i) % 3 == 0) grouped += ',';
      grouped += intPart[i];
    }
    intPart = std::move(grouped);
  }

  std::string out;
  if (value < 0 && !isZero) out += '-';
  out += pic.Prefix;
  out += intPart;
  if (!fracPart.empty()) {
    out += '.';
    out += fracPart;
  }
  out += pic.Suffix;
  return out;
}
