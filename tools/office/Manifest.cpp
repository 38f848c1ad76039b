/*
 * Keeps the record of the files made for each department and saves it under the output folder as
 * JSON and as CSV. A run starts from Earlier, which reads the previous JSON back, exchanges the
 * lines of a department through Replace, and ends with Write. The JSON is the form that is read
 * again; the CSV is only written. All methods share FLines, which must stay sorted by department
 * code because Replace finds its place by binary search.
 */
#include "tools/office/Manifest.h"

#include <algorithm>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/grid/SafeFile.h"
#include "platform/rtl/SysUtils.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// a"b becomes "a""b".
std::string CsvField(const std::string& s)
{
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The total in yuan-exact form: the report's amounts are ten thousands of
// yuan with cents, so six decimals say it all.
std::string TotalText(double v)
{
  // One fen is 0.000001 of ten thousand yuan, so 1234.05 yuan appears as 0.123405.
  char b[64];
  std::snprintf(b, sizeof b, "%.6f", v);
  return b;
}

// Turns any standard exception into the program's own Exception, with a message that says what was
// being written.
void WriteSafe(const std::string& path, const std::string& data)
{
  try {
    grid::TSafeFile f(path);
    f.Write(data);
    f.Commit();
  } catch (const std::exception& e) {
    throw Exception(std::string("cannot write the manifest: ") + e.what());
  }
}

}  // namespace

// A missing manifest gives an empty one, as on a first run. Parse errors, missing keys and values
// of the wrong type all arrive as json::exception and discard the lines read so far, so no
// half-read manifest is used.
TManifest TManifest::Earlier(const std::string& root)
{
  TManifest m;
  std::ifstream in(fs::path(root) / "manifest.json");
  if (!in) return m;
  try {
    json j = json::parse(in);
    for (const json& l : j.at("lines")) {
      TManifestLine line{l.at("department"), l.at("name"), l.at("budget_type"), l.at("table"), l.at("file")};
      line.status = l.at("status");
      line.message = l.at("message");
      // A department's failure stands until a run makes it again; a file
      // line while its file is there.
      if (!line.file.empty()) {
        std::error_code ec;
        // With ec the check throws nothing: a file that is gone or can't be examined just loses
        // its line.
        if (!fs::is_regular_file(fs::path(root) / line.file, ec)) continue;
        line.hasFigures = !l.at("rows").is_null();
        if (line.hasFigures) {
          line.rows = l.at("rows");
          line.total = l.at("total");
        }
        line.sha256 = l.at("sha256");
        line.status = "kept";
        line.message.clear();
      }
      m.FLines.push_back(std::move(line));
    }
  } catch (const json::exception&) {
    return TManifest();  // not ours, or damaged: this run's lines only
  }
  return m;
}

void TManifest::Replace(const std::string& code, const std::vector<TManifestLine>& lines)
{
  std::vector<TManifestLine> kept;
  auto it = std::remove_if(FLines.begin(), FLines.end(), [&](const TManifestLine& old) {
    if (old.code != code) return false;
    if (!old.file.empty()) {
      for (const TManifestLine& l : lines)
        if (l.file == old.file) return true;
      kept.push_back(old);
      kept.back().status = "kept";
    }
    return true;
  });
  FLines.erase(it, FLines.end());
  // This run's lines first, then what stays of the earlier one.
  std::vector<TManifestLine> desk = lines;
  desk.insert(desk.end(), kept.begin(), kept.end());
  // No line with this code is left, so the search gives the place where the department belongs:
  // 103 goes between 102 and 104.
  auto at = std::lower_bound(FLines.begin(), FLines.end(), code,
                             [](const TManifestLine& l, const std::string& c) { return l.code < c; });
  FLines.insert(at, desk.begin(), desk.end());
}

std::string TManifest::Csv() const
{
  // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding of the Chinese
  // headings.
  std::string out = "\xEF\xBB\xBF部门编码,部门名称,预算类型,表,文件,行数,金额合计,SHA-256,状态,说明\r\n";
  for (const TManifestLine& l : FLines) {
    const std::string fields[] = {l.code,
                                  l.name,
                                  l.budgetType,
                                  l.table,
                                  l.file,
                                  l.hasFigures ? std::to_string(l.rows) : std::string(),
                                  l.hasFigures ? TotalText(l.total) : std::string(),
                                  l.sha256,
                                  l.status,
                                  l.message};
    for (size_t i = 0; i < std::size(fields); ++i) out += (i ? "," : "") + CsvField(fields[i]);
    out += "\r\n";
  }
  return out;
}

std::string TManifest::Json() const
{
  json lines = json::array();
  for (const TManifestLine& l : FLines)
    lines.push_back({{"department", l.code},
                     {"name", l.name},
                     {"budget_type", l.budgetType},
                     {"table", l.table},
                     {"file", l.file},
                     {"rows", l.hasFigures ? json(l.rows) : json(nullptr)},
                     {"total", l.hasFigures ? json(l.total) : json(nullptr)},
                     {"sha256", l.sha256},
                     {"status", l.status},
                     {"message", l.message}});
  // The replace handler puts a substitute character for invalid UTF-8, where dump would otherwise
  // throw.
  return json({{"lines", lines}}).dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

void TManifest::Write(const std::string& root) const
{
  // The JSON goes first, as the next run depends on it. If the CSV then fails, the new JSON is
  // already in place.
  WriteSafe(root + "/manifest.json", Json());
  WriteSafe(root + "/manifest.csv", Csv());
}
