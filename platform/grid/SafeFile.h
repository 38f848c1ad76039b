// Files that appear complete or not at all: written under a temporary name in
// the target folder, flushed to disk and renamed into place once everything is
// there. An existing target that we may not write is refused, never replaced.
//
// What a replacement keeps and what it refuses:
// - the old file's permission bits, and its owner and group where this
//   process may set them (root; a group of our own); a new file gets
//   0666 less the umask;
// - a symbolic link: the file it leads to is replaced and the link stays
//   (the temporary is made beside that file); a link to nothing is refused;
// - a file with more than one name (hard links): only the name written is
//   replaced, the other names keep the old content (writing in place would
//   let a failure half-way spoil every name);
// - a folder, FIFO, socket or device is refused and nothing is written.
//
// Temporaries are named ".NAME.PID.XXXXXX" beside the target NAME; one whose
// process is gone (killed during a write) is removed by the next write of the
// same target.
//
// A writer that writes a whole folder and puts the folder in place at the
// end (the office run's workers) sets TFlushPolicy::WithFolder: each commit
// then starts the file's write-back and renames it without waiting for the
// disk, and the writer makes the folder durable at once with SyncFolderFiles
// before it uses it. One flush per folder instead of two per file. The policy
// belongs to this copy of the code: a module with its own copy (the plug-in)
// is told through its own interface (the report window's SetFlushPolicy).
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace grid {

// The system calls the safe writer makes. Tests replace them to inject
// faults (a full disk, a failing rename); production uses the defaults.
struct TFileCalls {
  int (*MakeTemp)(char* pattern);     // mkstemp
  int (*Chmod)(int fd, mode_t mode);  // fchmod of the new temporary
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

enum class TFlushPolicy {
  EachFile,    // each commit flushes the file and its folder before it returns
  WithFolder,  // each commit only starts the write-back; SyncFolderFiles follows
};
// The policy of this copy's commits: EachFile unless a scope below sets another.
TFlushPolicy FlushPolicy();
// Sets the policy for its lifetime and puts the one before back afterwards.
class TFlushPolicyScope {
public:
  explicit TFlushPolicyScope(TFlushPolicy policy);
  ~TFlushPolicyScope();
  TFlushPolicyScope(const TFlushPolicyScope&) = delete;
  TFlushPolicyScope& operator=(const TFlushPolicyScope&) = delete;

private:
  TFlushPolicy FBefore;
};

// Flushes every regular file of folder, then the folder itself, to disk.
// Raises EGridError naming the file or folder that could not be flushed.
void SyncFolderFiles(const std::string& folder);

class TSafeFile {
public:
  // Reserves a temporary file beside path (beside the file a symbolic link
  // leads to), with the permissions the finished file is to have, after
  // removing stale temporaries of the same target. Raises EGridError, naming
  // path, when the folder is missing or not writable, or when path exists
  // and may not be written or is no regular file.
  explicit TSafeFile(std::string path);
  // Removes the temporary file unless Commit succeeded.
  ~TSafeFile();
  TSafeFile(const TSafeFile&) = delete;
  TSafeFile& operator=(const TSafeFile&) = delete;

  const std::string& TempPath() const { return FTemp; }
  // Writes data to the temporary file (replacing what it holds).
  void Write(std::string_view data);
  // Flushes the temporary file to disk (whoever wrote it; under
  // TFlushPolicy::WithFolder only starts the flush) and renames it to the target
  // path. Raises EGridError naming the target; the old target is then
  // untouched.
  void Commit();

private:
  [[noreturn]] void Fail(const std::string& what, int err) const;
  std::string FPath;    // as the caller named it, for messages
  std::string FTarget;  // the file replaced: FPath, or where its links lead
  std::string FDir, FTemp;
  bool FDone = false;
};

}  // namespace grid
