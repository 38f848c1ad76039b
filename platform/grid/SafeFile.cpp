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

constexpr TFileCalls kSystemCalls = {&::mkstemp, &SystemOpen, &::write, &::fsync, &::close, &::rename};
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

}  // namespace

const TFileCalls& FileCalls() { return *gCalls.load(); }

const TFileCalls* SetFileCalls(const TFileCalls* calls) { return gCalls.exchange(calls ? calls : &kSystemCalls); }

TSafeFile::TSafeFile(std::string path) : FPath(std::move(path))
{
  size_t slash = FPath.rfind('/');
  FDir = slash == std::string::npos ? "." : FPath.substr(0, slash == 0 ? 1 : slash);
  std::string base = slash == std::string::npos ? FPath : FPath.substr(slash + 1);
  if (base.empty()) throw EGridError(FPath + ": not a file name");
  struct stat st;
  if (stat(FPath.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw EGridError(FPath + ": is a folder");
    if (!MayReplace(FPath, st)) throw EGridError(FPath + ": the file is read-only for us; it was left as it is");
  }
  RemoveStaleTemporaries(FDir, base);
  std::string pattern = FDir + "/" + TempPrefix(base) + std::to_string(getpid()) + ".XXXXXX";
  int fd = FileCalls().MakeTemp(pattern.data());
  if (fd < 0) Fail("cannot create a file in " + FDir, errno);
  // mkstemp gives 0600; a workbook should get the usual permissions.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  FTemp = pattern;
}

TSafeFile::~TSafeFile()
{
  if (!FDone && !FTemp.empty()) unlink(FTemp.c_str());
}

void TSafeFile::Fail(const std::string& what, int err) const
{
  throw EGridError(FPath + ": " + what + " (" + std::strerror(err) + ")");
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
  if (calls.Sync(fd) != 0 && errno != EINVAL) {
    int err = errno;
    close(fd);
    Fail("cannot write the file", err);
  }
  if (calls.Close(fd) != 0) Fail("cannot write the file", errno);
  if (calls.Rename(FTemp.c_str(), FPath.c_str()) != 0) Fail("cannot rename the finished file into place", errno);
  FDone = true;
  SyncFolder(FDir);
}

}  // namespace grid
