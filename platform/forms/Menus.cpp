/*
 * Keeps menus as trees of items under an invisible root and reports changes to whoever displays
 * them. A change to an item climbs to the root, which alone knows its menu, and from there reaches
 * OnChange, or is noted for later while an update is open. Merging moves no items: the main menu
 * remembers the other menu, and MergedItems works out the combined bar on each call.
 */
#include "platform/forms/Menus.h"

#include <algorithm>
#include <set>

#include "platform/classes/ClassInfo.h"
#include "platform/forms/ImgList.h"

namespace {

constexpr TPropInfo kMenuItemProps[] = {
    T_PROP("Caption", &TMenuItem::SetCaption),       T_PROP("GroupIndex", &TMenuItem::SetGroupIndex),
    T_PROP("ImageIndex", &TMenuItem::SetImageIndex), T_PROP("ShortCut", &TMenuItem::SetShortCut),
    T_PROP("Visible", &TMenuItem::SetVisible),       T_PROP("Enabled", &TMenuItem::SetEnabled),
    T_PROP("Checked", &TMenuItem::SetChecked),       T_PROP("Hint", &TMenuItem::SetHint),
    T_EVENT("OnClick", &TMenuItem::OnClick),
};

constexpr TPropInfo kMenuProps[] = {
    T_PROP("Images", &TMenu::SetImages),
};

constexpr TPropInfo kMainMenuProps[] = {
    T_PROP("AutoMerge", &TMainMenu::SetAutoMerge),
};

}  // namespace

constinit const TClassInfo TMenuItem::ClassInfo_ = ComponentClass<TMenuItem>("TMenuItem", kMenuItemProps);
constinit const TClassInfo TMenu::ClassInfo_ = PlainClass<TMenu>("TMenu", kMenuProps);
constinit const TClassInfo TMainMenu::ClassInfo_ = ComponentClass<TMainMenu>("TMainMenu", kMainMenuProps);

// Modifiers come out in the fixed order Ctrl, Shift, Alt: 0x4050 is scCtrl plus 'P' and gives
// "Ctrl+P".
std::string ShortCutToText(TShortCut s)
{
  if (s == 0) return std::string();
  std::string t;
  if (s & scCtrl) t += "Ctrl+";
  if (s & scShift) t += "Shift+";
  if (s & scAlt) t += "Alt+";
  // Letters and digits stand for themselves. Function keys start at 0x70, so 0x74 gives 0x74 -
  // 0x6F = "F5". A key without a name here appears as its decimal code, 0x21 as "#33".
  unsigned key = s & 0xFF;
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) t += char(key);
  else if (key >= 0x70 && key <= 0x87) t += "F" + std::to_string(key - 0x6F);
  else if (key == 0x2E) t += "Del";
  else if (key == 0x0D) t += "Enter";
  else if (key == 0x1B) t += "Esc";
  else t += "#" + std::to_string(key);
  return t;
}

// ---- TMenuItem ----------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem()
{
  if (FParent) FParent->Remove(this);
  // Items still listed here outlive their parent, so their back pointers are cleared. After
  // BeforeDestruction the list is already empty.
  for (TMenuItem* child : FItems) child->FParent = nullptr;
}

void TMenuItem::BeforeDestruction()
{
  TComponent::BeforeDestruction();
  // Sub-items that no component owns belong to this item.
  while (!FItems.empty()) {
    // The child is unlinked on both sides before it is freed; otherwise its own destruction would
    // call Remove on this item and change the list under the loop. A child with an owner is only
    // detached and left to that owner.
    TMenuItem* child = FItems.back();
    FItems.pop_back();
    child->FParent = nullptr;
    if (!child->Owner()) TObject::Free(child);
  }
  if (FParent) FParent->Remove(this);
}

void TMenuItem::SetGroupIndex(int32_t v)
{
  // Checked before narrowing to a byte, where 256 would turn into 0.
  if (v < 0 || v > 255) throw EListError("GroupIndex must lie between 0 and 255");
  FGroupIndex = static_cast<uint8_t>(v);
  Changed();
}

TMenuItem* TMenuItem::Items(int index) const
{
  if (index < 0 || index >= Count()) throw EListError("Menu index out of bounds (" + IntToStr(index) + ")");
  return FItems[static_cast<size_t>(index)];
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item)
{
  // An item has at most one parent and must be removed before it goes elsewhere. Both checks
  // precede any change, so a failed call leaves the tree as it was. An index equal to Count()
  // appends.
  if (item->FParent) throw EComponentError("Menu item '" + item->Name() + "' is already inserted");
  if (index < 0 || index > Count()) throw EListError("Menu index out of bounds (" + IntToStr(index) + ")");
  FItems.insert(FItems.begin() + index, item);
  item->FParent = this;
  Changed();
}

void TMenuItem::Remove(TMenuItem* item)
{
  // An item that is not a direct child is ignored without an event. A removed item is detached,
  // not freed.
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  item->FParent = nullptr;
  Changed();
}

int TMenuItem::IndexOf(const TMenuItem* item) const
{
  auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

TMenu* TMenuItem::GetParentMenu() const
{
  const TMenuItem* i = this;
  while (i->FParent) i = i->FParent;
  // Null for an item whose topmost parent is not the root of a menu; changes to such an item are
  // reported to nobody.
  return i->FMenu;
}

void TMenuItem::Click()
{
  if (FEnabled && OnClick) OnClick(this);
}

void TMenuItem::SetParentComponent(TComponent* value)
{
  // Null leaves the item where it is.
  if (!value) return;
  // An inherited item named again in a descendant's description is in place.
  if (FParent &&
      (FParent == value || (value->InheritsFrom(ClassOf<TMenu>()) && static_cast<TMenu*>(value)->Items() == FParent)))
    return;
  // Under a menu the item goes into the invisible root; a parent of any other class is ignored.
  if (value->InheritsFrom(ClassOf<TMenuItem>())) static_cast<TMenuItem*>(value)->Add(this);
  else if (value->InheritsFrom(ClassOf<TMenu>())) static_cast<TMenu*>(value)->Items()->Add(this);
}

void TMenuItem::Changed()
{
  if (TMenu* m = GetParentMenu()) m->MenuChanged();
}

// ---- TMenu ---------------------------------------------------------------------

TMenu::TMenu(TComponent* owner) : TComponent(owner), FItems(new TMenuItem(nullptr)) { FItems->FMenu = this; }

TMenu::~TMenu()
{
  // The handler and the root's link to this menu go first, so that freeing the items cannot report
  // changes to a menu already being destroyed. The root has no owner, so it is freed here.
  OnChange = nullptr;
  FItems->FMenu = nullptr;
  TObject::Free(FItems);
}

void TMenu::SetImages(TCustomImageList* v)
{
  // Unregisters before registering, so setting the same list again ends with the registration in
  // place.
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = v;
  if (v) v->FreeNotification(this);
  MenuChanged();
}

void TMenu::Notification(TComponent* component, TOperation operation)
{
  // The pointer must not outlive the list, since the next SetImages would call through it.
  if (operation == opRemove && component == FImages) FImages = nullptr;
  TComponent::Notification(component, operation);
}

void TMenu::MenuChanged()
{
  if (FUpdates > 0) FChangedInUpdate = true;
  else if (OnChange && !IsLoading() && !IsDestroying()) OnChange(this);
}

void TMenu::EndUpdate()
{
  // A call without a BeginUpdate is ignored and keeps the counter from going negative. With nested
  // updates only the outermost call goes on, and only if something changed. The counter is then 0,
  // so MenuChanged raises the event instead of setting the flag again.
  if (FUpdates == 0 || --FUpdates > 0 || !FChangedInUpdate) return;
  FChangedInUpdate = false;
  MenuChanged();
}

// ---- TMainMenu ----------------------------------------------------------------

TMainMenu::~TMainMenu() { FMerged = nullptr; }

void TMainMenu::Merge(TMainMenu* menu)
{
  if (menu == FMerged) return;
  if (FMerged) FMerged->RemoveFreeNotification(this);
  FMerged = menu;
  if (menu) menu->FreeNotification(this);
  MenuChanged();
}

void TMainMenu::Unmerge(TMainMenu* menu)
{
  // Does nothing if another menu has been merged since, so a late call cannot undo that newer
  // merge.
  if (menu && menu == FMerged) Merge(nullptr);
}

std::vector<TMenuItem*> TMainMenu::MergedItems() const
{
  std::vector<TMenuItem*> bar;
  const TMenuItem* root = Items();
  // Example: with groups 0, 3, 9 here and 3, 5 in the merged menu, this menu's 3 drops out, the
  // merged 3 and 5 go before 9, and the bar reads 0, 3, 5, 9.
  std::set<int> replaced;
  if (FMerged)
    for (int i = 0; i < FMerged->Items()->Count(); ++i) replaced.insert(FMerged->Items()->Items(i)->GroupIndex());
  for (int i = 0; i < root->Count(); ++i) {
    TMenuItem* it = root->Items(i);
    if (!replaced.count(it->GroupIndex())) bar.push_back(it);
  }
  if (FMerged) {
    // Each search starts behind the item inserted last. Merged items of groups 5 and 3, in that
    // order, therefore stay 5, 3 although 3 is lower.
    size_t after = 0;  // child items keep their own order
    for (int i = 0; i < FMerged->Items()->Count(); ++i) {
      TMenuItem* it = FMerged->Items()->Items(i);
      size_t pos = after;
      while (pos < bar.size() && (bar[pos]->GetParentMenu() == FMerged || bar[pos]->GroupIndex() <= it->GroupIndex()))
        ++pos;
      bar.insert(bar.begin() + static_cast<ptrdiff_t>(pos), it);
      after = pos + 1;
    }
  }
  return bar;
}

void TMainMenu::Notification(TComponent* component, TOperation operation)
{
  if (operation == opRemove && component == FMerged) {
    // Cleared before the event, because a handler that calls MergedItems would otherwise reach
    // into the menu being removed.
    FMerged = nullptr;
    MenuChanged();
  }
  TMenu::Notification(component, operation);
}
