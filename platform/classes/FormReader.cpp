/*
 * Parses description text into a tree of TDfmObject by recursive descent, reading characters
 * directly with no separate token stage. Object reads a header, then its properties and nested
 * objects up to 'end'; Value picks the kind of value from its first character and calls itself for
 * lists and collections. All routines share one cursor and line counter, and each leaves the
 * cursor just past what it read. An error throws at once, so the caller gets either a whole tree
 * or none.
 */
#include "platform/classes/FormReader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/classes/Persistent.h"
#include "platform/rtl/Utf.h"

const char* TDfmValue::KindName() const
{
  switch (kind) {
    case Kind::Integer: return "integer";
    case Kind::Float: return "float";
    case Kind::String: return "string";
    case Kind::Ident: return "identifier";
    case Kind::Set: return "set";
    case Kind::List: return "list";
    case Kind::Collection: return "collection";
    case Kind::Binary: return "binary";
  }
  return "value";
}

namespace {

// Nesting beyond this is refused: no description needs it, and unbounded
// recursion on hostile input would exhaust the stack.
constexpr int kMaxDepth = 64;

// Holds only views, so the text and file name must outlive the parser. The tree receives copies
// and does not depend on them.
class Parser {
public:
  Parser(std::string_view text, std::string_view file) : s(text), file(file) {}

  TDfmObject Document()
  {
    SkipBlank();
    TDfmObject root = Object(0);
    SkipBlank();
    if (pos < s.size()) Fail("text after the final 'end'");
    return root;
  }

private:
  std::string_view s;
  std::string_view file;
  size_t pos = 0;
  int line = 1;

  [[noreturn]] void Fail(const std::string& what) const
  {
    throw EFilerError(std::string(file) + ":" + std::to_string(line) + ": " + what);
  }

  bool AtEnd() const { return pos >= s.size(); }
  // Gives a zero character at the end, which matches no syntax, so callers can compare without a
  // bounds check. A zero byte in the text looks the same, so the end itself is tested with AtEnd.
  char Peek() const { return pos < s.size() ? s[pos] : '\0'; }

  // The only place that steps over a newline, which keeps the line counter right. A comment stops
  // before its newline so that the loop counts it.
  void SkipBlank()
  {
    while (pos < s.size()) {
      char c = s[pos];
      if (c == '\n') {
        ++line;
        ++pos;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos;
      } else if (c == '/' && pos + 1 < s.size() && s[pos + 1] == '/') {
        while (pos < s.size() && s[pos] != '\n') ++pos;
      } else {
        break;
      }
    }
  }

  static bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
  static bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

  std::string Ident(const char* what)
  {
    SkipBlank();
    if (!IsIdentStart(Peek())) Fail(std::string("expected ") + what);
    size_t b = pos;
    while (pos < s.size() && IsIdentChar(s[pos])) ++pos;
    return std::string(s.substr(b, pos - b));
  }

  // An identifier with dots (Font.Name, Owner.Component).
  std::string DottedIdent(const char* what)
  {
    std::string id = Ident(what);
    // A blank before a dot ends the name, but blanks after a dot are skipped, because Ident skips
    // them.
    while (Peek() == '.') {
      ++pos;
      id += '.';
      id += Ident(what);
    }
    return id;
  }

  void Expect(char c)
  {
    SkipBlank();
    if (Peek() != c) Fail(std::string("expected '") + c + "'");
    ++pos;
  }

  // Skips blanks but leaves the word unread. It matches whole words only, so a property called
  // endpoint is not taken for 'end'. Letter case matters.
  bool PeekWord(std::string_view w)
  {
    SkipBlank();
    if (s.substr(pos, w.size()) != w) return false;
    size_t after = pos + w.size();
    return after >= s.size() || !IsIdentChar(s[after]);
  }

  TDfmObject Object(int depth)
  {
    if (depth > kMaxDepth) Fail("objects nested too deeply");
    TDfmObject o;
    // Callers have already skipped blanks, so this is the line of the header keyword.
    o.line = line;
    std::string kw = Ident("'object', 'inherited' or 'inline'");
    if (kw == "object") o.kind = TDfmObject::Kind::Object;
    else if (kw == "inherited") o.kind = TDfmObject::Kind::Inherited;
    else if (kw == "inline") o.kind = TDfmObject::Kind::Inline;
    else Fail("expected 'object', 'inherited' or 'inline', found '" + kw + "'");
    std::string first = Ident("a component name or class");
    SkipBlank();
    // "object Panel1: TPanel" gives a name and a class; "object TPanel" gives only a class and
    // leaves the name empty.
    if (Peek() == ':') {
      ++pos;
      o.name = first;
      o.className = Ident("a class name");
    } else {
      o.className = first;
    }
    SkipBlank();
    if (Peek() == '[') {  // creation order index of inherited children: read and ignore
      ++pos;
      SkipBlank();
      Integer();
      Expect(']');
    }
    for (;;) {
      SkipBlank();
      if (AtEnd()) Fail("missing 'end' of object '" + o.name + "'");
      if (PeekWord("end")) {
        pos += 3;
        return o;
      }
      // Children and properties go into separate lists, so their order relative to each other in
      // the text is not kept.
      if (PeekWord("object") || PeekWord("inherited") || PeekWord("inline")) {
        o.children.push_back(Object(depth + 1));
        continue;
      }
      TDfmProperty p;
      p.line = line;
      p.name = DottedIdent("a property name or 'end'");
      Expect('=');
      // Objects and values share one depth count, so the limit covers both kinds of nesting
      // together.
      p.value = Value(depth + 1);
      o.props.push_back(std::move(p));
    }
  }

  int64_t Integer()
  {
    SkipBlank();
    size_t b = pos;
    bool neg = false;
    // The sign is read here because from_chars takes none for an unsigned type. It comes before
    // '$', so -$1F gives -31.
    if (Peek() == '-' || Peek() == '+') {
      neg = Peek() == '-';
      ++pos;
    }
    int base = 10;
    if (Peek() == '$') {
      base = 16;
      ++pos;
    }
    size_t db = pos;
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data() + pos, s.data() + s.size(), v, base);
    if (ec != std::errc() || p == s.data() + db) {
      pos = b;
      Fail("invalid number");
    }
    pos = static_cast<size_t>(p - s.data());
    // Limits the magnitude to INT64_MAX, so the negation below cannot overflow. The lowest int64_t
    // value is therefore refused.
    if (v > static_cast<uint64_t>(INT64_MAX)) Fail("number out of range");
    return neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  }

  // Quoted parts and #codes, joined by '+' across lines. #codes are UTF-16
  // units; a surrogate pair given as two codes makes one character.
  std::string String()
  {
    std::string out;
    // A high surrogate waiting for its other half; zero means none, as no surrogate is zero.
    // #55357#56832 yields the single character U+1F600.
    uint32_t pendingHigh = 0;
    // Writes nothing: it raises an error if a high surrogate is still waiting, so anything but a
    // low surrogate after one is refused.
    auto flushHigh = [&] {
      if (pendingHigh) Fail("unpaired surrogate in string");
    };
    for (;;) {
      SkipBlank();
      char c = Peek();
      if (c == '\'') {
        flushHigh();
        ++pos;
        for (;;) {
          if (AtEnd() || s[pos] == '\n') Fail("unterminated string");
          if (s[pos] == '\'') {
            // A doubled quote stands for one quote: 'it''s' gives it's.
            if (pos + 1 < s.size() && s[pos + 1] == '\'') {
              out += '\'';
              pos += 2;
              continue;
            }
            ++pos;
            break;
          }
          out += s[pos++];
        }
      } else if (c == '#') {
        ++pos;
        // Codes may also be hexadecimal, as in #$20AC, since Integer reads them.
        int64_t code = Integer();
        if (code < 0 || code > 0xFFFF) Fail("character code out of range");
        uint32_t u = static_cast<uint32_t>(code);
        if (u >= 0xD800 && u <= 0xDBFF) {
          flushHigh();
          pendingHigh = u;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
          if (!pendingHigh) Fail("unpaired surrogate in string");
          out += WideToUtf8(std::u16string{char16_t(pendingHigh), char16_t(u)});
          pendingHigh = 0;
        } else {
          flushHigh();
          out += WideToUtf8(std::u16string(1, char16_t(u)));
        }
      } else {
        break;
      }
      // A '+' continues the string on the next part.
      size_t save = pos;
      // Looking for '+' may cross lines. If none follows, both position and line go back, or the
      // newlines would be counted twice.
      int saveLine = line;
      SkipBlank();
      if (Peek() == '+') {
        ++pos;
        SkipBlank();
        if (Peek() != '\'' && Peek() != '#') Fail("expected a string after '+'");
      } else {
        pos = save;
        line = saveLine;
        // Without '+', a part continues the string only if it touches the previous one, as in
        // 'a'#13'b'. In a list, 'a' 'b' stays two strings.
        char n = Peek();
        if (n != '\'' && n != '#') break;
      }
    }
    flushHigh();
    return out;
  }

  TDfmValue Value(int depth)
  {
    if (depth > kMaxDepth) Fail("values nested too deeply");
    SkipBlank();
    TDfmValue v;
    v.line = line;
    char c = Peek();
    if (c == '\'' || c == '#') {
      v.kind = TDfmValue::Kind::String;
      v.text = String();
    } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '$') {
      // The start is kept because Integer stops at the '.', and a float is then read again from
      // here. For 1.5 Integer returns 1, which is dropped. The digits before the dot must still
      // fit Integer's range.
      size_t b = pos;
      bool hex = false;
      size_t q = pos;
      if (q < s.size() && (s[q] == '-' || s[q] == '+')) ++q;
      if (q < s.size() && s[q] == '$') hex = true;
      int64_t n = Integer();
      if (!hex && Peek() == '.') {  // float: re-read the whole literal
        size_t e = pos + 1;
        // A sign belongs to the number only directly after an exponent letter.
        while (e < s.size() && ((s[e] >= '0' && s[e] <= '9') || s[e] == 'e' || s[e] == 'E' ||
                                ((s[e] == '-' || s[e] == '+') && (s[e - 1] == 'e' || s[e - 1] == 'E'))))
          ++e;
        std::string lit(s.substr(b, e - b));
        char* end = nullptr;
        double d = std::strtod(lit.c_str(), &end);
        // The whole literal must convert, so 1.5e is refused, as is a value too large for a
        // double, such as 1.0e999.
        if (end != lit.c_str() + lit.size() || !std::isfinite(d)) Fail("invalid number");
        pos = e;
        v.kind = TDfmValue::Kind::Float;
        v.real = d;
      } else {
        v.kind = TDfmValue::Kind::Integer;
        v.integer = n;
      }
    } else if (IsIdentStart(c)) {
      v.kind = TDfmValue::Kind::Ident;
      v.text = DottedIdent("a value");
    } else if (c == '[') {
      ++pos;
      v.kind = TDfmValue::Kind::Set;
      SkipBlank();
      // An empty set is allowed, but a comma must be followed by another element.
      if (Peek() != ']') {
        for (;;) {
          v.elements.push_back(Ident("a set element"));
          SkipBlank();
          if (Peek() == ',') {
            ++pos;
            continue;
          }
          break;
        }
      }
      Expect(']');
    } else if (c == '(') {
      ++pos;
      v.kind = TDfmValue::Kind::List;
      // Elements are separated by blanks alone; a comma would reach Value and be refused as an
      // unexpected character.
      for (;;) {
        SkipBlank();
        if (AtEnd()) Fail("missing ')'");
        if (Peek() == ')') {
          ++pos;
          break;
        }
        v.list.push_back(Value(depth + 1));
      }
    } else if (c == '<') {
      ++pos;
      v.kind = TDfmValue::Kind::Collection;
      for (;;) {
        SkipBlank();
        if (AtEnd()) Fail("missing '>'");
        if (Peek() == '>') {
          ++pos;
          break;
        }
        TDfmItem item;
        item.line = line;
        std::string kw = Ident("'item' or '>'");
        if (kw != "item") Fail("expected 'item', found '" + kw + "'");
        // An item holds properties only, up to its own 'end'. Their values may be collections
        // again, one level deeper.
        for (;;) {
          SkipBlank();
          if (AtEnd()) Fail("missing 'end' of collection item");
          if (PeekWord("end")) {
            pos += 3;
            break;
          }
          TDfmProperty p;
          p.line = line;
          p.name = DottedIdent("a property name or 'end'");
          Expect('=');
          p.value = Value(depth + 1);
          item.props.push_back(std::move(p));
        }
        v.items.push_back(std::move(item));
      }
    } else if (c == '{') {
      ++pos;
      v.kind = TDfmValue::Kind::Binary;
      // Two digits make a byte, high half first: 1F gives 1, then 1 * 16 + 15 = 31. Blanks and
      // line breaks may fall anywhere, even within a pair.
      int nibbles = 0;
      unsigned acc = 0;
      for (;;) {
        SkipBlank();
        if (AtEnd()) Fail("missing '}'");
        char h = s[pos];
        if (h == '}') {
          ++pos;
          break;
        }
        int d;
        if (h >= '0' && h <= '9') d = h - '0';
        else if (h >= 'A' && h <= 'F') d = h - 'A' + 10;
        else if (h >= 'a' && h <= 'f') d = h - 'a' + 10;
        else Fail("invalid character in binary data");
        ++pos;
        acc = acc * 16 + unsigned(d);
        if (++nibbles == 2) {
          v.text += char(acc);
          acc = 0;
          nibbles = 0;
        }
      }
      if (nibbles) Fail("odd number of digits in binary data");
    } else if (AtEnd()) {
      Fail("missing value");
    } else {
      Fail(std::string("unexpected character '") + c + "'");
    }
    return v;
  }
};

}  // namespace

TDfmObject ReadFormDescription(std::string_view text, std::string_view fileName)
{
  return Parser(text, fileName).Document();
}
