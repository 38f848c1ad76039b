// The message boxes' texts: Chinese first, saying what failed and what to
// do, the technical text after it without routine names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/ClerkMessage.h"
#include "host/Host.h"
#include "platform/classes/FormLoader.h"
#include "platform/forms/Forms.h"
#include "platform/grid/GridReport.h"
#include "platform/grid/SafeFile.h"
#include "platform/qt/QtPlatform.h"

namespace {

namespace fs = std::filesystem;

// A text without a line break is returned whole, because substr then takes everything to the end.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(ClerkMessage, SaysInChineseWhatFailedAndWhatToDoWithTheDetailAfter)
{
  // The cases run from known failures to an unknown one: the last has no message of its own, so it
  // gets the general first line and keeps its technical text as the detail.
  struct TCase {
    std::string message;
    std::string first;  // the first line begins so
    std::string todo;   // the lines after it hold this
  } cases[] = {
      {"PrintReport: no printer is configured on this system (set up a default printer, or name a PDF file as the "
       "printer)",
       "没有可用的打印机，未打印。", "[printer]"},
      {"PrintReport: the printer 'PDF' did not take the job (client-error-not-possible)", "打印机“PDF”没有接受打印作业",
       "是否已启用并接受作业"},
      {"PrintReport: the printer 'Q' cannot be used", "打印机“Q”不能使用", "换一台默认打印机"},
      {"/home/k/报表/汇总.xls: cannot create a file in /home/k/报表 (Permission denied)",
       "文件“/home/k/报表/汇总.xls”未能写入", "有写入权限"},
      {"/tmp/x/a.xlsx: cannot write the .xlsx file (the disk may be full)", "文件“/tmp/x/a.xlsx”未能写入", "空间足够"},
      {"/tmp/out: is a folder", "文件“/tmp/out”未能写入", "换一个文件名"},
      {"Cannot open the PostgreSQL database budget on 127.0.0.1: connection to server at \"127.0.0.1\", port 1 failed: "
       "Connection refused",
       "无法连接数据库（PostgreSQL database budget on 127.0.0.1）", "数据库服务器正在运行"},
      {"读取报表数据失败：Cannot open the SQLite database demo.db: unable to open database file", "读取报表数据失败。",
       "无法连接数据库（SQLite database demo.db）"},
      {"读取报表数据失败：near \"selec\": syntax error", "读取报表数据失败。", "告诉系统管理员"},
      {"ExportToExcel: no file name", "操作未能完成。", "详细信息：no file name"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string text = ClerkMessage(c.message);
    // A search backwards from position 0 can only match at the start, so this means "begins with".
    EXPECT_EQ(FirstLine(text).rfind(c.first, 0), 0u) << text;
    // The search starts where the first line ends, so advice that stands in the first line does
    // not count.
    EXPECT_NE(text.find(c.todo, FirstLine(text).size()), std::string::npos) << text;
    for (const char* routine : {"PrintReport", "ExportToExcel", "ShowPreview"})
      EXPECT_EQ(text.find(routine), std::string::npos) << text;
  }
  // The window's own Chinese messages stay as they are.
  const std::string own = "部门“101001”2013年没有控制数的预算调整数据，不能预览、打印或导出！";
  // Chinese text alone does not decide this: the cases above that begin with 读取报表数据失败 are still
  // split, because a technical text follows the colon.
  EXPECT_EQ(ClerkMessage(own), own);
}

// The texts of the real engines, as they raise them.
TEST(ClerkMessage, KnowsTheEnginesOwnTexts)
{
  // The process number keeps parallel runs apart. The folder is never created, so opening the file
  // must fail.
  const fs::path dir = fs::temp_directory_path() / ("clerk-message-" + std::to_string(::getpid()));
  const std::string missing = (dir / "no-such-folder" / "表.xls").string();
  try {
    grid::TSafeFile file(missing);
    FAIL() << "a file in a missing folder";
  } catch (const std::exception& e) {
    // The whole first line is compared, using the exception as TSafeFile raises it. If its wording
    // changes so that ClerkMessage no longer recognizes it, this test fails while the fixed texts
    // above still pass.
    EXPECT_EQ(FirstLine(ClerkMessage(e.what())), "文件“" + missing + "”未能写入，原有的同名文件（如果有）没有被改动。")
        << e.what();
  }
}

TEST(ClerkMessage, APasswordFileThatOthersMayReadIsNamedWithItsFix)
{
  const fs::path dir = fs::temp_directory_path() / ("clerk-pgpass-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path pgpass = dir / ".pgpass";
  // The unnamed stream closes at the end of this statement, so the file is complete before its
  // permissions are changed.
  std::ofstream(pgpass) << "127.0.0.1:5432:budget:budget:secret\n";
  const std::string refused =
      "Cannot open the PostgreSQL database budget on 127.0.0.1: connection to server at "
      "\"127.0.0.1\", port 5432 failed: fe_sendauth: no password supplied";
  struct TCase {
    // PostgreSQL's client library ignores a password file that group or others may access. Mode
    // 600 therefore gives no note, while 644 and 640 do.
    fs::perms mode;
    bool named;
  } cases[] = {{fs::perms::owner_read | fs::perms::owner_write, false},
               {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read, true},
               {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, true}};
  for (const TCase& c : cases) {
    fs::permissions(pgpass, c.mode);
    const std::string note = IgnoredPasswordFileNote(refused, pgpass.string());
    EXPECT_EQ(!note.empty(), c.named) << note;
    if (c.named) {
      EXPECT_NE(note.find("密码文件“" + pgpass.string() + "”被忽略了"), std::string::npos) << note;
      EXPECT_NE(note.find("chmod 600 " + pgpass.string()), std::string::npos) << note;
    }
  }
  // Another failure says nothing of the file.
  EXPECT_EQ(IgnoredPasswordFileNote("Cannot open the x: Connection refused", pgpass.string()), "");
  // Through the message box's text, with PGPASSFILE naming the file.
  ::setenv("PGPASSFILE", pgpass.c_str(), 1);
  // The loop left the file at mode 640, so it still counts as ignored. No path is passed here;
  // ClerkMessage has to find it through PGPASSFILE.
  const std::string text = ClerkMessage(refused);
  ::unsetenv("PGPASSFILE");
  EXPECT_NE(text.find("chmod 600 " + pgpass.string()), std::string::npos) << text;
  fs::remove_all(dir);
}

// The host at a desk: what reaches the clerk's message box.
class TSeenBoxes final : public TApplicationServices {
public:
  // Takes over the message boxes and hands the event loop's calls to the services it replaces. It
  // does not own them, so they must outlive it.
  explicit TSeenBoxes(TApplicationServices* base) : FBase(base) {}
  // Message boxes and shown exceptions go into one list, in the order in which they arrive.
  std::vector<std::string> Boxes;
  void ProcessMessages() override { FBase->ProcessMessages(); }
  bool HandleMessage() override { return FBase->HandleMessage(); }
  void Post(std::function<void()> call) override { FBase->Post(std::move(call)); }
  // Answers at once as if OK had been pressed, so the test does not wait for a click.
  int MessageBox(const std::string& text, const std::string&, int) override
  {
    Boxes.push_back(text);
    return IDOK;
  }
  void ShowException(const std::string& message) override { Boxes.push_back(message); }
  // Both dialogs answer false, as if the user had cancelled them.
  bool ExecuteSaveDialog(TSaveDialog*) override { return false; }
  bool SelectDirectory(const std::string&, std::string&) override { return false; }

private:
  TApplicationServices* FBase;
};

TEST(ClerkMessageAtTheDesk, TheHostsMessageBoxesSayItInChinese)
{
  const fs::path dir = fs::temp_directory_path() / ("clerk-desk-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  THostSettings s;
  s.file = (dir / "host.ini").string();
  s.directory = dir.string();
  s.budgetYear = 2013;
  s.library = std::string(std::getenv("TALVENOR_BINARY_DIR")) + "/bin/libbTalvenor.so";
  s.departmentCode = "101001";
  // The database file does not exist, so reading the department fails and gives the first box.
  s.connections = {{"Def", "Provider=SQLite;Data Source=" + (dir / "missing.db").string()}};
  FormsInitialization();
  QtInitialization(true);
  {
    // The current services are taken before the next line replaces them. The inner block then ends
    // the host while this object is still in place.
    TSeenBoxes seen(Application->Services());
    Application->SetServices(&seen);
    {
      std::ostringstream events;
      THost host(s, events, true);
      Application->ProcessMessages();
      // The department that cannot be read, and then an error of a command.
      try {
        throw Exception("PrintReport: no printer is configured on this system");
      } catch (...) {
        // Called inside the catch block, where the thrown exception is still the current one and
        // can be looked up without being passed.
        Application->HandleException(nullptr);
      }
      // Stops here on a wrong count, since the checks below index both entries.
      ASSERT_EQ(seen.Boxes.size(), 2u);
      EXPECT_EQ(FirstLine(seen.Boxes[0]).rfind("无法连接数据库（", 0), 0u) << seen.Boxes[0];
      EXPECT_NE(seen.Boxes[0].find("missing.db"), std::string::npos) << seen.Boxes[0];
      EXPECT_NE(seen.Boxes[0].find("数据库文件是否存在"), std::string::npos) << seen.Boxes[0];
      EXPECT_EQ(FirstLine(seen.Boxes[1]), "没有可用的打印机，未打印。") << seen.Boxes[1];
      // The failures must reach the clerk's boxes and not be written to the event text as errors.
      EXPECT_EQ(events.str().find("error"), std::string::npos) << events.str();
    }
    // Detaches the recorder before it goes out of scope, so the application does not keep a
    // pointer to a destroyed object.
    Application->SetServices(nullptr);
  }
  // Shuts down in the reverse order of the start, after the host has gone.
  QtFinalization();
  FormsFinalization();
  ClassesFinalization();
  fs::remove_all(dir);
}

}  // namespace
