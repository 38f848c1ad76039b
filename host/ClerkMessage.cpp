/*
 * Turns technical error text into what the clerk reads in a message box. A table of patterns is
 * tried first; the first rule that matches writes the advice, and the technical text follows as
 * detail. Text without any Chinese gets a general line, and a Chinese head with more text after
 * its colon is split there, so that the tail can be explained by the same means. For failed
 * database logins the environment and the password file's permissions are looked at too.
 */
#include "host/ClerkMessage.h"

#include <cstdlib>
#include <regex>
#include <sys/stat.h>

namespace {

const char* const kRetry = "请稍后重试；仍然失败时，请把下面的详细信息告诉系统管理员。";
const char* const kDetail = "详细信息：";

// A Chinese character (or full-width punctuation) anywhere in TEXT.
bool HasChinese(const std::string& text)
{
  // Works on UTF-8 bytes: these lead bytes start three-byte characters, so a match needs two more
  // bytes after it. The full-width colon, EF BC 9A, is caught by the second test.
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0xE3 && c <= 0xE9) return true;                                        // U+3000 to U+9FFF
    if (c == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBC) return true;  // full-width forms
  }
  return false;
}

// "PrintReport: the printer ..." -> "the printer ...": routine names are the
// program's, not the clerk's.
std::string WithoutRoutineName(const std::string& text)
{
  // Asks for a capital, small letters and another capital, so "PrintReport: " is removed while
  // "Error: " and "SQLite: " stay.
  static const std::regex routine("^[A-Z][a-z]+[A-Z][A-Za-z0-9_]*: ");
  return std::regex_replace(text, routine, "", std::regex_constants::format_first_only);
}

// SAY gets the whole message besides the match because NoDatabase searches it for more than its
// pattern captures.
struct TRule {
  std::regex pattern;
  // Says what failed and what to do; the match's groups fill it in.
  std::string (*say)(const std::smatch& m, const std::string& message);
};

std::string NoPrinter(const std::smatch&, const std::string&)
{
  return "没有可用的打印机，未打印。\n请在系统的打印机设置中设置一台默认打印机；或请系统管理员在设置文件的 "
         "[printer] 节中用 pdf = 文件名.pdf 指定一个代替打印机的 PDF 文件。";
}

std::string PrinterRefused(const std::smatch& m, const std::string&)
{
  return "打印机“" + m[1].str() +
         "”没有接受打印作业，未打印。\n请检查这台打印机是否已启用并接受作业，或在系统中换一台默认打印机后再打印。";
}

std::string PrinterUnusable(const std::smatch& m, const std::string&)
{
  return "打印机“" + m[1].str() +
         "”不能使用，未打印。\n请检查这台打印机是否已连接并启用，或在系统中换一台默认打印机后再打印。";
}

std::string FileNotWritten(const std::smatch& m, const std::string&)
{
  return "文件“" + m[1].str() +
         "”未能写入，原有的同名文件（如果有）没有被改动。\n请换一个有写入权限、空间足够的文件夹，或换一个文件名后再试"
         "。";
}

std::string NoDatabase(const std::smatch& m, const std::string& message)
{
  std::string text = "无法连接数据库（" + m[1].str() + "）。\n";
  // If the password file explains the failed login, its note takes the place of the general
  // advice.
  const std::string note = IgnoredPasswordFileNote(message);
  if (!note.empty()) return text + note;
  // A database file needs no server; a server needs to be up and reachable.
  if (m[1].str().find("SQLite") != std::string::npos)
    return text +
           "请检查设置文件 [connections] "
           "中的连接所指的数据库文件是否存在、是否可以读写；仍不能打开时，请与系统管理员联系。";
  return text +
         "请确认数据库服务器正在运行、网络可以连通，并检查设置文件 [connections] "
         "中的连接和登录用户；仍不能连接时，请与系统管理员联系。";
}

std::string NoSession(const std::smatch& m, const std::string&)
{
  return "数据库（" + m[1].str() + "）的会话未能设置好。\n请与系统管理员联系。";
}

// Order matters, since ByRule stops at the first match. The last pattern takes nearly any text as
// the file name, so "Cannot open the database: cannot open x" would match it as well.
const std::vector<TRule>& Rules()
{
  static const std::vector<TRule> rules = {
      {std::regex("^PrintReport: no printer is configured"), NoPrinter},
      {std::regex("^PrintReport: the printer '(.*)' did not take the job"), PrinterRefused},
      {std::regex("^PrintReport: the printer '(.*)' cannot be used"), PrinterUnusable},
      {std::regex("^Cannot open the (.+?): "), NoDatabase},
      {std::regex("^Cannot set up the (.+?): "), NoSession},
      // The writers' messages name the file first.
      {std::regex("^(.+?): (cannot (create|write|open)|is a folder|is a |is an |the file is read-only|a symbolic link|"
                  "not a file name)"),
       FileNotWritten},
  };
  return rules;
}

// TECHNICAL as the clerk's text, or empty when no rule knows it.
std::string ByRule(const std::string& technical)
{
  // Patterns see the text with its routine name still on, as the printer rules start with it; only
  // the detail line drops it.
  for (const TRule& r : Rules()) {
    std::smatch m;
    if (std::regex_search(technical, m, r.pattern))
      return r.say(m, technical) + "\n" + kDetail + WithoutRoutineName(technical);
  }
  return std::string();
}

}  // namespace

std::string IgnoredPasswordFileNote(const std::string& message, const std::string& passwordFile)
{
  // Other messages end here, before the file system is touched.
  if (message.find("no password supplied") == std::string::npos &&
      message.find("password authentication failed") == std::string::npos)
    return std::string();
  std::string file = passwordFile;
  if (file.empty())
    if (const char* env = std::getenv("PGPASSFILE"); env && *env) file = env;
  if (file.empty())
    if (const char* home = std::getenv("HOME"); home && *home) file = std::string(home) + "/.pgpass";
  // Only a regular file with some group or other permission bit earns the note: mode 0640 does,
  // while 0600 or a missing file does not.
  struct stat info {};
  if (file.empty() || ::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      (info.st_mode & (S_IRWXG | S_IRWXO)) == 0)
    return std::string();
  return "密码文件“" + file +
         "”被忽略了：它的权限允许本人以外的用户读取，数据库客户端因此不使用其中的密码。\n请执行 chmod 600 " + file +
         " 使它只有本人可以读写，然后重新打开报表窗口。";
}

std::string ClerkMessage(const std::string& message)
{
  // Rules come before the test for Chinese, so a file error is still explained when the path
  // itself is in Chinese.
  if (std::string known = ByRule(message); !known.empty()) return known;
  if (!HasChinese(message)) {
    const std::string detail = WithoutRoutineName(message);
    return std::string("操作未能完成。\n") + kRetry + (detail.empty() ? "" : "\n" + (kDetail + detail));
  }
  // "读取报表数据失败：<the engine's text>": the Chinese first, then what the
  // text inside says, as one more message.
  static const std::string colon = "：";
  // AT is a byte offset and the colon takes three bytes, hence colon.size() below.
  const size_t at = message.find(colon);
  if (at == std::string::npos || at == 0) return message;
  const std::string head = message.substr(0, at), rest = message.substr(at + colon.size());
  if (!HasChinese(head) || rest.empty()) return message;
  if (HasChinese(rest)) {
    // REST is shorter than MESSAGE each time, so the recursion ends. If it comes back unchanged
    // there was nothing to explain, and the message stays whole.
    const std::string inner = ClerkMessage(rest);
    return inner == rest ? message : head + "。\n" + inner;
  }
  if (std::string known = ByRule(rest); !known.empty()) return head + "。\n" + known;
  return head + "。\n" + kRetry + "\n" + kDetail + WithoutRoutineName(rest);
}
