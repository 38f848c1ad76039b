// talvenor-office: every desk's tables in one run (see README.md).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/InstallPaths.h"
#include "platform/rtl/ExitStatus.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf.h"
#include "tools/office/OfficeRun.h"
#include "tools/office/OfficeWorker.h"

namespace {

// The --formats words in the table's order, joined by SEP and the last by LAST.
std::string FormatWords(const std::string& sep, const std::string& last)
{
  std::vector<std::string> words;
  for (const grid::TExportFormatInfo& f : grid::kExportFormats)
    if (f.office) words.push_back(f.extension);
  std::string out;
  // With ", " and " and ", three words a, b, c become "a, b and c"; a single word gets no
  // separator.
  for (size_t i = 0; i < words.size(); ++i) out += (i == 0 ? "" : i + 1 == words.size() ? last : sep) + words[i];
  return out;
}

// Built on first use: the words come from the table of formats.
std::string Usage()
{
  // The format words, the default format and the exit statuses are taken from the code's own
  // tables and constants. The other defaults named here are plain text and have to be changed by
  // hand along with the code.
  return "usage: talvenor-office [--config FILE] --out FOLDER [options]\n"
         "  --config FILE        the bureau desk's settings (default ~/.config/talvenor/host.ini)\n"
         "  --out FOLDER         where every desk's folder and the manifest go\n"
         "  --departments CODES  these departments (comma-separated codes of their pubdept rows,\n"
         "                       e.g. 101001,102001); default: every department in pubdept\n"
         "  --units              every unit signed in as itself (level_flag 0) instead of the\n"
         "                       departments (level_flag 1)\n"
         "  --budget-types LIST  控制数, 预算数 or both (default: both)\n"
         "  --formats LIST       " +
         FormatWords(", ", ", ") + " (default: " + grid::FormatInfo(TOfficeFormats().list.front()).extension +
         ")\n"
         "  --jobs N             desks made at once, each by a worker process with one database\n"
         "                       connection (default: the processor count)\n"
         "  --time-limit S       seconds a desk may take before its worker is stopped (default 600)\n"
         "  --process-per-desk   a fresh worker process for every desk (slower; for comparison)\n"
         "exit status: " +
         std::to_string(kExitDone) + " every desk done, " + std::to_string(kExitErrors) +
         " some failed (named on stderr and in the manifest),\n" + std::to_string(kExitStopped) +
         " stopped (Ctrl+C, SIGTERM, SIGHUP) or could not run, " + std::to_string(kExitUsage) + " a bad command line\n";
}

// Thrown by the parsing functions below and caught in main, which prints the text with the usage
// and returns kExitUsage. It does not derive from std::exception, so a handler for that would miss
// it.
struct TUsageError {
  std::string what;
};

// The items of OPT's comma-separated TEXT; an item given twice, or bytes
// that are no UTF-8 text (every code and name goes into JSON), are refused.
std::vector<std::string> SplitList(const std::string& opt, const std::string& text)
{
  if (!ValidUtf8(text)) throw TUsageError{opt + " needs UTF-8 text; its value has bytes that are none"};
  std::vector<std::string> out;
  size_t from = 0;
  // An end position equal to the size still makes one pass, for the empty item after a trailing
  // comma; from then becomes size + 1 and the loop ends. Empty items are dropped, so "101001,
  // ,102001," gives two codes. The result can be empty, and the callers check for that.
  while (from <= text.size()) {
    size_t comma = text.find(',', from);
    if (comma == std::string::npos) comma = text.size();
    std::string item = Trim(text.substr(from, comma - from));
    if (std::find(out.begin(), out.end(), item) != out.end()) throw TUsageError{opt + " names '" + item + "' twice"};
    if (!item.empty()) out.push_back(item);
    from = comma + 1;
  }
  return out;
}

double ParsePositive(const std::string& opt, const std::string& text)
{
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Empty text needs its own test, since strtod then leaves end on the terminating null just as
  // after a full parse. Writing !(v > 0) instead of v <= 0 refuses NaN as well, and the upper
  // limit refuses infinity. Fractions and exponents pass: "1e3" is 1000.
  if (text.empty() || *end || !(v > 0) || v > 1e6)
    throw TUsageError{opt + " needs a positive number, not '" + text + "'"};
  return v;
}

TOfficeOptions ParseArgs(int argc, char** argv)
{
  TOfficeOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument and moves i past it, so the loop does not see it as an option.
    // Whatever follows is accepted, even a word that starts with dashes. An option given again
    // replaces its earlier value.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw TUsageError{a + " needs a value"};
      return argv[++i];
    };
    if (a == "--config") o.config = value();
    else if (a == "--out") {
      o.out = value();
      if (!ValidUtf8(o.out)) throw TUsageError{"--out needs a folder whose name is UTF-8 text"};
    } else if (a == "--departments") {
      o.codes = SplitList(a, value());
      if (o.codes.empty()) throw TUsageError{"--departments needs at least one code"};
    } else if (a == "--units") o.level = TOfficeLevel::Unit;
    else if (a == "--budget-types") {
      o.budgetTypes = SplitList(a, value());
      if (o.budgetTypes.empty()) throw TUsageError{"--budget-types needs 控制数, 预算数 or both"};
      // Unlike the formats below, the budget types keep the order in which they were given.
      for (const std::string& t : o.budgetTypes)
        if (t != kControlFiguresText && t != kBudgetFiguresText)
          throw TUsageError{std::string("--budget-types knows ") + kControlFiguresText + " and " + kBudgetFiguresText +
                            ", not '" + t + "'"};
    } else if (a == "--formats") {
      const std::vector<std::string> names = SplitList(a, value());
      // The options start out with a default format list, which has to go before the chosen ones
      // are added.
      o.formats.list.clear();
      for (const std::string& name : names) {
        const grid::TExportFormatInfo* f = grid::FormatNamed(name);
        // The name must equal the extension exactly, whatever else FormatNamed may accept: the
        // selection below compares extensions, and a name in another spelling would drop out there
        // without a message.
        if (!f || !f->office || name != f->extension)
          throw TUsageError{"--formats knows " + FormatWords(", ", " and ") + ", not '" + name + "'"};
      }
      // In the table's order, whatever the order asked.
      for (const grid::TExportFormatInfo& f : grid::kExportFormats)
        if (std::find(names.begin(), names.end(), f.extension) != names.end()) o.formats.list.push_back(f.format);
      // Reached with an empty list when the value holds no names, such as "" or ",".
      if (o.formats.list.empty()) throw TUsageError{"--formats needs a format"};
    } else if (a == "--jobs") {
      const double n = ParsePositive(a, value());
      // ParsePositive has already capped the value at a million, so the cast to int is in range.
      // 2.5 becomes 2 and 0.5 becomes 0, both differ from n and are refused; "2e2" passes as 200.
      if (n != static_cast<int>(n) || n > 1024) throw TUsageError{"--jobs needs a whole number from 1 to 1024"};
      o.jobs = static_cast<int>(n);
    } else if (a == "--time-limit") o.timeLimit = ParsePositive(a, value());
    else if (a == "--process-per-desk") o.processPerDesk = true;
    else throw TUsageError{"unexpected argument '" + a + "'"};
  }
  // Checked after the loop because options may come in any order; an empty value given to --out
  // ends up here too.
  if (o.out.empty()) throw TUsageError{"--out FOLDER is missing"};
  return o;
}

}  // namespace

int main(int argc, char** argv)
{
  // This is exactly the argument list TWorkerProcess builds, and it is tested first so that a
  // worker does not go through the office options. In any other form --worker is refused by
  // ParseArgs as an unexpected argument.
  if (argc == 4 && std::string(argv[1]) == "--worker" && std::string(argv[2]) == "--config") return RunWorker(argv[3]);
  // Looked for before parsing, so help and version answer even when the rest of the command line
  // is wrong. Values are not told apart from options here: "--out -h" prints the help.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(Usage().c_str(), stdout);
      return kExitDone;
    }
    if (a == "--version") {
      std::printf("talvenor-office %s\n", TALVENOR_VERSION);
      return kExitDone;
    }
  }
  TOfficeOptions o;
  try {
    o = ParseArgs(argc, argv);
  } catch (const TUsageError& e) {
    std::fprintf(stderr, "talvenor-office: %s\n%s", e.what.c_str(), Usage().c_str());
    return kExitUsage;
  }
  if (o.config.empty()) {
    // Only the default file is tested for existence here; a path given with --config goes on to
    // RunOffice as it stands. The error code keeps exists from throwing: a failed check counts as
    // no file and ends in the usage message.
    o.config = DefaultSettingsFile();
    std::error_code ec;
    if (o.config.empty() || !std::filesystem::exists(o.config, ec)) {
      std::fprintf(stderr, "talvenor-office: no --config FILE and no %s\n%s",
                   o.config.empty() ? "settings file" : o.config.c_str(), Usage().c_str());
      return kExitUsage;
    }
  }
  return RunOffice(o);
}
