// Reading the host's settings file: lines of any length, one rule for a
// setting given twice, and a password only in a private file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/HostSettings.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own holding one file, host.ini, which every Write replaces.
// Refusal goes through Write too, so an expected message can be built from Dir and a line number.
class HostSettingsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The process id keeps apart test programs running at the same time, and the test's name keeps
    // apart the tests of one program.
    Dir = fs::temp_directory_path() / ("settings-test-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string Write(const std::string& text, fs::perms mode = fs::perms::owner_read | fs::perms::owner_write)
  {
    const fs::path f = Dir / "host.ini";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the mode changes and before the reader opens the file. Truncating lets a table of cases
    // write the same file again without leaving the tail of a longer one.
    std::ofstream(f, std::ios::binary | std::ios::trunc) << text;
    // Replaces the whole mode, so neither the umask nor the mode of an earlier case in the same
    // test shows through.
    fs::permissions(f, mode);
    return f.string();
  }
  // The message of the settings' refusal, or "" when they were read.
  std::string Refusal(const std::string& text, fs::perms mode = fs::perms::owner_read | fs::perms::owner_write)
  {
    // Only Exception counts as a refusal; anything else thrown leaves this method and fails the
    // test.
    try {
      ReadHostSettings(Write(text, mode));
    } catch (const Exception& e) {
      return e.Message();
    }
    return std::string();
  }
  fs::path Dir;
};

TEST_F(HostSettingsTest, LinesOfAnyLengthAreReadWhole)
{
  const std::string title(5000, 'T');
  const std::string db = "/" + std::string(300, 'd') + "/budget.db";
  // The value itself holds `=`, `;` and quotes, so the name must end at the first `=` and the rest
  // be kept as it stands. Its 70000 characters in the options alone are more than 64 KiB.
  const std::string def = "Provider=PostgreSQL;Host=h;Database=" + std::string(250, 'b') + ";User ID=u;options=\"" +
                          std::string(70000, 'o') + "\"";
  THostSettings s =
      ReadHostSettings(Write("[host]\nbudget_year = 2013\ntitle = " + title + "\n[connections]\nDef = " + def +
                             "\nArchive = Provider=SQLite;Data Source=" + db + "\n[department]\ncode = 101001\n"));
  EXPECT_EQ(s.title, title);
  ASSERT_EQ(s.connections.size(), 2u);
  EXPECT_EQ(s.connections[0].second, def);
  EXPECT_EQ(s.connections[1].second, "Provider=SQLite;Data Source=" + db);
  EXPECT_EQ(s.departmentCode, "101001");
  // An error after a long line names its own line.
  EXPECT_EQ(Refusal("[host]\nbudget_year = 2013\ntitle = " + title + "\nno equals sign\n"),
            (Dir / "host.ini").string() + ":4: syntax error");
  // An indented line is a line of its own, never the previous value's tail.
  EXPECT_NE(Refusal("[host]\nbudget_year = 2013\ntitle = a\n   more words\n").find(":4: syntax error"),
            std::string::npos);
}

TEST_F(HostSettingsTest, ASettingGivenTwiceIsRefusedNamingBothLines)
{
  struct TCase {
    const char* text;
    const char* message;  // after the file's name
  } cases[] = {
      {"[host]\nbudget_year = 2013\ntitle = a\n\ntitle = b\n",
       ":5: [host] title: is given twice (lines 3 and 5); remove one of them"},
      {"[host]\nbudget_year = 2013\n[user]\nname = a\n[host]\nBudget_Year = 2014\n",
       ":6: [host] Budget_Year: is given twice (lines 2 and 6)"},
      {"[host]\nbudget_year = 2013\n[connections]\nDef = Provider=SQLite;Data Source=a.db\n"
       "def = Provider=SQLite;Data Source=b.db\n",
       ":5: [connections] def: is given twice (lines 4 and 5)"},
      {"[host]\nbudget_year = 2013\n[sysparams]\n11 = a/\n011 = b/\n",
       ":5: [sysparams] 011: is given twice (lines 4 and 5)"},
      {"[host]\nbudget_year = 2013\n[department]\ncode = 101001\ncode = 102001\n",
       ":5: [department] code: is given twice (lines 4 and 5)"},
      {"[host]\nbudget_year = 2013\n[printer]\npdf = a.pdf\npdf = b.pdf\n",
       ":5: [printer] pdf: is given twice (lines 4 and 5)"},
  };
  for (const TCase& c : cases) {
    // rfind from position 0 can match only at the start, so the result 0 means "begins with". The
    // cases may therefore leave out the end of the message.
    EXPECT_EQ(Refusal(c.text).rfind((Dir / "host.ini").string() + c.message, 0), 0u) << c.text;
  }
}

// libpq's rule for its password file: a file that group or others may
// access holds no password.
TEST_F(HostSettingsTest, APasswordOnlyInAPrivateFile)
{
  using fs::perms;
  const perms priv = perms::owner_read | perms::owner_write;
  // The quoted password contains a `;`. The check for leaks looks for PwHead, the part before it,
  // so a message that shows the password cut at the semicolon fails as well.
  const std::string withPassword =
      "[host]\nbudget_year = 2013\n[connections]\nDef = Provider=PostgreSQL;Host=h;User ID=u;Password=\"PwHead;x\"\n";
  // Without quotes the `;` ends the value and leaves an `x` that has no `=`. The password must
  // still be noticed under its PWD key, and kept out of the message, although the string is
  // malformed.
  const std::string unreadable = "[host]\nbudget_year = 2013\n[connections]\nDef = Provider=PostgreSQL;PWD=PwHead;x\n";
  const std::string without = "[host]\nbudget_year = 2013\n[connections]\nDef = Provider=PostgreSQL;Host=h;User ID=u\n";
  // MariaDB's client reads no password file: the fix is the file's mode alone.
  const std::string mariaDb =
      "[host]\nbudget_year = 2013\n[connections]\nDef = Provider=MariaDB;Host=h;User ID=u;Password=PwHead\n";
  struct TCase {
    // A reference to one of the strings above, which outlive the table.
    const std::string& text;
    perms mode;
    bool refused;
    bool toldOfPgpass;
  } cases[] = {
      {withPassword, priv, false, false},
      {withPassword, priv | perms::group_read, true, true},
      {withPassword, priv | perms::others_read, true, true},
      {withPassword, priv | perms::group_write, true, true},
      {unreadable, priv | perms::others_read, true, false},
      {without, priv | perms::group_read | perms::others_read, false, false},
      {mariaDb, priv | perms::others_read, true, false},
  };
  for (const TCase& c : cases) {
    const std::string message = Refusal(c.text, c.mode);
    EXPECT_EQ(!message.empty(), c.refused) << int(c.mode) << ": " << message;
    // An accepted file gives an empty message, so there is no text to look into.
    if (!c.refused) continue;
    EXPECT_NE(message.find("[connections] Def holds a password"), std::string::npos) << message;
    EXPECT_NE(message.find("chmod 600"), std::string::npos) << message;
    EXPECT_EQ(message.find(".pgpass") != std::string::npos, c.toldOfPgpass) << message;
    EXPECT_EQ(message.find("PwHead"), std::string::npos) << message;
  }
}

}  // namespace

// The setting defaults to hidden when the section is absent, and section, name and value are all
// matched without regard to case.
TEST_F(HostSettingsTest, TheReportSectionSaysWhetherTheFundNaturesAreShown)
{
  const std::string head = "[host]\nbudget_year = 2013\n";
  struct TCase {
    const char* text;
    bool visible;
  } read[] = {{"", false},
              {"[report]\nfund_natures = visible\n", true},
              {"[Report]\nFund_Natures = Visible\n", true},
              {"[report]\nfund_natures = hidden\n", false}};
  for (const TCase& c : read) EXPECT_EQ(ReadHostSettings(Write(head + c.text)).fundNaturesVisible, c.visible) << c.text;
  EXPECT_NE(Refusal(head + "[report]\nfund_natures = yes\n")
                .find(":4: [report] fund_natures: fund_natures must be visible or hidden, not 'yes'"),
            std::string::npos);
  // The value is a valid one, so only the unknown name can cause the refusal.
  EXPECT_NE(Refusal(head + "[report]\ntree = visible\n").find("unknown setting 'tree' in [report]"), std::string::npos);
}
