#include "tools/office/OfficeFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf.h"

namespace fs = std::filesystem;

namespace {

const char* const kPartialPrefix = ".talvenor-office-partial-";
// The file that tells a partial folder of this program's from a user's
// folder of the same name: only a folder holding it is removed as a leftover.
const char* const kPartialMarker = ".talvenor-office-partial";

std::string ErrorText(int err) { return std::strerror(err); }

// Closes a descriptor when it goes out of scope.
struct TFd {
  int fd = -1;
  explicit TFd(int f) : fd(f) {}
  ~TFd()
  {
    if (fd >= 0) close(fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
};

// What is at NAME in DIRFD: 0 nothing, else its st_mode (never following a link).
mode_t ModeAt(int dirFd, const std::string& name)
{
  struct stat st {};
  return fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_mode : 0;
}

std::string WhatIsAt(mode_t mode)
{
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISREG(mode)) return "a file";
  return "no file";
}

// NAME's bytes, every one that could lead out of a folder or break a line '_'.
std::string Sanitised(const std::string& text)
{
  std::string out;
  for (unsigned char c : text) out += c < 0x20 || c == 0x7F || c == '/' || c == '\\' ? '_' : char(c);
  return out;
}

// TEXT without its last UTF-8 character.
void DropLastCharacter(std::string& text)
{
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}

}  // namespace

TOfficeFolder::TOfficeFolder(std::string root) : FRoot(std::move(root))
{
  std::error_code ec;
  fs::create_directories(FRoot, ec);
  if (!fs::is_directory(FRoot, ec)) throw Exception("cannot make the output folder " + FRoot);
  FRoot = fs::absolute(FRoot, ec).lexically_normal().string();
  if (FRoot.size() > 1 && FRoot.back() == '/') FRoot.pop_back();
  // Its path goes to the workers as JSON text.
  if (!ValidUtf8(FRoot)) throw Exception("the output folder's path is not UTF-8 text: " + FRoot);
  FUmask = umask(0);
  umask(FUmask);
  FLock = open(FRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FLock < 0) throw Exception("cannot open the output folder " + FRoot + ": " + ErrorText(errno));
  if (flock(FLock, LOCK_EX | LOCK_NB) != 0) {
    close(FLock);
    throw Exception("another office run is writing into " + FRoot);
  }
  // The manifest is written as a file of its own, never through a link.
  for (const char* name : {"manifest.json", "manifest.csv"}) {
    const mode_t mode = ModeAt(FLock, name);
    if (mode != 0 && !S_ISREG(mode)) {
      close(FLock);
      throw Exception(FRoot + "/" + name + " is " + WhatIsAt(mode) +
                      ", not a file; it was left as it is and nothing was written (remove it, or choose another "
                      "--out)");
    }
  }
  for (const auto& e : fs::directory_iterator(FRoot, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(kPartialPrefix, 0) != 0 || !S_ISDIR(ModeAt(FLock, name))) continue;
    const TFd partial(openat(FLock, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (partial.fd >= 0 && S_ISREG(ModeAt(partial.fd, kPartialMarker))) fs::remove_all(e.path(), ec);
    // Killed before its marker was made: an empty folder, which rmdir alone
    // removes (a folder with anything in it stays).
    else unlinkat(FLock, name.c_str(), AT_REMOVEDIR);
  }
}

TOfficeFolder::~TOfficeFolder() { close(FLock); }

std::string TOfficeFolder::NewPartial()
{
  std::string path = FRoot + "/" + kPartialPrefix + "XXXXXX";
  if (!mkdtemp(path.data())) throw Exception("cannot make a folder in " + FRoot + ": " + ErrorText(errno));
  // A desk's folder gets the modes of any new folder, not mkdtemp's private ones.
  chmod(path.c_str(), 0777 & ~FUmask);
  const int marker = open((path + "/" + kPartialMarker).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (marker < 0) {
    const int err = errno;
    rmdir(path.c_str());
    throw Exception("cannot make a folder in " + FRoot + ": " + ErrorText(err));
  }
  close(marker);
  return path;
}

void TOfficeFolder::Drop(const std::string& partial)
{
  std::error_code ec;
  fs::remove_all(partial, ec);
}

namespace {

// The record of the folder NAME open as DIRFD, when it is the folder this
// program made: a copy under another name (a backup) carries the record
// too, but is the user's.
std::optional<TFolderRecord> OwnRecord(int dirFd, const std::string& root, const std::string& name)
{
  std::optional<TFolderRecord> r = ReadFolderRecord(dirFd, root + "/" + name);
  if (r && DeskFolderName(r->code, r->name) != name) return std::nullopt;
  return r;
}

}  // namespace

std::optional<TFolderRecord> TOfficeFolder::RecordOf(const std::string& name) const
{
  const TFd dir(openat(FLock, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.fd < 0) return std::nullopt;
  return OwnRecord(dir.fd, FRoot, name);
}

std::map<std::string, TFolderRecord> TOfficeFolder::Records(std::vector<std::string>& warnings) const
{
  std::map<std::string, TFolderRecord> out;
  const int fd = openat(FLock, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = fd < 0 ? nullptr : fdopendir(fd);
  if (!d) {
    const int err = errno;
    if (fd >= 0) close(fd);
    throw Exception("cannot read the output folder " + FRoot + ": " + ErrorText(err));
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != ".." && n.rfind(kPartialPrefix, 0) != 0 && S_ISDIR(ModeAt(FLock, n))) names.push_back(n);
  }
  closedir(d);
  for (const std::string& n : names) {
    try {
      if (std::optional<TFolderRecord> r = RecordOf(n)) out.emplace(n, std::move(*r));
    } catch (const Exception& e) {
      warnings.push_back(e.Message());
    }
  }
  return out;
}

std::optional<TFolderRecord> TOfficeFolder::Adopt(const std::string& name, TFolderRecord earlier, TOfficeLevel level)
{
  if (DeskFolderName(earlier.code, earlier.name) != name) return std::nullopt;
  const TFd dir(openat(FLock, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.fd < 0 || ReadFolderRecord(dir.fd, FRoot + "/" + name)) return std::nullopt;
  const std::string target = FRoot + "/" + name;
  TFolderRecord r = earlier;
  r.level = level;
  r.files.clear();
  for (TRecordFile& f : earlier.files) {
    if (r.Find(f.file) || !TakeFileStatus(dir.fd, f.file, f)) continue;
    if (FileSha256(dir.fd, f.file, target + "/" + f.file) == f.sha256) r.files.push_back(f);
  }
  if (r.files.empty()) return std::nullopt;
  WriteFolderRecord(target, kRecordFile, r);
  return r;
}

TFolderRecord TOfficeFolder::Commit(const std::string& partial, const std::string& name, TFolderRecord written)
{
  const std::string target = FRoot + "/" + name;
  const TFd from(open(partial.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (from.fd < 0) throw Exception("cannot open " + partial + ": " + ErrorText(errno));
  for (TRecordFile& f : written.files)
    if (!TakeFileStatus(from.fd, f.file, f)) throw Exception("the worker's file " + f.file + " is not in its folder");
  const mode_t mode = ModeAt(FLock, name);
  if (mode == 0) {
    // A new folder: put in place whole, with its record (on disk with its
    // folder, as the safe file leaves it), replacing nothing (not even an
    // empty folder made in the meantime). The rename reaches the disk with
    // the manifest's.
    WriteFolderRecord(partial, kRecordFile, written);
    if (renameat2(AT_FDCWD, partial.c_str(), FLock, name.c_str(), RENAME_NOREPLACE) != 0)
      throw Exception("cannot put " + target + " in place: " + ErrorText(errno));
    // The marker goes once the folder is in place (a run killed before it
    // leaves a partial folder that the next run still knows as its own; one
    // killed after it, a marker that the next run into the folder removes).
    unlinkat(from.fd, kPartialMarker, 0);
    return written;
  }
  if (!S_ISDIR(mode))
    throw Exception(target + " is " + WhatIsAt(mode) + ", not a folder of this program; it was left as it is");
  const TFd to(openat(FLock, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (to.fd < 0) throw Exception("cannot open " + target + ": " + ErrorText(errno));
  const std::optional<TFolderRecord> old = OwnRecord(to.fd, FRoot, name);
  if (old && S_ISREG(ModeAt(to.fd, kPartialMarker))) unlinkat(to.fd, kPartialMarker, 0);
  if (!old)
    throw Exception(target + " was not made by this program (it has no " + kRecordFile +
                    "); it was left as it is (move it away, or choose another --out)");
  if (old->code != written.code || old->level != written.level)
    throw Exception(target + " holds the tables of the " + LevelText(old->level) + " " + old->code +
                    "; it was left as it is" +
                    (old->code == written.code ? " (give a run of another level an output folder of its own)" : ""));
  for (const TRecordFile& f : written.files) {
    const mode_t at = ModeAt(to.fd, f.file);
    if (at != 0 && !old->Find(f.file))
      throw Exception(target + "/" + f.file + " is " + WhatIsAt(at) +
                      " this program did not write; it was left as it is, and the desk's tables were not put in "
                      "place");
  }
  // The record as it is to be: this run's files, then the earlier ones it
  // did not write again. Written as pending first, so that a crash while the
  // files move leaves a record of both.
  TFolderRecord now = written;
  for (const TRecordFile& f : old->files)
    if (!written.Find(f.file)) now.files.push_back(f);
  TFolderRecord pending = now;
  for (TRecordFile& f : pending.files)
    if (written.Find(f.file)) f.ctimeNs = 0;  // a move changes it: the file is read to be known
  WriteFolderRecord(target, kPendingRecordFile, pending);
  for (TRecordFile& f : now.files) {
    if (!written.Find(f.file)) continue;
    // Only a file of the record may be replaced; any other name must still be free.
    const unsigned flags = old->Find(f.file) ? 0 : RENAME_NOREPLACE;
    if (renameat2(from.fd, f.file.c_str(), to.fd, f.file.c_str(), flags) != 0)
      throw Exception("cannot put " + target + "/" + f.file + " in place: " + ErrorText(errno));
    TakeFileStatus(to.fd, f.file, f);
  }
  WriteFolderRecord(target, kRecordFile, now);
  unlinkat(to.fd, kPendingRecordFile, 0);  // were it left, both records together still tell the same
  Drop(partial);
  return now;
}

std::string DeskFolderName(const std::string& code, const std::string& name, size_t limit)
{
  // Codes and names are database texts: none may lead out of the output
  // folder or hide the folder ('.'), or read as an option ('-').
  std::string head = Sanitised(code), tail = Sanitised(name);
  if (head.empty() || head[0] == '.' || head[0] == '-') head.insert(head.begin(), '_');
  while (!tail.empty() && head.size() + 1 + tail.size() > limit) DropLastCharacter(tail);
  return tail.empty() ? head : head + " " + tail;
}

std::string DeskFileName(const std::string& code, const std::string& name, const std::string& file)
{
  const size_t room = file.size() < 255 ? 255 - file.size() : 0;
  return DeskFolderName(code, name, room) + file;
}
