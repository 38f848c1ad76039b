// The output folder of an office run: one folder per desk, each carrying
// this program's record of the files it wrote there (FolderRecord.h). A
// desk's tables are written into a hidden folder beside
// (".talvenor-office-partial-XXXXXX"); a new desk's folder is put in place
// whole, with its record; into an existing one of this program only the files
// move, one by one, each replacing no file but one of its record. Nothing
// else is ever moved or deleted: other files, subfolders, folders without a
// record of this program, whatever their names.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/office/FolderRecord.h"

class TOfficeFolder {
public:
  // Makes ROOT when missing and holds it for this run: a second run into the
  // same folder is refused while this one lasts. Partial folders that a
  // killed run left are removed. Raises Exception saying why it cannot,
  // among others when the manifest's names are taken by anything but a file
  // (a symbolic link, a folder).
  explicit TOfficeFolder(std::string root);
  ~TOfficeFolder();
  TOfficeFolder(const TOfficeFolder&) = delete;
  TOfficeFolder& operator=(const TOfficeFolder&) = delete;

  const std::string& Root() const { return FRoot; }
  // A new partial folder (its absolute path), empty but for the marker that
  // lets a later run remove it as a leftover.
  std::string NewPartial();
  // Removes a partial folder and what is in it.
  void Drop(const std::string& partial);

  // The records of this program's folders under the root, by folder name,
  // each checked against its files. A folder whose record cannot be read is
  // named in WARNINGS and left out.
  std::map<std::string, TFolderRecord> Records(std::vector<std::string>& warnings) const;
  // The record of the folder NAME, if it is one of this program's.
  std::optional<TFolderRecord> RecordOf(const std::string& name) const;

  // Makes the folder NAME, which has no record, one of this program's for
  // LEVEL with the files of EARLIER (what an earlier version's manifest said
  // of it) that are still there with their SHA-256; the others stay the
  // user's. Nothing when none is, or when NAME is not EARLIER's desk's folder.
  std::optional<TFolderRecord> Adopt(const std::string& name, TFolderRecord earlier, TOfficeLevel level);

  // Puts the files of WRITTEN, in PARTIAL, into the folder NAME: the whole
  // folder when NAME is new, else file by file into NAME, a folder of this
  // program for the same desk, replacing only files of its record. Returns
  // the folder's record now. Raises Exception naming what is in the way; the
  // folder's record then still tells what is there.
  TFolderRecord Commit(const std::string& partial, const std::string& name, TFolderRecord written);

private:
  std::string FRoot;
  int FLock = -1;
  unsigned FUmask = 022;
};

// A desk's folder name: its code and name ("101001 教育局"), separators and
// control characters made '_', '_' before a leading '.' or '-', the name cut
// (at a character's end) where the whole would pass LIMIT bytes.
std::string DeskFolderName(const std::string& code, const std::string& name, size_t limit = 255);
// The name a desk's file gets in its folder: FILE after the desk's code and
// name (DeskFolderName, cut so that the whole fits the file system's 255
// bytes), as a desk's single export puts its name before the year.
std::string DeskFileName(const std::string& code, const std::string& name, const std::string& file);
