// Reader of the text form description format. It only yields values: the
// loader (FormLoader.h) gives them meaning.
//
//   object Name: TClass            (or "inherited Name: TClass", "inline ...")
//     Prop = 12                    integer (also -12, $1F)
//     Prop.Sub = 'text'#20320'x'   string: quoted parts and #code UTF-16 units, joined by +
//     Prop = 1.5                   float
//     Prop = clBtnFace             identifier (enum, boolean, reference, method)
//     Prop = [akLeft, akTop]       set
//     Prop = ('a' 'b')             list
//     Prop = < item X = 1 end >    collection
//     Prop = {0A0B}                binary
//     object Child: TPanel ... end
//   end
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TDfmItem;

struct TDfmValue {
  enum class Kind { Integer, Float, String, Ident, Set, List, Collection, Binary };
  Kind kind = Kind::Integer;
  int line = 0;
  int64_t integer = 0;
  double real = 0;
  std::string text;                   // String (UTF-8), Ident, Binary (raw bytes)
  std::vector<std::string> elements;  // Set
  std::vector<TDfmValue> list;        // List
  std::vector<TDfmItem> items;        // Collection

  const char* KindName() const;
};

struct TDfmProperty {
  std::string name;  // may be dotted: Font.Name
  TDfmValue value;
  int line = 0;
};

struct TDfmItem {
  std::vector<TDfmProperty> props;
  int line = 0;
};

struct TDfmObject {
  enum class Kind { Object, Inherited, Inline };
  Kind kind = Kind::Object;
  std::string name;
  std::string className;
  int line = 0;
  std::vector<TDfmProperty> props;
  std::vector<TDfmObject> children;
};

// Parses one description. Raises EFilerError "FILE:LINE: message" on any
// syntax error; never returns half a tree.
TDfmObject ReadFormDescription(std::string_view text, std::string_view fileName);
