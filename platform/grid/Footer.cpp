/*
 * Splits a footer text into literal runs and page codes, and can join them again with real numbers
 * in place of the codes.
 */
#include "platform/grid/Footer.h"

namespace grid {

std::vector<TFooterPart> ParseFooter(const std::string& text)
{
  std::vector<TFooterPart> parts;
  auto literal = [&](char c) {
    // A default part has Kind Text. Text after a code starts a new part, so "a&Pb" gives three.
    if (parts.empty() || parts.back().Kind != TFooterPart::Text) parts.push_back({});
    parts.back().Literal += c;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    // A trailing ampersand sees '\0' here and stays as text.
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] != '&') literal(text[i]);
    else if (next == 'P') parts.push_back({TFooterPart::PageNumber, {}}), ++i;
    else if (next == 'S') parts.push_back({TFooterPart::PageCount, {}}), ++i;
    else if (next == '&') literal('&'), ++i;
    else literal('&');
  }
  return parts;
}

std::string ExpandFooter(const std::string& text, int page, int pageCount)
{
  std::string out;
  for (const TFooterPart& part : ParseFooter(text)) {
    switch (part.Kind) {
      case TFooterPart::Text: out += part.Literal; break;
      case TFooterPart::PageNumber: out += std::to_string(page); break;
      case TFooterPart::PageCount: out += std::to_string(pageCount); break;
    }
  }
  return out;
}

}  // namespace grid
