// Files that appear complete or not at all: written under a temporary name in
// the target folder, flushed to disk and renamed into place once everything is
// there. An existing target that we may not write is refused, never replaced.
//
// Temporaries are named ".NAME.PID.XXXXXX" beside the target NAME; one whose
// process is gone (killed during a write) is removed by the next write of the
// same target.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace grid {

// The system calls the safe writer makes. Tests replace them to inject
// faults (a full disk, a failing rename); production uses the defaults.
struct TFileCalls {
  int (*MakeTemp)(char* pattern);  // mkstemp
  int (*Open)(const char* path, int flags);
  ssize_t (*Write)(int fd, const void* data, size_t size);
  int (*Sync)(int fd);
  int (*Close)(int fd);
  int (*Rename)(const char* from, const char* to);
};
// The calls in use (the system's own unless a test installed others).
const TFileCalls& FileCalls();
// Installs CALLS (null: the system's own) and returns the ones in use before.
const TFileCalls* SetFileCalls(const TFileCalls* calls);

class TSafeFile {
public:
  // Reserves a temporary file beside path, after removing stale temporaries
  // of the same target. Raises EGridError, naming path, when the folder is
  // missing or not writable, or when path exists and may not be written.
  explicit TSafeFile(std::string path);
  // Removes the temporary file unless Commit succeeded.
  ~TSafeFile();
  TSafeFile(const TSafeFile&) = delete;
  TSafeFile& operator=(const TSafeFile&) = delete;

  const std::string& TempPath() const { return FTemp; }
  // Writes data to the temporary file (replacing what it holds).
  void Write(std::string_view data);
  // Flushes the temporary file to disk (whoever wrote it) and renames it to
  // the target path. Raises EGridError naming the target; the old target is
  // then untouched.
  void Commit();

private:
  [[noreturn]] void Fail(const std::string& what, int err) const;
  std::string FPath, FDir, FTemp;
  bool FDone = false;
};

}  // namespace grid
