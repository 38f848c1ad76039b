// The codes of a footer text, read in one place for every output: &P the
// page number, &S the page count, && an ampersand; any other ampersand is
// text.
#pragma once

#include <string>
#include <vector>

namespace grid {

struct TFooterPart {
  enum TKind { Text, PageNumber, PageCount };
  TKind Kind = Text;
  std::string Literal;  // a Text part's characters, && read as one ampersand
};

// The footer text's parts in order; adjacent text is one part.
std::vector<TFooterPart> ParseFooter(const std::string& text);

// A footer text with &P, &S and && replaced.
std::string ExpandFooter(const std::string& text, int page, int pageCount);

}  // namespace grid
