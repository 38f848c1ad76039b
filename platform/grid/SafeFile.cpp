#include "platform/grid/SafeFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/grid/Workbook.h"

namespace grid {

namespace {

int SystemOpen(const char* path, int flags) { return ::open(path, flags | O_CLOEXEC); }

constexpr TFileCalls kSystemCalls = {&::mkstemp, &::fchmod, &SystemOpen, &::write, &::fsync, &::close, &::rename};
std::atomic<const TFileCalls*> gCalls{&kSystemCalls};

// A temporary's name must fit NAME_MAX (255) with its suffix.
std::string TempPrefix(const std::string& base) { return "." + base.substr(0, 200) + "."; }

// Whether the permission bits of an existing file let this process write it.
// Root passes every access check, so for root the bits of the class it falls
// in decide: a read-only file stays read-only for everyone.
bool MayReplace(const std::string& path, const struct stat& st)
{
  if (geteuid() != 0) return access(path.c_str(), W_OK) == 0;
  mode_t bit = st.st_uid == 0 ? S_IWUSR : st.st_gid == getegid() ? S_IWGRP : S_IWOTH;
  return (st.st_mode & bit) != 0;
}

// What a file that is neither a folder nor a regular file is, for messages.
const char* KindOfFile(mode_t mode)
{
  if (S_ISFIFO(mode)) return "a FIFO, not a file";
  if (S_ISSOCK(mode)) return "a socket, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a file";
  return "not a regular file";
}

// Removes temporaries of the target that a process which no longer exists
// left behind (".BASE.PID.XXXXXX"); those of live processes are theirs.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base)
{
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  const std::string prefix = TempPrefix(base);
  while (dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    if (name.size() <= prefix.size() + 8 || name.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = name.substr(prefix.size());  // PID.XXXXXX
    size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string_view::npos || rest.size() - dot - 1 != 6) continue;
    if (rest.substr(0, dot).find_first_not_of("0123456789") != std::string_view::npos || dot > 9) continue;
    pid_t pid = static_cast<pid_t>(std::atol(std::string(rest.substr(0, dot)).c_str()));
    if (pid <= 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
    unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

// Makes the rename itself durable. Best effort: the file is complete and in
// place whatever this answers.
void SyncFolder(const std::string& dir)
{
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

TFlushPolicy gFlushPolicy = TFlushPolicy::EachFile;

}  // namespace

TFlushPolicy FlushPolicy() { return gFlushPolicy; }

TFlushPolicyScope::TFlushPolicyScope(TFlushPolicy policy) : FBefore(gFlushPolicy) { gFlushPolicy = policy; }

TFlushPolicyScope::~TFlushPolicyScope() { gFlushPolicy = FBefore; }

const TFileCalls& FileCalls() { return *gCalls.load(); }

void SyncFolderFiles(const std::string& folder)
{
  auto fail = [](const std::string& what, int err) {
    throw EGridError(TGridErrorKind::Write, what + ": cannot write it to disk (" + std::strerror(err) + ")");
  };
  const TFileCalls& calls = FileCalls();
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) fail(folder, errno);
  DIR* d = fdopendir(dirFd);
  if (!d) {
    const int err = errno;
    close(dirFd);
    fail(folder, err);
  }
  struct TClose {
    DIR* d;
    ~TClose() { closedir(d); }
  } closer{d};
  while (dirent* e = readdir(d)) {
    struct stat st;
    if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string path = folder + "/" + e->d_name;
    const int fd = calls.Open(path.c_str(), O_RDONLY);
    if (fd < 0) fail(path, errno);
    if (calls.Sync(fd) != 0) {
      const int err = errno;
      close(fd);
      fail(path, err);
    }
    close(fd);
  }
  if (fsync(dirFd) != 0 && errno != EINVAL) fail(folder, errno);
}

const TFileCalls* SetFileCalls(const TFileCalls* calls) { return gCalls.exchange(calls ? calls : &kSystemCalls); }

TSafeFile::TSafeFile(std::string path) : FPath(std::move(path)), FTarget(FPath)
{
  if (FPath.empty() || FPath.back() == '/') throw EGridError(TGridErrorKind::Target, FPath + ": not a file name");
  struct stat st;
  const bool exists = stat(FPath.c_str(), &st) == 0;
  if (!exists) {
    const int err = errno;
    struct stat link;
    if (lstat(FPath.c_str(), &link) == 0)
      throw EGridError(TGridErrorKind::Target, FPath + ": a symbolic link that leads to no file (" +
                                                   std::strerror(err) + "); nothing was written");
  } else {
    if (S_ISDIR(st.st_mode)) throw EGridError(TGridErrorKind::Target, FPath + ": is a folder");
    if (!S_ISREG(st.st_mode))
      throw EGridError(TGridErrorKind::Target, FPath + ": is " + KindOfFile(st.st_mode) + "; nothing was written");
    if (!MayReplace(FPath, st))
      throw EGridError(TGridErrorKind::Target, FPath + ": the file is read-only for us; it was left as it is");
    // A link stays a link: the file it leads to is the one replaced.
    if (char* real = realpath(FPath.c_str(), nullptr)) {
      FTarget = real;
      std::free(real);
    }
  }
  size_t slash = FTarget.rfind('/');
  FDir = slash == std::string::npos ? "." : FTarget.substr(0, slash == 0 ? 1 : slash);
  std::string base = slash == std::string::npos ? FTarget : FTarget.substr(slash + 1);
  RemoveStaleTemporaries(FDir, base);
  std::string pattern = FDir + "/" + TempPrefix(base) + std::to_string(getpid()) + ".XXXXXX";
  const TFileCalls& calls = FileCalls();
  int fd = calls.MakeTemp(pattern.data());
  if (fd < 0) Fail("cannot create a file in " + FDir, errno);
  // mkstemp gives 0600. A replacement keeps the old file's owner where we may
  // set it (first: a new owner clears set-id bits) and its mode; a new file
  // gets the usual permissions.
  mode_t mode;
  if (exists) {
    if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // Not permitted: the new file is ours.
    }
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (calls.Chmod(fd, mode) != 0) {
    const int err = errno;
    close(fd);
    unlink(pattern.c_str());
    Fail("cannot set the permissions of the temporary file", err);
  }
  close(fd);
  FTemp = pattern;
}

TSafeFile::~TSafeFile()
{
  if (!FDone && !FTemp.empty()) unlink(FTemp.c_str());
}

void TSafeFile::Fail(const std::string& what, int err) const
{
  throw EGridError(TGridErrorKind::Write, FPath + ": " + what + " (" + std::strerror(err) + ")");
}

void TSafeFile::Write(std::string_view data)
{
  const TFileCalls& calls = FileCalls();
  int fd = calls.Open(FTemp.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) Fail("cannot open the temporary file", errno);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = calls.Write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      Fail("cannot write the file", err);
    }
    done += static_cast<size_t>(n);
  }
  if (calls.Close(fd) != 0) Fail("cannot write the file", errno);
}

void TSafeFile::Commit()
{
  const TFileCalls& calls = FileCalls();
  // Whoever wrote the temporary (we, libxlsxwriter, Qt), it reaches the disk
  // before it takes the target's name.
  int fd = calls.Open(FTemp.c_str(), O_RDONLY);
  if (fd < 0) Fail("cannot open the temporary file", errno);
  const bool folderSynced = FlushPolicy() == TFlushPolicy::WithFolder;
  if (folderSynced) {
    // The write-back starts now, beside the rest of the folder's work; the
    // folder's sync then waits for it and commits every file at once.
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  } else if (calls.Sync(fd) != 0 && errno != EINVAL) {
    int err = errno;
    close(fd);
    Fail("cannot write the file", err);
  }
  if (calls.Close(fd) != 0) Fail("cannot write the file", errno);
  if (calls.Rename(FTemp.c_str(), FTarget.c_str()) != 0) Fail("cannot rename the finished file into place", errno);
  FDone = true;
  if (!folderSynced) SyncFolder(FDir);
}

}  // namespace grid
