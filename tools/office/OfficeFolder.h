// The output folder of an office run: one folder per desk, each appearing
// complete or not at all. A desk's tables are written into a hidden folder
// beside (".talvenor-office-partial-XXXXXX") and put in place when complete;
// files of an earlier run that this one did not write again are kept.
#pragma once

#include <string>
#include <vector>

class TOfficeFolder {
public:
  // Makes ROOT when missing and holds it for this run: a second run into the
  // same folder is refused while this one lasts. Partial folders that a
  // killed run left are removed. Raises Exception saying why it cannot.
  explicit TOfficeFolder(std::string root);
  ~TOfficeFolder();
  TOfficeFolder(const TOfficeFolder&) = delete;
  TOfficeFolder& operator=(const TOfficeFolder&) = delete;

  const std::string& Root() const { return FRoot; }
  // A new, empty partial folder (its absolute path).
  std::string NewPartial();
  // Removes a partial folder and what is in it.
  void Drop(const std::string& partial);
  // Puts PARTIAL in place as the folder NAME (replacing NAME and any folder of
  // the same code, OTHERS, of an earlier run); an earlier folder's files that
  // PARTIAL has not are carried over. Raises Exception; NAME is then as it was.
  void Commit(const std::string& partial, const std::string& name, const std::vector<std::string>& others);

private:
  std::string FRoot;
  int FLock = -1;
  unsigned FUmask = 022;
};

// A desk's folder name: its code and name ("101001 教育局"), separators and
// control characters made '_', and '_' before a leading '.' or '-'.
std::string DeskFolderName(const std::string& code, const std::string& name);
// Folders under ROOT whose names start with CODE and a space.
std::vector<std::string> FoldersOfCode(const std::string& root, const std::string& code);
