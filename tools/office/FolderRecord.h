// The record a department's folder carries of the files this program wrote
// into it: what they are (budget type, table, format, figures) and their
// SHA-256, with what the file looked like on disk, so that a later run
// knows its own files again and touches nothing else. It lives in the
// folder itself (kRecordFile), so it comes and goes with the folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/office/OfficeJob.h"

inline constexpr const char* kRecordFile = ".talvenor-office-record.json";
// Written before the files move into an existing folder, renamed over the
// record once they are there; after a crash both are read.
inline constexpr const char* kPendingRecordFile = ".talvenor-office-record.next.json";

struct TRecordFile {
  std::string file;  // its name in the folder
  std::string budgetType, table, format;
  int64_t rows = 0;
  double total = 0;
  bool hasFigures = false;
  std::string sha256;
  std::string run;  // the run that wrote it
  // The file as it was left: a file whose status still says so is not read again.
  uint64_t inode = 0, size = 0;
  int64_t mtimeNs = 0, ctimeNs = 0;  // ctime 0: unknown, the file is read
  // Read back: the file is no longer what was written (sha256 is its content
  // now, the figures are gone); the name stays this program's.
  bool changed = false;
};

struct TFolderRecord {
  std::string code, name;
  TOfficeLevel level = TOfficeLevel::Department;
  std::vector<TRecordFile> files;
  const TRecordFile* Find(const std::string& file) const;
};

// The record of the folder open as DIRFD (FOLDER names it in messages),
// every entry checked against the file it names: a file that is gone, or is
// no regular file any more, leaves the record; one whose status changed is
// read and compared with its SHA-256. A pending record left by a crash is
// merged in. Nothing when the folder has no record; raises Exception when
// it has one that cannot be read.
std::optional<TFolderRecord> ReadFolderRecord(int dirFd, const std::string& folder);

// Writes RECORD as NAME (kRecordFile or kPendingRecordFile) into the folder
// DIR, complete or not at all, flushed. Raises Exception naming the file.
void WriteFolderRecord(const std::string& dir, const char* name, const TFolderRecord& record);

// Sets F's status fields from the file NAME in DIRFD (after it was written
// or moved). False when it is no regular file.
bool TakeFileStatus(int dirFd, const std::string& name, TRecordFile& f);

// A file's SHA-256 in hex; raises Exception naming PATH.
std::string FileSha256(int dirFd, const std::string& name, const std::string& path);

// The format of a file from its name: xls, xlsx, pdf.
std::string FormatOfFile(const std::string& name);

std::string LevelText(TOfficeLevel level);
