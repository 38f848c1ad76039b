/*
 * Supports the tests of the grid's exports: it fills sample reports, reads exported workbooks back
 * and checks what a failed save leaves behind. Workbooks are read by Python or Java scripts run as
 * child processes, whose JSON output the checks compare with each other or with the report's
 * model. For failing saves, a table of file calls that can fail on demand is swapped in for the
 * writer's own and swapped back afterwards. UseSimpleRowMeasurer replaces text measuring with
 * plain arithmetic and must run before a report is filled if its row heights are to follow that
 * arithmetic.
 */
#include "tests/support/grid/TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/grid/ExportCommon.h"
#include "platform/grid/SafeFile.h"
#include "platform/rtl/FormatFloat.h"

namespace gridtest {

// An empty result means the call returned normally. Exceptions other than EGridError pass through
// to the test.
std::optional<grid::TGridErrorKind> GridErrorOf(const std::function<void()>& call)
{
  try {
    call();
  } catch (const grid::EGridError& e) {
    return e.Kind();
  }
  return std::nullopt;
}

const char* const kSummaryTemplate = "支付范围划分汇总表cll5.cll";
const char* const kDetailTemplate = "支付范围划分明细表_非国有资本cll5.cll";
const char* const kStateDetailTemplate = "支付范围划分明细表_国有资本cll5.cll";

namespace {
// Columns of text a line holds: CJK characters are about twice as wide as ASCII.
int TextWidthPx(const std::string& text)
{
  int px = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and add nothing. The lead byte decides
  // the width: 12 px from 0xE0 up (sequences of three or four bytes), otherwise 7. One CJK
  // character followed by "A" gives 12 + 7 = 19.
  for (unsigned char b : text)
    if ((b & 0xC0) != 0x80) px += b >= 0xE0 ? 12 : 7;
  return px;
}

int SimpleRowFit(const grid::TSheet& sheet, int row)
{
  const int line = sheet.DefaultRowHeight();
  int lines = 1;
  const auto& cells = sheet.Row(row).Cells;
  // A row may store fewer cells than the sheet has columns, so both limits are checked. Index 0 is
  // not measured.
  for (int c = 1; c < static_cast<int>(cells.size()) && c < sheet.ColCount(); ++c) {
    if (cells[c].Text.empty()) continue;
    int width = sheet.ColWidth(c);
    if (const grid::TMerge* m = sheet.MergeAt(c, row)) {
      if (m->Row2 > m->Row1) continue;  // taller merges grow with their rows
      // A merge within one row offers its text the width of all its columns.
      for (int k = m->Col1 + 1; k <= m->Col2; ++k) width += sheet.ColWidth(k);
    }
    // Four pixels are kept free of text, and the lower limit of 1 prevents a division by zero in
    // very narrow columns. The division rounds up: 100 px of text in a 60 px column gives (100 +
    // 55) / 56 = 2 lines.
    const int usable = std::max(1, width - 4);
    lines = std::max(lines, (TextWidthPx(cells[c].Text) + usable - 1) / usable);
  }
  return lines * line;
}

// An amount's width at 7 px a character, and the cell's margins.
int SimpleColumnFit(const grid::TSheet& sheet, int col)
{
  int need = 0;
  for (int r = 1; r < sheet.RowCount(); ++r) {
    const grid::TCell& cell = sheet.Row(r).Cells[col];
    // The text of a merged cell can spread over other columns, so it must not widen this one.
    if (cell.Merge >= 0) continue;
    const std::string text = sheet.Book().DisplayText(cell);
    // A number, or an amount's text (codes have no point).
    const bool amount =
        cell.Kind == grid::TCellKind::Number ||
        (text.find('.') != std::string::npos && text.find_first_not_of("-0123456789,.") == std::string::npos);
    // "1,234.50" has 8 characters and needs 8 * 7 + 7 = 63 px. A column without amounts yields 0.
    if (amount) need = std::max(need, TextWidthPx(text) + 7);
  }
  return need;
}
}  // namespace

// The hooks are set on the class, not on one report, so they stay in force for later tests in the
// same process.
void UseSimpleRowMeasurer()
{
  grid::TGridReport::SetRowFitHook(&SimpleRowFit);
  grid::TGridReport::SetColumnFitHook(&SimpleColumnFit);
}

std::string SourceDir()
{
  const char* dir = std::getenv("TALVENOR_SOURCE_DIR");
  return dir ? dir : TALVENOR_SOURCE_DIR_DEFAULT;
}

std::string TemplatePath(const char* name) { return SourceDir() + "/templates/" + name; }

TTempDir::TTempDir()
{
  std::string pattern = (std::filesystem::temp_directory_path() / "gridtest.XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

TTempDir::~TTempDir()
{
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

// The order is whatever the file system gives, so sort before comparing more than one name. Hidden
// files are listed too, "." and ".." are not.
std::vector<std::string> TTempDir::Entries() const
{
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(FPath)) names.push_back(e.path().filename().string());
  return names;
}

// The shell takes everything between single quotes literally, so only the quote itself needs care:
// it closes the string, adds an escaped quote and opens it again. it's becomes 'it'\''s'.
std::string Quote(const std::string& s)
{
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The command goes through the shell, so arguments must pass through Quote. Only standard output
// is captured. The result is the exit code, or -1 when the command could not be started or did not
// exit normally; if popen fails, out is left unchanged.
int Run(const std::string& command, std::string* out)
{
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string DumpText(const char* script, const std::string& path)
{
  std::string out;
  // Debian's own interpreter: it has python3-xlrd, python3-olefile and python3-openpyxl.
  int rc = Run("/usr/bin/python3 " + Quote(SourceDir() + "/tests/platform/grid/" + script) + " " + Quote(path), &out);
  // This marks the test as failed but goes on, so the caller still receives whatever the script
  // printed.
  EXPECT_EQ(rc, 0) << script << " rejected " << path;
  return out;
}

namespace {
nlohmann::json Dump(const char* script, const std::string& path)
{
  const std::string out = DumpText(script, path);
  // With exceptions turned off, unreadable output gives a discarded value that is not an object.
  // The test then fails showing the start of the output, and callers get an empty object they can
  // still query.
  nlohmann::json doc = nlohmann::json::parse(out, nullptr, false);
  EXPECT_TRUE(doc.is_object()) << out.substr(0, 500);
  return doc.is_object() ? doc : nlohmann::json::object();
}

std::string Slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Fails the Nth system call of the safe writer (counting from 1) with ENOSPC
// and remembers which kind it was.
struct TCountdown {
  // The state is static because the table of calls holds plain function pointers, which carry no
  // object.
  static inline int Left = 0;
  static inline std::string Failed;
  static bool Fire(const char* what)
  {
    // With Left = 3 the first two calls lower it to 2 and 1 and pass, and the third reaches 0 and
    // fails. From then on Left stays 0 and calls pass, so exactly one call fails and the writer's
    // cleanup after it can work.
    if (Left <= 0 || --Left > 0) return false;
    Failed = what;
    errno = ENOSPC;
    return true;
  }
  static int MakeTemp(char* pattern) { return Fire("create") ? -1 : mkstemp(pattern); }
  static int Chmod(int fd, mode_t mode) { return Fire("chmod") ? -1 : ::fchmod(fd, mode); }
  static int Open(const char* path, int flags) { return Fire("open") ? -1 : ::open(path, flags | O_CLOEXEC); }
  static ssize_t Write(int fd, const void* data, size_t size) { return Fire("write") ? -1 : ::write(fd, data, size); }
  static int Sync(int fd) { return Fire("sync") ? -1 : ::fsync(fd); }
  static int Close(int fd)
  {
    ::close(fd);  // the descriptor is gone either way, as on Linux
    return Fire("close") ? -1 : 0;
  }
  static int Rename(const char* from, const char* to) { return Fire("rename") ? -1 : ::rename(from, to); }
  // The entries are matched by position, so their order must follow the members of
  // grid::TFileCalls.
  static constexpr grid::TFileCalls kCalls = {&MakeTemp, &Chmod, &Open, &Write, &Sync, &Close, &Rename};
};
}  // namespace

nlohmann::json DumpXls(const std::string& path) { return Dump("xls_dump.py", path); }
nlohmann::json DumpXlsx(const std::string& path) { return Dump("xlsx_dump.py", path); }

nlohmann::json DumpXlsPoi(const std::string& path)
{
  // Debian's POI and the libraries its HSSF part uses.
  const std::string jars =
      "/usr/share/java/poi.jar:/usr/share/java/commons-collections4.jar:"
      "/usr/share/java/commons-math3.jar:/usr/share/java/commons-codec.jar";
  std::string out;
  // The java launcher is given the source file itself and compiles it in memory, so no class file
  // has to be built first.
  int rc = Run("java -cp " + jars + " " + Quote(SourceDir() + "/tests/platform/grid/PoiDump.java") + " " + Quote(path),
               &out);
  EXPECT_EQ(rc, 0) << "Apache POI rejected " << path;
  nlohmann::json doc = nlohmann::json::parse(out, nullptr, false);
  EXPECT_TRUE(doc.is_object()) << out.substr(0, 500);
  return doc.is_object() ? doc : nlohmann::json::object();
}

// Two independent readers must give the same account of the file. When model is given, the print
// setup that POI reads is also checked against the model's page; with null that part is skipped.
void ExpectPoiReadsAsXlrd(const std::string& path, const grid::TWorkbook* model)
{
  SCOPED_TRACE(path);
  const nlohmann::json poi = DumpXlsPoi(path), xlrd = DumpXls(path);
  ASSERT_TRUE(poi.contains("sheets") && xlrd.contains("sheets"));
  ASSERT_EQ(poi["sheets"].size(), xlrd["sheets"].size());
  for (size_t s = 0; s < poi["sheets"].size(); ++s) {
    const nlohmann::json &p = poi["sheets"][s], &x = xlrd["sheets"][s];
    SCOPED_TRACE("sheet " + x.value("name", std::string()));
    EXPECT_EQ(p["name"], x["name"]);
    EXPECT_GT(p.value("getters", 0), 50);
    size_t filled = 0;
    for (const nlohmann::json& xc : x["cells"]) {
      // Cells that xlrd reports as empty are neither looked up in the POI reading nor counted.
      if (xc["type"] == "empty") continue;
      ++filled;
      const nlohmann::json pc = CellAt(p, xc["r"], xc["c"]);
      SCOPED_TRACE("row " + xc["r"].dump() + ", column " + xc["c"].dump());
      ASSERT_FALSE(pc.empty());
      for (const char* key : {"type", "value", "format", "font", "halign", "valign", "borders", "fill"})
        EXPECT_EQ(pc[key], xc[key]) << key;
      // The defaults differ on purpose: a size or bold flag missing from both readings compares as
      // 0 with -1, or false with true, and fails instead of passing unnoticed.
      EXPECT_DOUBLE_EQ(pc.value("size", 0.0), xc.value("size", -1.0));
      EXPECT_EQ(pc.value("bold", false), xc.value("bold", true));
      EXPECT_EQ(pc.value("wrap", false), xc.value("wrap", 0) != 0);
    }
    // The loop above only finds cells that POI lacks; equal counts also rule out cells that POI
    // alone reports.
    EXPECT_EQ(p["cells"].size(), filled);
    // The readers may list merges in different orders, so sorted copies are compared.
    auto sorted = [](nlohmann::json list) {
      std::vector<nlohmann::json> v(list.begin(), list.end());
      std::sort(v.begin(), v.end());
      return v;
    };
    EXPECT_EQ(sorted(p["merges"]), sorted(x["merges"]));
    for (const auto& [col, width] : x["widths"].items()) EXPECT_EQ(p["widths"][col], width) << "width of " << col;
    for (const auto& [row, height] : x["heights"].items()) EXPECT_EQ(p["heights"][row], height) << "height of " << row;
    EXPECT_EQ(p["print_titles"], x["print_titles"]);
    if (!model) continue;
    const grid::TPageSetup& page = model->Sheet(static_cast<int>(s)).Page();
    const nlohmann::json& print = p["print"];
    // Paper names other than A3 and Letter are expected as 9.
    EXPECT_EQ(print.value("paper", -1), page.Paper == "A3" ? 8 : page.Paper == "Letter" ? 1 : 9);
    EXPECT_EQ(print.value("landscape", false), page.Orientation == grid::TOrientation::Landscape);
    // One page wide and 0 pages high means the sheet is scaled to the paper's width and runs over
    // as many pages as it needs.
    EXPECT_EQ(print.value("fit_width", -1), 1);
    EXPECT_EQ(print.value("fit_height", -1), 0);
    EXPECT_TRUE(print.value("fit_to_page", false));
    EXPECT_TRUE(print.value("centred", false));
    EXPECT_FALSE(print.value("gridlines", true));
    EXPECT_FALSE(print.value("headings", true));
    // The order left, top, right, bottom must match the margins list of the POI reading. The model
    // holds millimetres and the file inches, so 25.4 mm is expected as 1.
    const double mm[4] = {page.MarginLeftMm, page.MarginTopMm, page.MarginRightMm, page.MarginBottomMm};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(print["margins"][i].get<double>(), mm[i] / 25.4, 1e-9) << "margin " << i;
    EXPECT_NEAR(print.value("footer_margin", 0.0), page.FooterMm / 25.4, 1e-9);
    std::string footer;
    const char* codes[3] = {"&L", "&C", "&R"};
    // Only sections with text get their code, so a footer with just a middle part "x" is rebuilt
    // as "&Cx".
    for (int i = 0; i < 3; ++i)
      if (!print["footer"][i].get<std::string>().empty()) footer += codes[i] + print["footer"][i].get<std::string>();
    EXPECT_EQ(footer, grid::SpreadsheetFooter(page));
  }
}

// A missing cell gives an empty object, which callers can test with empty(). The default of -1
// keeps entries without a row or column from matching a real position.
nlohmann::json CellAt(const nlohmann::json& sheet, int r, int c)
{
  for (const nlohmann::json& o : sheet.at("cells"))
    if (o.value("r", -1) == r && o.value("c", -1) == c) return o;
  return nlohmann::json::object();
}

bool Contains(const nlohmann::json& list, const nlohmann::json& item)
{
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Saves again and again, failing the first file call in round 1, the second in round 2 and so on,
// until a round ends without a failure. That covers each call the writer makes without knowing
// their number beforehand. In a failing round, write must raise an EGridError of kind Write that
// names the target.
void ExpectEveryFailingCallKeepsTheTarget(const std::function<void(const std::string&)>& write, const char* file)
{
  TTempDir dir;
  const std::string target = dir.File(file);
  std::ofstream(target) << "old";
  // A mode no umask gives: the replacement must keep it.
  EXPECT_EQ(chmod(target.c_str(), 0640), 0);
  std::vector<std::string> failed;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    TCountdown::Left = n;
    TCountdown::Failed.clear();
    const grid::TFileCalls* saved = grid::SetFileCalls(&TCountdown::kCalls);
    std::string error;
    std::optional<grid::TGridErrorKind> kind;
    try {
      write(target);
    } catch (const grid::EGridError& e) {
      error = e.Message();
      kind = e.Kind();
    }
    // The former calls are put back before the checks.
    grid::SetFileCalls(saved);
    // A temporary file left behind by the writer would show up here as a second entry.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{file});
    // Nothing failed, so the writer made fewer than n calls and this is the last round.
    if (TCountdown::Failed.empty()) {
      EXPECT_EQ(error, "");  // every call passed: the new file is in place
      EXPECT_NE(Slurp(target), "old");
      struct stat st;
      EXPECT_EQ(stat(target.c_str(), &st), 0);
      // The mask removes the file type bits from st_mode and leaves the permissions.
      EXPECT_EQ(st.st_mode & 07777, 0640u);
      break;
    }
    failed.push_back(TCountdown::Failed);
    EXPECT_EQ(kind, grid::TGridErrorKind::Write) << error;
    EXPECT_NE(error.find(target), std::string::npos) << error;
    EXPECT_EQ(Slurp(target), "old");
    // Ends the test if failures never stop, for instance because the number of calls grows with
    // each round.
    ASSERT_LT(n, 10000);
  }
  // The file reached the disk before it took the target's name.
  for (const char* call : {"create", "chmod", "sync", "rename"})
    EXPECT_NE(std::find(failed.begin(), failed.end(), call), failed.end()) << call;
}

// Adds the given number of data rows below the template's own, then two rows of notes. The flag
// numbers selects whether amounts are stored as numbers or as formatted text; the values are the
// same either way.
void FillSummaryLike(grid::TGridReport& report, int rows, bool numbers)
{
  report.LoadTemplate(TemplatePath(kSummaryTemplate), "");
  report.SetCellText(1, 1, 0, "某部门2013年国库集中支付改革范围划分汇总建议表");
  report.SetCellText(6, 2, 0, "（按‘二上’预算数核定）");
  report.SetCellText(1, 2, 0, "部门预算码：101");
  report.SetCellText(2, 3, 0, "2013年预算构成");
  auto put = [&](int c, int r, double v) {
    report.SetCellAlignment(c, r, 0, 34);
    if (numbers) report.SetCellNumber(c, r, 0, v);
    else report.SetCellText(c, r, 0, FormatFloat("#,###0.00", v));
  };
  for (int i = 0; i < rows; ++i) {
    report.SetRowCount(report.GetRowCount(0) + 1, 0);
    // Row indexes count from 0, so the row just added is the count less one: growing from 8 to 9
    // rows gives row 8.
    int r = report.GetRowCount(0) - 1;
    // Rows 0, 10, 20 and so on are totals, with a caption in place of codes and a name.
    bool total = i % 10 == 0;
    if (total) {
      report.SetCellText(1, r, 0, i == 0 ? "公共财政预算合计" : "财政专户管理资金合计");
      report.SetCellAlignment(1, r, 0, 33);
    } else {
      report.SetCellText(2, r, 0, std::to_string(201 + i % 20));
      // 1 + i % 9 stays within 1 to 9, so the leading zero always gives two digits, "01" to "09".
      report.SetCellText(3, r, 0, std::to_string(1 + i % 9).insert(0, "0"));
      report.SetCellText(4, r, 0, "01");
      report.SetCellText(5, r, 0, "行政运行（一般公共服务）第" + std::to_string(i) + "项");
    }
    put(6, r, 1234.5 + i);
    // For i = 3 and c = 7 this gives 28 % 100 + 0.25 = 28.25. Quarters are exact in binary, so no
    // rounding error enters the values.
    for (int c = 7; c <= 12; ++c) put(c, r, (i * 7 + c) % 100 + 0.25);
    for (int c = 1; c <= 12; ++c) report.SetCellStyle(c, r, 0, total ? 2 : 0);
    // The fitting height depends on the row's texts, so it is asked for only after they are all
    // set.
    report.SetRowHeight(1, report.GetRowFitHeight(r), r, 0);
  }
  const char* notes[2] = {"1、填报时，按照项级科目汇总。",
                          "2、公共财政预算、政府性基金、财政专户管理资金分基本支出和项目支出填写；国有资本经营预算分资"
                          "本性支出、费用性支出和其他支出填写。"};
  for (int k = 0; k < 2; ++k) {
    report.SetRowCount(report.GetRowCount(0) + 1, 0);
    int r = report.GetRowCount(0) - 1;
    report.MergeCells(1, r, 12, r);
    report.SetCellText(1, r, 0, notes[k]);
    // Sides 0 to 3 of the notes' cells are set to 1, except side 1 of the first note, which keeps
    // what it had.
    for (int c = 1; c <= 12; ++c)
      for (int side : {0, 1, 2, 3})
        if (k == 1 || side != 1) report.SetCellBorder(c, r, 0, side, 1);
  }
  report.SetSheetOption(7, 1, 0);
  // The range covers the last two rows, which are the notes just added, so it must be set after
  // them.
  report.SetRowRangeOption(report.GetRowCount(0) - 2, report.GetRowCount(0) - 1);
  report.SetPageNumbering("", "共&S页第&P页", "");
}

}  // namespace gridtest
