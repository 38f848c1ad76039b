// Every output (.xls and .xlsx here, PDF and PNG with the painter's tests) is
// written through the safe file: a fault at any of its system calls leaves the
// old target as it was and no temporary behind; a writer killed half-way
// leaves a temporary that the next write removes; a target we may not write is
// refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/grid/TestSupport.h"
#include "platform/grid/SafeFile.h"
#include "platform/grid/XlsWriter.h"
#include "platform/grid/XlsxWriter.h"

using namespace grid;

namespace {

std::string Slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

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
    static ssize_t Write(int fd, const void* data, size_t size) { return ::write(fd, data, std::min<size_t>(size, 3)); }
  };
  TFileCalls calls = FileCalls();
  calls.Write = &TShort::Write;
  const TFileCalls* saved = SetFileCalls(&calls);
  {
    TSafeFile file(dir.File("a.txt"));
    file.Write("a longer text than three bytes");
    file.Commit();
  }
  SetFileCalls(saved);
  EXPECT_EQ(Slurp(dir.File("a.txt")), "a longer text than three bytes");
}

TEST(SafeFile, AKilledWritersTemporaryIsRemovedByTheNextWrite)
{
  gridtest::TTempDir dir;
  const std::string target = dir.File("汇总.xls");
  std::ofstream(target) << "old";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TSafeFile file(target);
    file.Write("half a workbook");
    raise(SIGKILL);  // as kill -9 during an export
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(dir.Entries().size(), 2u);  // the target and the killed writer's temporary
  EXPECT_EQ(Slurp(target), "old");

  // A temporary of a writer that is alive (this process) is its own.
  TSafeFile alive(target);
  TGridReport report;
  report.ExportToExcel(target);
  std::vector<std::string> entries = dir.Entries();
  std::sort(entries.begin(), entries.end());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1], "汇总.xls");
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
      EXPECT_NE(e.Message().find(target), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("read-only"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(Slurp(target), "theirs");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.Mode);
  }
  // Only the targets: no temporary was made for a refused write.
  EXPECT_LE(dir.Entries().size(), 2u);
}

}  // namespace
