// The save-file dialog, the folder browser and message boxes.
#pragma once

#include <string>

#include "platform/classes/Component.h"
#include "platform/classes/TypeInfo.h"

// The enumerators run from 0 to 21 in declaration order, and TOpenOptions is a set over them. A
// new option also needs a pair in the Names table below, which is kept by hand.
enum TOpenOption {
  ofReadOnly,
  ofOverwritePrompt,
  ofHideReadOnly,
  ofNoChangeDir,
  ofShowHelp,
  ofNoValidate,
  ofAllowMultiSelect,
  ofExtensionDifferent,
  ofPathMustExist,
  ofFileMustExist,
  ofCreatePrompt,
  ofShareAware,
  ofNoReadOnlyReturn,
  ofNoTestFileCreate,
  ofNoNetworkButton,
  ofNoLongNames,
  ofOldStyleDialog,
  ofNoDereferenceLinks,
  ofEnableIncludeNotify,
  ofEnableSizing,
  ofDontAddToRecent,
  ofForceShowHidden
};
template <>
struct TEnumInfo<TOpenOption> {
  // Each pair ties the spelling of an option to its value, so a lookup need not rely on an entry's
  // place in the table. A renamed enumerator needs its string changed too.
  static constexpr TEnumName<TOpenOption> Names[] = {{"ofReadOnly", ofReadOnly},
                                                     {"ofOverwritePrompt", ofOverwritePrompt},
                                                     {"ofHideReadOnly", ofHideReadOnly},
                                                     {"ofNoChangeDir", ofNoChangeDir},
                                                     {"ofShowHelp", ofShowHelp},
                                                     {"ofNoValidate", ofNoValidate},
                                                     {"ofAllowMultiSelect", ofAllowMultiSelect},
                                                     {"ofExtensionDifferent", ofExtensionDifferent},
                                                     {"ofPathMustExist", ofPathMustExist},
                                                     {"ofFileMustExist", ofFileMustExist},
                                                     {"ofCreatePrompt", ofCreatePrompt},
                                                     {"ofShareAware", ofShareAware},
                                                     {"ofNoReadOnlyReturn", ofNoReadOnlyReturn},
                                                     {"ofNoTestFileCreate", ofNoTestFileCreate},
                                                     {"ofNoNetworkButton", ofNoNetworkButton},
                                                     {"ofNoLongNames", ofNoLongNames},
                                                     {"ofOldStyleDialog", ofOldStyleDialog},
                                                     {"ofNoDereferenceLinks", ofNoDereferenceLinks},
                                                     {"ofEnableIncludeNotify", ofEnableIncludeNotify},
                                                     {"ofEnableSizing", ofEnableSizing},
                                                     {"ofDontAddToRecent", ofDontAddToRecent},
                                                     {"ofForceShowHidden", ofForceShowHidden}};
  static constexpr bool AcceptsInteger = false;
};
using TOpenOptions = TSet<TOpenOption>;

// Only holds settings: the setters store their argument without a check or a change notice. The
// values matter when Execute hands the whole object to the application's services.
class TSaveDialog : public TComponent {
  T_CLASS(TSaveDialog, TComponent)
public:
  explicit TSaveDialog(TComponent* owner) : TComponent(owner) {}
  const std::string& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const std::string& v) { FDefaultExt = v; }
  // "Description|*.ext|Other|*.a;*.b"
  const std::string& Filter() const { return FFilter; }
  // Stored as one string; the bars are not split or counted here, so a malformed filter goes
  // unnoticed at this point.
  void SetFilter(const std::string& v) { FFilter = v; }
  int FilterIndex() const { return FFilterIndex; }
  // Not compared with the number of entries in the filter: zero, a negative or a too large index
  // is kept as given.
  void SetFilterIndex(int32_t v) { FFilterIndex = v; }
  const std::string& FileName() const { return FFileName; }
  // The same field carries the name set before Execute and the one chosen by the user, so a caller
  // who needs the earlier name must copy it first.
  void SetFileName(const std::string& v) { FFileName = v; }
  const std::string& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& v) { FInitialDir = v; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& v) { FTitle = v; }
  TOpenOptions Options() const { return FOptions; }
  // Replaces the whole set. Passing {ofOverwritePrompt} to a new dialog drops ofHideReadOnly and
  // ofEnableSizing; to add an option, start from Options().
  void SetOptions(TOpenOptions v) { FOptions = v; }
  // Asks the user for a file; true with FileName set when one was chosen.
  virtual bool Execute();

private:
  std::string FDefaultExt, FFilter, FFileName, FInitialDir, FTitle;
  // Starts at 1, not 0, when the property is never set.
  int FFilterIndex = 1;
  TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
};

// The folder browser: true with DIRECTORY set when the user chose a folder.
bool SelectDirectory(const std::string& title, const std::string& root, std::string& directory);
