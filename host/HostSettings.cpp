#include "host/HostSettings.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ini.h>
#include <map>
#include <sys/stat.h>

#include "data/SqlEngines.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoRoutes.h"
#include "platform/ado/ConnectionString.h"
#include "platform/forms/Printers.h"
#include "report/untReportVocabulary.h"

namespace {

constexpr size_t kMaxSettingsSize = size_t(64) << 20;

struct TReadState {
  THostSettings* settings = nullptr;
  std::string error;
  // The file's text, served to the parser line by line, and the number of
  // the line it was last given.
  std::string text;
  size_t at = 0;
  int line = 0;
  bool lineEnded = true;
  // Each setting's first line, by section and name: a repeated one is refused.
  std::map<std::pair<std::string, std::string>, int> seen;
};

// The parser's reader (fgets's contract): at most NUM-1 bytes up to and
// including a line break. A long line comes in several pieces, as the parser
// grows its buffer, and counts once.
char* ReadLine(char* str, int num, void* stream)
{
  auto* st = static_cast<TReadState*>(stream);
  if (st->at >= st->text.size() || num < 2) return nullptr;
  const size_t room = static_cast<size_t>(num - 1);
  size_t end = st->text.find('\n', st->at);
  end = end == std::string::npos ? st->text.size() : end + 1;
  const size_t n = std::min(room, end - st->at);
  std::memcpy(str, st->text.data() + st->at, n);
  str[n] = '\0';
  if (st->lineEnded) ++st->line;
  st->lineEnded = st->text[st->at + n - 1] == '\n';
  st->at += n;
  return str;
}

// The parser's settings: lines of any length (its buffer grows up to the
// whole file), no continuation lines (an indented line is a line of its
// own), and the first error ends the parse.
void ConfigureParser(size_t fileSize)
{
  ini_use_stack = false;
  ini_allow_realloc = true;
  ini_max_line = static_cast<int>(std::max<size_t>(fileSize + 3, 200));
  ini_allow_multiline = false;
  ini_stop_on_first_error = true;
}

// An empty text when CONNECTIONSTRING names a provider we know, or none.
std::string ProviderError(const std::string& connectionString)
{
  std::string provider;
  try {
    provider = TConnectionString::Parse(connectionString).Value("Provider");
  } catch (const EConnectionStringError&) {
    return std::string();  // reported with its position when the connection opens
  }
  if (provider.empty() || IsKnownProvider(provider)) return std::string();
  return "unknown provider '" + provider +
         "' (known: SQLite, PostgreSQL, SQLOLEDB, Microsoft.Jet.OLEDB.4.0, OraOLEDB.Oracle, MSDAORA, MSDASQL)";
}

bool ToInt(const char* text, int& out)
{
  int32_t v;
  if (!TryStrToInt(text, v)) return false;
  out = v;
  return true;
}

// Called by the INI parser for each name = value; 0 stops with an error.
int OnValue(void* user, const char* section, const char* name, const char* value)
{
  auto* st = static_cast<TReadState*>(user);
  THostSettings& s = *st->settings;
  std::string sec = LowerCase(section), key = LowerCase(name);
  auto fail = [&](const std::string& what) {
    if (st->error.empty())
      st->error = s.file + ":" + std::to_string(st->line) + ": [" + std::string(section) + "] " + std::string(name) +
                  ": " + what;
    return 0;
  };
  // One rule for every section: a setting is given once. System parameters
  // are keyed by their number, so "011" repeats "11".
  std::string id = key;
  if (int k; sec == "sysparams" && ToInt(name, k)) id = std::to_string(k);
  auto [first, fresh] = st->seen.emplace(std::make_pair(sec, id), st->line);
  if (!fresh)
    return fail("is given twice (lines " + std::to_string(first->second) + " and " + std::to_string(st->line) +
                "); remove one of them");
  if (sec == "host") {
    if (key == "budget_year") {
      if (!ToInt(value, s.budgetYear) || s.budgetYear < 1900 || s.budgetYear > 9999)
        return fail("budget_year must be a year, not '" + std::string(value) + "'");
    } else if (key == "title") {
      s.title = value;
    } else if (key == "library") {
      s.library = value;
    } else {
      return fail("unknown setting '" + std::string(name) + "' in [host]");
    }
  } else if (sec == "user") {
    if (key == "name") s.userName = value;
    else if (key == "level_flag") s.levelFlag = value;
    else return fail("unknown setting '" + std::string(name) + "' in [user]");
  } else if (sec == "department") {
    if (key == "code") {
      s.departmentCode = value;
    } else if (key == "class") {
      // One source for the class: a second one here could only disagree with the data.
      return fail("the department's class is read from its row of pubdept; remove this setting");
    } else {
      return fail("unknown setting '" + std::string(name) + "' in [department]");
    }
  } else if (sec == "connections") {
    if (std::string e = ProviderError(value); !e.empty()) return fail(e);
    s.connections.emplace_back(name, value);
  } else if (sec == "sysparams") {
    int k;
    if (!ToInt(name, k)) return fail("a system parameter's name is its number, not '" + std::string(name) + "'");
    s.sysParams.emplace_back(std::to_string(k), value);
  } else if (sec == "printer") {
    if (key == "pdf") {
      const std::string_view v = value;
      if (!v.empty() && (v.size() < 5 || !EndsText(".pdf", v)))
        return fail("pdf must name a file ending in .pdf, not '" + std::string(value) + "'");
      s.printerPdf = value;
    } else return fail("unknown setting '" + std::string(name) + "' in [printer]");
  } else if (sec == "report") {
    if (key != kFundNaturesParam) return fail("unknown setting '" + std::string(name) + "' in [report]");
    const std::string v = LowerCase(Trim(value));
    if (v != kFundNaturesVisible && v != "hidden")
      return fail("fund_natures must be visible or hidden, not '" + std::string(value) + "'");
    s.fundNaturesVisible = v == kFundNaturesVisible;
  } else {
    return fail("unknown section [" + std::string(section) + "]");
  }
  return 1;
}

// libpq ignores a password file that its group or others may access; a
// settings file holding a password gets the same rule, as an error that
// names the file and the fix (a warning would go unseen on a desktop, and the
// connection would then fail for want of the password).
void RefuseSharedPassword(const THostSettings& s)
{
  struct stat info {};
  if (::stat(s.file.c_str(), &info) != 0 || (info.st_mode & (S_IRWXG | S_IRWXO)) == 0) return;
  for (const auto& [name, text] : s.connections) {
    bool secret = false;
    const char* passwordFile = nullptr;
    try {
      const TConnectionString cs = TConnectionString::Parse(text);
      secret = !cs.Secrets().empty();
      passwordFile = RouteOf(cs.Value("Provider")).PasswordFile;
    } catch (const EConnectionStringError&) {
      // Unreadable: it may still hold one.
      const std::string upper = UpperCase(text);
      secret = upper.find("PASSWORD") != std::string::npos || upper.find("PWD") != std::string::npos;
    }
    // Only a route whose client reads a password file is told to use one.
    if (secret)
      throw Exception(
          s.file + ": [connections] " + name +
          " holds a password, and the file may be read by others (group or other permission bits). "
          "Make it private (chmod 600)" +
          (passwordFile ? std::string(", or leave the password out and put it into ") + passwordFile : std::string()));
  }
}

}  // namespace

THostSettings ReadHostSettings(const std::string& file)
{
  THostSettings s;
  s.file = file;
  std::error_code ec;
  auto abs = std::filesystem::absolute(file, ec);
  s.directory = (ec ? std::filesystem::path(file) : abs).parent_path().string();
  TReadState st;
  st.settings = &s;
  {
    // Only a file: a folder reads as nothing, a device (/dev/zero) or FIFO
    // would be read without end.
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
      throw Exception(file + ": cannot read the settings file: it is " +
                      (S_ISDIR(info.st_mode) ? "a folder" : "no regular file") + ", not a file");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Exception(file + ": cannot read the settings file");
    try {
      std::istreambuf_iterator<char> it(in), end;
      for (; it != end && st.text.size() <= kMaxSettingsSize; ++it) st.text.push_back(*it);
    } catch (const std::exception& e) {  // the stream's own read error
      throw Exception(file + ": cannot read the settings file (" + e.what() + ")");
    }
    if (in.bad()) throw Exception(file + ": cannot read the settings file");
  }
  if (st.text.size() > kMaxSettingsSize) throw Exception(file + ": too large for a settings file (over 64 MB)");
  ConfigureParser(st.text.size());
  int r = ini_parse_stream(ReadLine, &st, OnValue, &st);
  if (!st.error.empty()) throw Exception(st.error);
  if (r > 0) throw Exception(file + ":" + std::to_string(r) + ": syntax error");
  if (r < 0) throw Exception(file + ": cannot read the settings file");
  if (s.budgetYear == 0) throw Exception(file + ": [host] budget_year is missing");
  RefuseSharedPassword(s);
  // System parameter 11 is the templates' folder: relative, it is taken from
  // the settings file's folder like every other path here. The report joins
  // the file names to it directly, so it ends in '/'.
  for (auto& [key, value] : s.sysParams) {
    if (key != std::to_string(kTemplatesFolderParam) || value.empty()) continue;
    if (std::filesystem::path(value).is_relative())
      value = (std::filesystem::path(s.directory) / value).lexically_normal().string();
    if (value.back() != '/') value += '/';
  }
  return s;
}

std::string PrinterPdfPath(const THostSettings& s)
{
  if (s.printerPdf.empty()) return {};
  std::filesystem::path p(s.printerPdf);
  if (p.is_relative()) p = std::filesystem::path(s.directory) / p;
  return p.lexically_normal().string();
}

void ApplyPrinterSetting(const THostSettings& s, TPrinter& printer) { printer.SetPdfFile(PrinterPdfPath(s)); }
