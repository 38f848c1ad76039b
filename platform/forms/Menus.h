// Main menus and menu items, with merging by group index.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/Controls.h"

class TCustomImageList;

// Key code in the low byte, modifiers above (as the platform stores them).
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
// "Ctrl+P" and the like; empty for 0.
std::string ShortCutToText(TShortCut shortCut);

class TMenu;

class TMenuItem : public TComponent {
  T_CLASS(TMenuItem, TComponent)
public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;
  void BeforeDestruction() override;

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v)
  {
    FCaption = v;
    Changed();
  }
  // A caption of "-" makes a separator.
  bool IsLine() const { return FCaption == "-"; }
  uint8_t GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int32_t v);
  int32_t ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t v)
  {
    FImageIndex = v;
    Changed();
  }
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut v)
  {
    FShortCut = v;
    Changed();
  }
  bool Visible() const { return FVisible; }
  void SetVisible(bool v)
  {
    FVisible = v;
    Changed();
  }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v)
  {
    FEnabled = v;
    Changed();
  }
  bool Checked() const { return FChecked; }
  void SetChecked(bool v)
  {
    FChecked = v;
    Changed();
  }
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& v) { FHint = v; }

  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int index) const;
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  void Remove(TMenuItem* item);
  int IndexOf(const TMenuItem* item) const;
  TMenuItem* Parent() const { return FParent; }
  // The menu this item belongs to, through its parents.
  TMenu* GetParentMenu() const;

  virtual void Click();
  TNotifyEvent OnClick;

  void SetParentComponent(TComponent* value) override;

private:
  friend class TMenu;
  void Changed();
  std::string FCaption;
  uint8_t FGroupIndex = 0;
  int32_t FImageIndex = -1;
  TShortCut FShortCut = 0;
  bool FVisible = true, FEnabled = true, FChecked = false;
  std::string FHint;
  std::vector<TMenuItem*> FItems;
  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr;  // set on the root item only
};

class TMenu : public TComponent {
  T_CLASS(TMenu, TComponent)
public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;
  // The invisible root whose children are the top-level items.
  TMenuItem* Items() { return FItems; }
  const TMenuItem* Items() const { return FItems; }
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* v);
  void Notification(TComponent* component, TOperation operation) override;

  // Raised when an item, the image list or the merge changes; the
  // realisation rebuilds its menu bar.
  std::function<void(TMenu*)> OnChange;
  void MenuChanged();
  // The changes between BeginUpdate and the matching EndUpdate raise
  // OnChange once, at the end: a menu bar is rebuilt once, not per change.
  void BeginUpdate() { ++FUpdates; }
  void EndUpdate();

private:
  TMenuItem* FItems;
  TCustomImageList* FImages = nullptr;
  int FUpdates = 0;
  bool FChangedInUpdate = false;
};

class TMainMenu : public TMenu {
  T_CLASS(TMainMenu, TMenu)
public:
  using TMenu::TMenu;
  ~TMainMenu() override;
  bool AutoMerge() const { return FAutoMerge; }
  void SetAutoMerge(bool v) { FAutoMerge = v; }

  // Merges MENU's top-level items into this menu: this menu's items of a
  // group index that MENU also uses are replaced; MENU's items go before
  // the first remaining item of a higher group index. Null unmerges.
  void Merge(TMainMenu* menu);
  void Unmerge(TMainMenu* menu);
  TMainMenu* Merged() const { return FMerged; }
  // The top-level items as they stand in the menu bar now.
  std::vector<TMenuItem*> MergedItems() const;
  void Notification(TComponent* component, TOperation operation) override;

private:
  bool FAutoMerge = false;
  TMainMenu* FMerged = nullptr;
};
