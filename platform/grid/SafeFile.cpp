#include "platform/grid/SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/grid/Workbook.h"

namespace grid {

TSafeFile::TSafeFile(std::string path) : FPath(std::move(path)) {
  size_t slash = FPath.rfind('/');
  std::string dir = slash == std::string::npos ? "." : FPath.substr(0, slash == 0 ? 1 : slash);
  std::string base = slash == std::string::npos ? FPath : FPath.substr(slash + 1);
  if (base.empty()) throw EGridError(FPath + ": not a file name");
  struct stat st;
  if (stat(FPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw EGridError(FPath + ": is a folder");
  std::string pattern = dir + "/." + base + ".XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) Fail("cannot create a file in " + dir, errno);
  // mkstemp gives 0600; a workbook should get the usual permissions.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  FTemp = pattern;
}

TSafeFile::~TSafeFile() {
  if (!FDone && !FTemp.empty()) unlink(FTemp.c_str());
}

void TSafeFile::Fail(const std::string& what, int err) const {
  throw EGridError(FPath + ": " + what + " (" + std::strerror(err) + ")");
}

void TSafeFile::Write(std::string_view data) {
  int fd = open(FTemp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) Fail("cannot open the temporary file", errno);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      Fail("cannot write the file", err);
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0 && errno != EINVAL) {
    int err = errno;
    close(fd);
    Fail("cannot write the file", err);
  }
  if (close(fd) != 0) Fail("cannot write the file", errno);
}

void TSafeFile::Commit() {
  if (rename(FTemp.c_str(), FPath.c_str()) != 0) Fail("cannot rename the finished file into place", errno);
  FDone = true;
}

}  // namespace grid
