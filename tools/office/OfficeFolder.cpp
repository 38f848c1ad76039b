/*
 * Builds each desk's folder out of sight and swaps it in whole, so a reader of the output folder
 * never meets a half-written desk. The constructor takes a lock that lasts as long as the object.
 * For each desk the caller then takes a partial folder, has it filled, and either commits or drops
 * it. A commit first completes the partial with earlier files and only then touches the visible
 * folder.
 */
#include "tools/office/OfficeFolder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/rtl/SysUtils.h"

namespace fs = std::filesystem;

namespace {

const char* const kPartialPrefix = ".talvenor-office-partial-";

std::string ErrorText(int err) { return std::strerror(err); }

}  // namespace

TOfficeFolder::TOfficeFolder(std::string root) : FRoot(std::move(root))
{
  std::error_code ec;
  fs::create_directories(FRoot, ec);
  if (!fs::is_directory(FRoot, ec)) throw Exception("cannot make the output folder " + FRoot);
  // Absolute, so that paths built from it hold in a process with another working directory. "out/"
  // keeps its slash through the normalising and loses it below; "/" alone stays.
  FRoot = fs::absolute(FRoot, ec).lexically_normal().string();
  if (FRoot.size() > 1 && FRoot.back() == '/') FRoot.pop_back();
  // The mask can only be read by setting one, so it is put back at once.
  FUmask = umask(0);
  umask(FUmask);
  // The lock belongs to this open descriptor. Close-on-exec keeps a started program from
  // inheriting it and holding the lock on.
  FLock = open(FRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FLock < 0) throw Exception("cannot open the output folder " + FRoot + ": " + ErrorText(errno));
  if (flock(FLock, LOCK_EX | LOCK_NB) != 0) {
    close(FLock);
    throw Exception("another office run is writing into " + FRoot);
  }
  // Only after the lock is held: before that, a partial folder could belong to a run still at
  // work.
  for (const auto& e : fs::directory_iterator(FRoot, ec))
    if (e.path().filename().string().rfind(kPartialPrefix, 0) == 0) fs::remove_all(e.path(), ec);
}

TOfficeFolder::~TOfficeFolder() { close(FLock); }

std::string TOfficeFolder::NewPartial()
{
  // mkdtemp writes the unique letters over the X's in the string itself.
  std::string path = FRoot + "/" + kPartialPrefix + "XXXXXX";
  if (!mkdtemp(path.data())) throw Exception("cannot make a folder in " + FRoot + ": " + ErrorText(errno));
  // A desk's folder gets the modes of any new folder, not mkdtemp's private ones.
  chmod(path.c_str(), 0777 & ~FUmask);
  return path;
}

void TOfficeFolder::Drop(const std::string& partial)
{
  std::error_code ec;
  fs::remove_all(partial, ec);
}

void TOfficeFolder::Commit(const std::string& partial, const std::string& name, const std::vector<std::string>& others)
{
  const fs::path target = fs::path(FRoot) / name;
  std::error_code ec;
  // What an earlier run wrote and this one did not stays: hard links, so
  // nothing is copied and the old folder stays whole until the exchange.
  std::vector<std::string> earlier = others;
  // NAME goes first, so where two earlier folders hold a file of the same name, the one in NAME is
  // carried over.
  if (fs::is_directory(target, ec)) earlier.insert(earlier.begin(), name);
  for (const std::string& old : earlier)
    for (const auto& e : fs::directory_iterator(fs::path(FRoot) / old, ec)) {
      const fs::path to = fs::path(partial) / e.path().filename();
      // A file already in the partial wins, be it new or carried over a moment ago. Subfolders are
      // not carried over.
      if (!e.is_regular_file(ec) || fs::exists(to, ec)) continue;
      if (link(e.path().c_str(), to.c_str()) != 0) fs::copy_file(e.path(), to, ec);
      if (!fs::exists(to, ec)) throw Exception("cannot keep " + e.path().string() + " in its new folder");
    }
  if (fs::is_directory(target, ec)) {
    // One step: the new folder takes the old one's place, which takes the partial's name.
    if (renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
      // Without an exchange it takes two renames, with NAME absent between them. The fresh partial
      // is removed again at once: only its unique name is wanted.
      const fs::path aside = NewPartial();
      fs::remove(aside, ec);
      if (rename(target.c_str(), aside.c_str()) != 0)
        throw Exception("cannot replace " + target.string() + ": " + ErrorText(errno));
      if (rename(partial.c_str(), target.c_str()) != 0) {
        // Saved first, as the rename back may change errno.
        const int err = errno;
        rename(aside.c_str(), target.c_str());
        throw Exception("cannot replace " + target.string() + ": " + ErrorText(err));
      }
      fs::remove_all(aside, ec);
    }
    fs::remove_all(partial, ec);
  } else if (rename(partial.c_str(), target.c_str()) != 0) {
    throw Exception("cannot put " + target.string() + " in place: " + ErrorText(errno));
  }
  // Last, when their files are already linked or copied into the folder now in place.
  for (const std::string& old : others)
    if (old != name) fs::remove_all(fs::path(FRoot) / old, ec);
}

std::string DeskFolderName(const std::string& code, const std::string& name)
{
  // Codes and names are database texts: none may lead out of the output
  // folder or hide the folder ('.'), or read as an option ('-').
  std::string out;
  // Unsigned, or the bytes of UTF-8 characters would count as negative and so as control
  // characters. "101001 A/B" becomes "101001 A_B".
  for (unsigned char c : name.empty() ? code : code + " " + name)
    out += c < 0x20 || c == 0x7F || c == '/' || c == '\\' ? '_' : char(c);
  if (out.empty() || out[0] == '.' || out[0] == '-') out.insert(out.begin(), '_');
  return out;
}

std::vector<std::string> FoldersOfCode(const std::string& root, const std::string& code)
{
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root, ec)) {
    const std::string n = e.path().filename().string();
    // The space keeps code "101" from taking "101001 X"; the bare code is the folder of a desk
    // without a name.
    if ((n == code || n.rfind(code + " ", 0) == 0) && e.is_directory(ec)) out.push_back(n);
  }
  return out;
}
