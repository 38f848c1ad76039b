// Every output (.xls and .xlsx here, PDF and PNG with the painter's tests) is
// written through the safe file: a fault at any of its system calls leaves the
// old target as it was and no temporary behind; a writer killed half-way
// leaves a temporary that the next write removes; a target we may not write is
// refused; a replacement keeps the old file's mode, owner and links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/grid/TestSupport.h"
#include "platform/grid/SafeFile.h"
#include "platform/grid/XlsWriter.h"
#include "platform/grid/XlsxWriter.h"

using namespace grid;

namespace {

// A file that cannot be opened reads as empty, so comparing the result with an expected text also
// fails when the file is missing.
std::string Slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Both writers get the same workbook, filled before the helper starts. The helper chooses the
// path, so the lambda must write to the path it is given and nowhere else.
TEST(SafeFile, EveryFailingCallLeavesTheOldTargetAndNoTemporary)
{
  gridtest::UseSimpleRowMeasurer();
  TGridReport report;
  gridtest::FillSummaryLike(report, 30, true);
  {
    SCOPED_TRACE("xls");
    gridtest::ExpectEveryFailingCallKeepsTheTarget([&](const std::string& p) { WriteXls(report.Workbook(), p); },
                                                   "t.xls");
  }
  {
    SCOPED_TRACE("xlsx");
    gridtest::ExpectEveryFailingCallKeepsTheTarget([&](const std::string& p) { WriteXlsx(report.Workbook(), p); },
                                                   "t.xlsx");
  }
}

TEST(SafeFile, AShortWriteIsContinued)
{
  gridtest::TTempDir dir;
  struct TShort {
    // Writes at most 3 bytes and returns that count, as write() may do. The text below has 30
    // bytes, so it takes at least ten calls, each going on where the last one stopped.
    static ssize_t Write(int fd, const void* data, size_t size) { return ::write(fd, data, std::min<size_t>(size, 3)); }
  };
  // Starts as a copy of the calls in use, so everything except Write still reaches the system.
  TFileCalls calls = FileCalls();
  calls.Write = &TShort::Write;
  const TFileCalls* saved = SetFileCalls(&calls);
  {
    // The inner block destroys the file while the replaced calls are still in place, and calls
    // itself lives until the old table is back.
    TSafeFile file(dir.File("a.txt"));
    file.Write("a longer text than three bytes");
    file.Commit();
  }
  SetFileCalls(saved);
  EXPECT_EQ(Slurp(dir.File("a.txt")), "a longer text than three bytes");
}

// A process that flushes its folder itself: the commits put the files in
// place without waiting for the disk, the folder's sync flushes each of them,
// and a file that cannot be flushed is an error that names it.
struct TCountedSync {
  // Static, because the table takes a plain function, which has no object to keep its state in.
  static inline std::vector<int> Synced;
  static inline bool Fail = false;
  static int Sync(int fd)
  {
    Synced.push_back(fd);
    if (!Fail) return ::fsync(fd);
    // Fails the way fsync does, with -1 and the reason in errno.
    errno = EIO;
    return -1;
  }
};

TEST(SafeFile, UnderFolderSyncTheFilesAreFlushedWithTheirFolder)
{
  using TCounted = TCountedSync;
  gridtest::TTempDir dir;
  TFileCalls calls = FileCalls();
  calls.Sync = &TCounted::Sync;
  const TFileCalls* saved = SetFileCalls(&calls);
  {
    // The policy holds until this scope ends; the check after the block proves that the earlier
    // one is back.
    TFlushPolicyScope withFolder(TFlushPolicy::WithFolder);
    for (const char* name : {"a.xls", "b.xls"}) {
      TSafeFile file(dir.File(name));
      file.Write(name);
      file.Commit();
    }
  }
  EXPECT_EQ(FlushPolicy(), TFlushPolicy::EachFile);
  // Both commits are done and no flush was asked for; the files can be read all the same.
  EXPECT_TRUE(TCounted::Synced.empty());
  EXPECT_EQ(Slurp(dir.File("b.xls")), "b.xls");
  SyncFolderFiles(dir.Path());
  // Two files, two flushes.
  EXPECT_EQ(TCounted::Synced.size(), 2u);
  TCounted::Fail = true;
  try {
    SyncFolderFiles(dir.Path());
    ADD_FAILURE() << "a failed flush passed";
  } catch (const EGridError& e) {
    EXPECT_EQ(e.Kind(), TGridErrorKind::Write);
    // Matches only the end of the name, since either of the two files may be the first to fail.
    EXPECT_NE(e.Message().find(".xls: cannot write it to disk"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(gridtest::GridErrorOf([&] { SyncFolderFiles(dir.File("none")); }), TGridErrorKind::Write);
  SetFileCalls(saved);
}

TEST(SafeFile, AKilledWritersTemporaryIsRemovedByTheNextWrite)
{
  gridtest::TTempDir dir;
  const std::string target = dir.File("汇总.xls");
  std::ofstream(target) << "old";
  // The writer has to be a process of its own: SIGKILL runs no destructors, so its temporary stays
  // behind as it would after a real kill.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TSafeFile file(target);
    file.Write("half a workbook");
    raise(SIGKILL);  // as kill -9 during an export
    // Keeps the child from going on into the rest of the test program should raise() return.
    _exit(0);
  }
  int status = 0;
  // Waits for the child's end and also reaps it, so that the process is entirely gone before the
  // next write.
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(dir.Entries().size(), 2u);  // the target and the killed writer's temporary
  EXPECT_EQ(Slurp(target), "old");

  // A temporary of a writer that is alive (this process) is its own.
  TSafeFile alive(target);
  // No load was tried on this report, so it exports without the NoTemplate error that follows a
  // failed load.
  TGridReport report;
  report.ExportToExcel(target);
  std::vector<std::string> entries = dir.Entries();
  std::sort(entries.begin(), entries.end());
  ASSERT_EQ(entries.size(), 2u);
  // Temporaries start with a dot, which sorts before the first byte of the target's name, so entry
  // 0 is the temporary and entry 1 the target.
  EXPECT_EQ(entries[1], "汇总.xls");
  // Cutting the folder's path off TempPath leaves a slash and the file name. A match shows that
  // the remaining temporary is the living writer's and that the killed one's has gone.
  EXPECT_EQ("/" + entries[0], alive.TempPath().substr(dir.Path().size()));
  EXPECT_NE(Slurp(target), "old");
}

TEST(SafeFile, ATargetWeMayNotWriteIsRefusedAndKept)
{
  gridtest::TTempDir dir;
  struct TCase {
    const char* Name;
    mode_t Mode;
    bool OtherOwner;
  };
  // Renaming over a file needs write access only to its folder, so the system alone would let both
  // targets be replaced. The refusal has to come from a look at the target itself.
  const TCase cases[] = {
      {"read-only", 0444, false},
      {"another owner's", 0644, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string target = dir.File(std::string(c.Name) + ".xls");
    std::ofstream(target) << "theirs";
    ASSERT_EQ(chmod(target.c_str(), c.Mode), 0);
    if (c.OtherOwner && (geteuid() != 0 || chown(target.c_str(), 65534, 65534) != 0)) {
      // Only root can give a file away; as another user the folder test below stands in.
      continue;
    }
    TGridReport report;
    try {
      report.ExportToExcel(target);
      ADD_FAILURE() << "replaced";
    } catch (const EGridError& e) {
      EXPECT_EQ(e.Kind(), TGridErrorKind::Target);
      EXPECT_NE(e.Message().find(target), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("read-only"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(Slurp(target), "theirs");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The refusal must not have changed the mode either.
    EXPECT_EQ(st.st_mode & 0777, c.Mode);
  }
  // Only the targets: no temporary was made for a refused write.
  EXPECT_LE(dir.Entries().size(), 2u);
}

// With follow false this looks at a link itself and not at what it leads to. A failed call is
// reported and gives a zeroed result, so the caller's checks fail instead of reading leftover
// values.
struct stat StatOf(const std::string& path, bool follow = true)
{
  struct stat st = {};
  EXPECT_EQ(follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Temporaries are hidden files: none may be left anywhere below DIR.
std::vector<std::string> HiddenFiles(const std::string& dir)
{
  // The search goes into subfolders because a temporary may be made beside the file that a link
  // leads to, as with sub/real below.
  std::vector<std::string> hidden;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.path().filename().string()[0] == '.') hidden.push_back(e.path().string());
  return hidden;
}

// What a replacement of "t" keeps and what it refuses, by what is there.
TEST(SafeFile, AReplacementKeepsModeOwnerAndLinksAndRefusesWhatIsNoFile)
{
  // For each case Make prepares "t", the test tries to write "new" there, and Check looks at what
  // is left. Refusal decides which of the two outcomes is expected.
  struct TCase {
    const char* Name;
    // Makes what is at "t" beforehand; false: this cannot be made here.
    std::function<bool(const gridtest::TTempDir&)> Make;
    const char* Refusal;  // part of the error; null: "t" is written
    std::function<void(const gridtest::TTempDir&)> Check;
  };
  // The mode is set by chmod, since a stream creates files without execute bits and the umask
  // takes away more.
  auto old = [](const std::string& path, mode_t mode) {
    std::ofstream(path) << "old";
    return chmod(path.c_str(), mode) == 0;
  };
  // 07777 also compares the set-id and sticky bits, which 0777 would leave out.
  auto modeIs = [](const std::string& path, mode_t mode) { EXPECT_EQ(StatOf(path).st_mode & 07777, mode) << path; };
  const TCase cases[] = {
      {"a new file: 0666 less the umask (027)", [](auto&) { return true; }, nullptr,
       [&](auto& d) { modeIs(d.File("t"), 0640); }},
      {"a private file", [&](auto& d) { return old(d.File("t"), 0600); }, nullptr,
       [&](auto& d) { modeIs(d.File("t"), 0600); }},
      {"an executable file", [&](auto& d) { return old(d.File("t"), 0751); }, nullptr,
       [&](auto& d) { modeIs(d.File("t"), 0751); }},
      {"another owner's file in our group (as root)",
       [&](auto& d) {
         return geteuid() == 0 && old(d.File("t"), 0660) && chown(d.File("t").c_str(), 65534, getegid()) == 0;
       },
       nullptr,
       [&](auto& d) {
         // The replacement is a new file made by root, so it has owner 65534 only if the writer
         // hands it over.
         struct stat st = StatOf(d.File("t"));
         EXPECT_EQ(st.st_uid, 65534u);
         EXPECT_EQ(st.st_gid, getegid());
         modeIs(d.File("t"), 0660);
       }},
      {"a symbolic link: the file it leads to is replaced, the link stays",
       [&](auto& d) {
         // The link's text is relative and counts from the link's own folder, not from the working
         // directory.
         return mkdir(d.File("sub").c_str(), 0700) == 0 && old(d.File("sub/real"), 0600) &&
                symlink("sub/real", d.File("t").c_str()) == 0;
       },
       nullptr,
       [&](auto& d) {
         // With an error code, read_symlink gives an empty path instead of throwing when "t" is no
         // longer a link, and the comparison then fails normally.
         std::error_code ec;
         EXPECT_EQ(std::filesystem::read_symlink(d.File("t"), ec), "sub/real");
         EXPECT_EQ(Slurp(d.File("sub/real")), "new");
         modeIs(d.File("sub/real"), 0600);
       }},
      {"a second name of the file: only this name is replaced",
       [&](auto& d) { return old(d.File("other"), 0600) && link(d.File("other").c_str(), d.File("t").c_str()) == 0; },
       nullptr,
       [&](auto& d) {
         // The new content goes into a new file that takes over the name "t". The other name keeps
         // the old file, whose link count drops from 2 to 1.
         EXPECT_EQ(Slurp(d.File("other")), "old");
         EXPECT_EQ(StatOf(d.File("other")).st_nlink, 1u);
         modeIs(d.File("t"), 0600);
       }},
      {"a link that leads to no file", [](auto& d) { return symlink("missing", d.File("t").c_str()) == 0; },
       "a symbolic link that leads to no file",
       [](auto& d) { EXPECT_FALSE(std::filesystem::exists(d.File("missing"))); }},
      {"a FIFO", [](auto& d) { return mkfifo(d.File("t").c_str(), 0600) == 0; }, "is a FIFO, not a file",
       [](auto& d) { EXPECT_TRUE(S_ISFIFO(StatOf(d.File("t")).st_mode)); }},
      {"a link to a FIFO",
       [](auto& d) { return mkfifo(d.File("fifo").c_str(), 0600) == 0 && symlink("fifo", d.File("t").c_str()) == 0; },
       "is a FIFO, not a file", [](auto& d) { EXPECT_TRUE(S_ISLNK(StatOf(d.File("t"), false).st_mode)); }},
      {"a socket",
       [](auto& d) {
         sockaddr_un addr = {};
         addr.sun_family = AF_UNIX;
         // sun_path is a short fixed array that must also hold the closing zero; with a longer
         // folder path the case is skipped.
         if (d.File("t").size() >= sizeof addr.sun_path) return false;
         std::strcpy(addr.sun_path, d.File("t").c_str());
         int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         bool made = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
         // Closing the descriptor does not remove the name, so the socket file stays at "t".
         if (fd >= 0) close(fd);
         return made;
       },
       "is a socket, not a file", [](auto& d) { EXPECT_TRUE(S_ISSOCK(StatOf(d.File("t")).st_mode)); }},
      {"a device (where we may make one)",
       [](auto& d) { return mknod(d.File("t").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       "is a device, not a file", [](auto& d) { EXPECT_TRUE(S_ISCHR(StatOf(d.File("t")).st_mode)); }},
      {"a folder", [](auto& d) { return mkdir(d.File("t").c_str(), 0700) == 0; }, "is a folder",
       [](auto& d) { EXPECT_TRUE(std::filesystem::is_empty(d.File("t"))); }},
  };
  // A fixed umask makes the results independent of the user's: 0666 without 027 is 0640. It also
  // shows a kept mode apart from a masked one, since 0751 would become 0750.
  const mode_t mask = umask(027);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    gridtest::TTempDir dir;
    if (!c.Make(dir)) {
      std::printf("skipped here: %s\n", c.Name);
      continue;
    }
    std::vector<std::string> before = dir.Entries();
    std::string error;
    // Empty means that nothing was thrown, which is not the same as any kind.
    std::optional<TGridErrorKind> kind;
    try {
      // Opening, writing and committing share one try block, so it does not matter which step
      // refuses.
      TSafeFile file(dir.File("t"));
      file.Write("new");
      file.Commit();
    } catch (const EGridError& e) {
      error = e.Message();
      kind = e.Kind();
    }
    if (c.Refusal) {
      EXPECT_EQ(kind, TGridErrorKind::Target) << error;
      // The error names the path that was asked for, even where "t" is a link to something else.
      EXPECT_NE(error.find(dir.File("t") + ": "), std::string::npos) << error;
      EXPECT_NE(error.find(c.Refusal), std::string::npos) << error;
      // A refusal leaves the folder's list of names exactly as Make left it.
      EXPECT_EQ(dir.Entries(), before);
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(Slurp(dir.File("t")), "new");
    }
    EXPECT_EQ(HiddenFiles(dir.Path()), std::vector<std::string>{});
    c.Check(dir);
  }
  // The umask belongs to the whole process, so later tests would create files under 027.
  umask(mask);
}

}  // namespace
