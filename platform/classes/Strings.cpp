/*
 * Keeps lists of text lines with an attached object each. The base class builds name lookup, text
 * splitting, copying and change notices on a few virtual methods, and the string list implements
 * those over a vector. Changes end in Changed, which stays silent while an update count is open;
 * the outermost EndUpdate then raises one notice. A sorted string list finds lines by binary
 * search, which relies on the lines being in Compare order.
 */
#include "platform/classes/Strings.h"

#include <algorithm>

#include "platform/classes/ClassInfo.h"

namespace {

// "Strings = ('a' 'b')" in a stored description replaces the lines.
void SetStringsFromDfm(TObject* obj, const TDfmValue& v, TLoadContext& ctx)
{
  if (v.kind != TDfmValue::Kind::List)
    ctx.Fail(v.line, std::string("expected a list of strings, found a ") + v.KindName());
  auto* list = static_cast<TStrings*>(obj);
  list->BeginUpdate();
  list->Clear();
  for (const TDfmValue& e : v.list) {
    if (e.kind != TDfmValue::Kind::String) ctx.Fail(e.line, std::string("expected a string, found a ") + e.KindName());
    list->Add(e.text);
  }
  list->EndUpdate();
}

constexpr TPropInfo kStringsProps[] = {{"Strings", &SetStringsFromDfm, nullptr}};

}  // namespace

constinit const TClassInfo TStrings::ClassInfo_ = PlainClass<TStrings>("TStrings", kStringsProps);
constinit const TClassInfo TStringList::ClassInfo_ = PlainClass<TStringList>("TStringList");

int TStrings::AddObject(const std::string& s, TObject* obj)
{
  // The count before the insertion is the index the new line gets: with three lines it is 3.
  int i = Count();
  Insert(i, s, obj);
  return i;
}

void TStrings::AddStrings(const TStrings& other)
{
  BeginUpdate();
  for (int i = 0; i < other.Count(); ++i) AddObject(other.Get(i), other.GetObject(i));
  EndUpdate();
}

void TStrings::Assign(const TPersistent* source)
{
  // Any TStrings descendant is accepted as a source; everything else, null included, goes to the
  // base, which throws. The update count rises to 1 here and to 2 inside AddStrings, so OnChange
  // fires once, at the last EndUpdate.
  if (source && source->InheritsFrom(ClassOf<TStrings>())) {
    BeginUpdate();
    Clear();
    AddStrings(*static_cast<const TStrings*>(source));
    EndUpdate();
    return;
  }
  TPersistent::Assign(source);
}

int TStrings::IndexOf(std::string_view s) const
{
  for (int i = 0; i < Count(); ++i)
    if (SameText(Get(i), s)) return i;
  return -1;
}

int TStrings::IndexOfObject(const TObject* obj) const
{
  for (int i = 0; i < Count(); ++i)
    if (GetObject(i) == obj) return i;
  return -1;
}

int TStrings::IndexOfName(std::string_view name) const
{
  for (int i = 0; i < Count(); ++i) {
    const std::string& s = Get(i);
    auto eq = s.find('=');
    // Only the first '=' splits a line: "a=b=c" has the name "a" and the value "b=c". Lines
    // without '=' are skipped, so they do not match even an empty name.
    if (eq != std::string::npos && SameText(std::string_view(s).substr(0, eq), name)) return i;
  }
  return -1;
}

std::string TStrings::Names(int index) const
{
  const std::string& s = Get(index);
  auto eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStrings::ValueFromIndex(int index) const
{
  const std::string& s = Get(index);
  auto eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

std::string TStrings::Values(std::string_view name) const
{
  int i = IndexOfName(name);
  // A missing name and a line "Name=" both give an empty string; IndexOfName tells them apart.
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValue(std::string_view name, const std::string& value)
{
  int i = IndexOfName(name);
  std::string line = std::string(name) + "=" + value;
  // The whole line is replaced, so the name takes the spelling passed in. An empty value keeps the
  // line as "Name=".
  if (i >= 0) Put(i, line);
  else Add(line);
}

std::string TStrings::Text() const
{
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    out += Get(i);
    out += '\n';
  }
  return out;
}

void TStrings::SetText(std::string_view text)
{
  BeginUpdate();
  Clear();
  size_t b = 0;
  // For "a\r\n\nb" this adds "a", an empty line and "b". A break at the very end adds no empty
  // line, since b then equals the size: "a\n" gives one line, which matches what Text writes.
  while (b < text.size()) {
    size_t e = text.find_first_of("\r\n", b);
    if (e == std::string_view::npos) {
      Add(std::string(text.substr(b)));
      break;
    }
    Add(std::string(text.substr(b, e - b)));
    b = e + ((text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ? 2 : 1);
  }
  EndUpdate();
}

void TStrings::EndUpdate()
{
  // The test above zero makes an unmatched EndUpdate harmless to the count.
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TStrings::Changed()
{
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

// ---- TStringList --------------------------------------------------------------

TStringList::~TStringList()
{
  // Frees the objects directly instead of through Clear, so no OnChange is raised during
  // destruction.
  if (FOwnsObjects)
    for (Item& it : FItems) TObject::Free(it.obj);
}

void TStringList::CheckIndex(int index, bool allowEnd) const
{
  // With three lines, 0 to 2 are valid for access, and 3 as well for an insertion at the end.
  int limit = allowEnd ? Count() : Count() - 1;
  if (index < 0 || index > limit) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}

const std::string& TStringList::Get(int index) const
{
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)].s;
}

void TStringList::Put(int index, const std::string& s)
{
  CheckIndex(index);
  FItems[static_cast<size_t>(index)].s = s;
  Changed();
}

TObject* TStringList::GetObject(int index) const
{
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)].obj;
}

void TStringList::PutObject(int index, TObject* obj)
{
  CheckIndex(index);
  FItems[static_cast<size_t>(index)].obj = obj;
  Changed();
}

void TStringList::Insert(int index, const std::string& s, TObject* obj)
{
  CheckIndex(index, true);
  FItems.insert(FItems.begin() + index, Item{s, obj});
  Changed();
}

void TStringList::Delete(int index)
{
  CheckIndex(index);
  // The object is remembered and its line erased first, so code run while it is freed sees the
  // list without it.
  TObject* obj = FItems[static_cast<size_t>(index)].obj;
  FItems.erase(FItems.begin() + index);
  if (FOwnsObjects) TObject::Free(obj);
  Changed();
}

void TStringList::Clear()
{
  // Clearing an empty list raises no change notice.
  if (FItems.empty()) return;
  if (FOwnsObjects)
    for (Item& it : FItems) TObject::Free(it.obj);
  FItems.clear();
  Changed();
}

int TStringList::Compare(std::string_view a, std::string_view b) const
{
  return FCaseSensitive ? a.compare(b) : CompareText(a, b);
}

bool TStringList::Find(std::string_view s, int& index) const
{
  int lo = 0, hi = Count() - 1;
  bool found = false;
  // An equal line does not end the search; it moves on to the left, so lo ends at the first equal
  // line or at the insertion point. In a, b, b, c a search for b tests index 1, then 0, and gives
  // 1.
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = Compare(FItems[static_cast<size_t>(mid)].s, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) found = true;
    }
  }
  index = lo;
  return found;
}

int TStringList::AddObject(const std::string& s, TObject* obj)
{
  if (!FSorted) return TStrings::AddObject(s, obj);
  int i;
  // Duplicates are looked at only in a sorted list. dupIgnore returns the existing line's index
  // and leaves its object as it was; dupAccept falls through and inserts ahead of the equal lines.
  if (Find(s, i)) {
    if (FDuplicates == dupIgnore) return i;
    if (FDuplicates == dupError) throw EListError("String list does not allow duplicates");
  }
  FItems.insert(FItems.begin() + i, Item{s, obj});
  Changed();
  return i;
}

int TStringList::IndexOf(std::string_view s) const
{
  if (!FSorted) {
    for (int i = 0; i < Count(); ++i)
      if (Compare(FItems[static_cast<size_t>(i)].s, s) == 0) return i;
    return -1;
  }
  int i;
  return Find(s, i) ? i : -1;
}

void TStringList::SetSorted(bool sorted)
{
  if (sorted == FSorted) return;
  // The stable sort keeps equal lines in their former order. Switching sorting off leaves the
  // lines where they are.
  if (sorted)
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const Item& a, const Item& b) { return Compare(a.s, b.s) < 0; });
  FSorted = sorted;
}
