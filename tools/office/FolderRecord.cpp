/*
 * Stores a folder's list of written files as JSON and reconciles it with the disk when it is read
 * back. Reading parses up to two records and gathers, per file name, what each claims; inode, size
 * and times pick the claim that fits, and the file's SHA-256 is computed when they do not. Writing
 * turns the structure into JSON for the safe writer. The reader works through an open directory
 * descriptor and the writer through a path, so a caller must have both mean the same folder.
 * Reading stores nothing: the refreshed statuses last only if the caller writes the record.
 */
#include "tools/office/FolderRecord.h"

#include <QCryptographicHash>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/grid/SafeFile.h"
#include "platform/rtl/SysUtils.h"

using json = nlohmann::ordered_json;

namespace {

// 64 MiB, or 67108864 bytes: a larger record is refused before memory is set aside for it.
constexpr off_t kMaxRecordSize = off_t(64) << 20;

// The text of the regular file NAME in DIRFD, or nothing when there is none.
std::optional<std::string> ReadSmallFile(int dirFd, const char* name, const std::string& path)
{
  // O_NOFOLLOW makes a symbolic link fail to open, and O_NONBLOCK keeps a FIFO of this name from
  // hanging the open; the S_ISREG test below then refuses it.
  const int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Absence alone means "no record". Any other error must raise, or an unreadable record would
    // pass for a folder this program never wrote to.
    if (errno == ENOENT) return std::nullopt;
    throw Exception(path + ": cannot read this program's record of the folder (" + std::strerror(errno) + ")");
  }
  struct stat st {};
  std::string text;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxRecordSize;
  if (ok) {
    text.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // read may return less than was asked for, so it is repeated until the size from fstat is
    // reached. A file that shrank meanwhile ends the loop early and is refused as incomplete.
    while (done < text.size()) {
      const ssize_t n = read(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ok = done == text.size();
  }
  close(fd);
  if (!ok) throw Exception(path + ": cannot read this program's record of the folder");
  return text;
}

TFolderRecord ParseRecord(const std::string& text, const std::string& path)
{
  try {
    const json j = json::parse(text);
    // This Exception passes the handler below, which takes JSON errors only: a missing key or a
    // wrong type is reported there, with the path.
    if (j.at("program") != "talvenor-office") throw Exception(path + ": not a record of talvenor-office");
    TFolderRecord r;
    r.code = j.at("department");
    r.name = j.at("name");
    // Any text other than "unit" is read as Department.
    r.level = j.at("level") == "unit" ? TOfficeLevel::Unit : TOfficeLevel::Department;
    for (const json& f : j.at("files")) {
      TRecordFile e;
      e.file = f.at("file");
      e.budgetType = f.at("budget_type");
      e.table = f.at("table");
      e.format = f.at("format");
      // Null rows mark a file without figures; rows and total then keep their zeros and the stored
      // total is not looked at.
      e.hasFigures = !f.at("rows").is_null();
      if (e.hasFigures) {
        e.rows = f.at("rows");
        e.total = f.at("total");
      }
      e.sha256 = f.at("sha256");
      e.run = f.at("run");
      e.changed = f.at("changed");
      e.inode = f.at("inode");
      e.size = f.at("size");
      e.mtimeNs = f.at("mtime_ns");
      e.ctimeNs = f.at("ctime_ns");
      r.files.push_back(std::move(e));
    }
    return r;
  } catch (const json::exception& e) {
    throw Exception(path + ": this program's record of the folder cannot be read (" + e.what() + ")");
  }
}

// The counterpart of ParseRecord: a key renamed or dropped here makes the parser's at() raise on
// the next read.
json RecordJson(const TFolderRecord& r)
{
  json files = json::array();
  for (const TRecordFile& f : r.files)
    files.push_back({{"file", f.file},
                     {"budget_type", f.budgetType},
                     {"table", f.table},
                     {"format", f.format},
                     {"rows", f.hasFigures ? json(f.rows) : json(nullptr)},
                     {"total", f.hasFigures ? json(f.total) : json(nullptr)},
                     {"sha256", f.sha256},
                     {"run", f.run},
                     {"changed", f.changed},
                     {"inode", f.inode},
                     {"size", f.size},
                     {"mtime_ns", f.mtimeNs},
                     {"ctime_ns", f.ctimeNs}});
  return {{"program", "talvenor-office"},
          {"department", r.code},
          {"name", r.name},
          {"level", LevelText(r.level)},
          {"files", files}};
}

// Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005.
int64_t Ns(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

bool SameStatus(const TRecordFile& a, const TRecordFile& b)
{
  // A ctime of 0 in the recorded entry never matches, which sends the file to the hash comparison.
  return a.ctimeNs != 0 && a.inode == b.inode && a.size == b.size && a.mtimeNs == b.mtimeNs && a.ctimeNs == b.ctimeNs;
}

}  // namespace

const TRecordFile* TFolderRecord::Find(const std::string& file) const
{
  for (const TRecordFile& f : files)
    if (f.file == file) return &f;
  return nullptr;
}

std::string LevelText(TOfficeLevel level) { return level == TOfficeLevel::Unit ? "unit" : "department"; }

std::string FormatOfFile(const std::string& name)
{
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : LowerCase(name.substr(dot + 1));
}

bool TakeFileStatus(int dirFd, const std::string& name, TRecordFile& f)
{
  struct stat st {};
  // The link itself is looked at, not its target, so a link put in a file's place counts as no
  // regular file. F is untouched when the result is false.
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
  f.inode = st.st_ino;
  f.size = static_cast<uint64_t>(st.st_size);
  f.mtimeNs = Ns(st.st_mtim);
  f.ctimeNs = Ns(st.st_ctim);
  return true;
}

std::string FileSha256(int dirFd, const std::string& name, const std::string& path)
{
  const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw Exception("cannot read back " + path + ": " + std::strerror(errno));
  QCryptographicHash h(QCryptographicHash::Sha256);
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept before close, which may overwrite errno.
      const int err = errno;
      close(fd);
      throw Exception("cannot read back " + path + ": " + std::strerror(err));
    }
    if (n == 0) break;
    h.addData(QByteArrayView(buf, n));
  }
  close(fd);
  return h.result().toHex().toStdString();
}

std::optional<TFolderRecord> ReadFolderRecord(int dirFd, const std::string& folder)
{
  const std::optional<std::string> text = ReadSmallFile(dirFd, kRecordFile, folder + "/" + kRecordFile);
  const std::optional<std::string> pendingText =
      ReadSmallFile(dirFd, kPendingRecordFile, folder + "/" + kPendingRecordFile);
  if (!text && !pendingText) return std::nullopt;
  std::optional<TFolderRecord> record, pending;
  if (text) record = ParseRecord(*text, folder + "/" + kRecordFile);
  if (pendingText) pending = ParseRecord(*pendingText, folder + "/" + kPendingRecordFile);
  // Code, name and level come from the settled record when there is one, from the pending one
  // otherwise; the file list is rebuilt below.
  TFolderRecord out = record ? *record : *pending;
  // Every name either record holds, with what each says the file is: the
  // pending record's entries first (they are the newer).
  std::vector<std::string> names;
  std::map<std::string, std::vector<TRecordFile>> candidates;
  for (const std::optional<TFolderRecord>* r : {&pending, &record}) {
    if (!*r) continue;
    for (const TRecordFile& f : (*r)->files) {
      // A name in both records is listed once but keeps both candidates, pending first.
      if (!candidates.count(f.file)) names.push_back(f.file);
      candidates[f.file].push_back(f);
    }
  }
  out.files.clear();
  for (const std::string& name : names) {
    TRecordFile now;
    if (!TakeFileStatus(dirFd, name, now)) continue;  // gone, or no file of ours any more
    const std::vector<TRecordFile>& c = candidates[name];
    const TRecordFile* match = nullptr;
    // The first candidate that fits wins. If a crash came before a file was moved, the old file
    // still fits the settled record's entry, and that one is taken although the pending entry is
    // newer.
    for (const TRecordFile& f : c)
      if (SameStatus(f, now)) match = match ? match : &f;
    TRecordFile taken;
    if (match) {
      taken = *match;
    } else {
      // A differing status does not prove differing content: a rename or a touch can alter ctime
      // alone. The hash decides.
      const std::string sha = FileSha256(dirFd, name, folder + "/" + name);
      // An entry already marked changed holds the hash of the altered content, so equality would
      // not show that the file is as written. It is passed over and the file stays marked.
      for (const TRecordFile& f : c)
        if (!match && f.sha256 == sha && !f.changed) match = &f;
      if (match) {
        taken = *match;
      } else {
        // No claim fits: the newest entry keeps the name and table, but its figures no longer
        // describe the content.
        taken = c.front();
        taken.changed = true;
        taken.hasFigures = false;
        taken.rows = 0;
        taken.total = 0;
      }
      taken.sha256 = sha;
    }
    // The status now on disk replaces the recorded one, so that once this is written back the next
    // read can skip the hash.
    taken.inode = now.inode;
    taken.size = now.size;
    taken.mtimeNs = now.mtimeNs;
    taken.ctimeNs = now.ctimeNs;
    out.files.push_back(std::move(taken));
  }
  return out;
}

void WriteFolderRecord(const std::string& dir, const char* name, const TFolderRecord& record)
{
  const std::string path = dir + "/" + name;
  try {
    grid::TSafeFile f(path);
    // Bytes that are not valid UTF-8 become the replacement character; by default dump would raise
    // on them.
    f.Write(RecordJson(record).dump(1, ' ', false, json::error_handler_t::replace) + "\n");
    f.Commit();
  } catch (const std::exception& e) {
    throw Exception(std::string("cannot write this program's record of the folder: ") + e.what());
  }
}
