// Files that appear complete or not at all: written under a temporary name in
// the target folder and renamed into place once everything is on disk.
#pragma once

#include <string>
#include <string_view>

namespace grid {

class TSafeFile {
public:
  // Reserves a temporary file beside path; raises EGridError when the folder
  // is missing or not writable.
  explicit TSafeFile(std::string path);
  // Removes the temporary file unless Commit succeeded.
  ~TSafeFile();
  TSafeFile(const TSafeFile&) = delete;
  TSafeFile& operator=(const TSafeFile&) = delete;

  const std::string& TempPath() const { return FTemp; }
  // Writes data to the temporary file (replacing what it holds).
  void Write(std::string_view data);
  // Flushes the temporary file to disk and renames it to the target path.
  void Commit();

private:
  [[noreturn]] void Fail(const std::string& what, int err) const;
  std::string FPath, FTemp;
  bool FDone = false;
};

}  // namespace grid
