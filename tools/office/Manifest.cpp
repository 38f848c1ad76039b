/*
 * Builds the output folder's manifest and writes it as JSON and as CSV. It holds two kinds of
 * state: records by folder, which yield one line per file, and lines by department code for
 * messages without a file. Both outputs are drawn from the same merged, code-ordered list, so they
 * agree line for line. The JSON is also input: a later run takes the earlier messages from it, or
 * rebuilds folder records from its file lines. Earlier messages must be taken before this run sets
 * its own, since loading appends to what is held and a damaged file clears it.
 */
#include "tools/office/Manifest.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/grid/SafeFile.h"
#include "platform/rtl/SysUtils.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

std::string CsvField(const std::string& s)
{
  // Quotes are added only where a comma, quote or line break needs them: a,"b" becomes "a,""b"""
  // and plain text stays bare.
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The total in yuan-exact form: the report's amounts are ten thousands of
// yuan with cents, so six decimals say it all.
std::string TotalText(double v)
{
  char b[64];
  std::snprintf(b, sizeof b, "%.6f", v);
  return b;
}

void WriteSafe(const std::string& path, const std::string& data)
{
  // The safe writer follows a link to the file it leads to: the manifest is
  // only ever a file of the output folder.
  struct stat st {};
  // When lstat fails, as it does for a manifest not yet there, the write goes ahead and the safe
  // writer reports any real trouble.
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw Exception("cannot write the manifest: " + path + " is " +
                    (S_ISLNK(st.st_mode)   ? "a symbolic link"
                     : S_ISDIR(st.st_mode) ? "a folder"
                                           : "no file") +
                    "; it was left as it is");
  try {
    grid::TSafeFile f(path);
    f.Write(data);
    f.Commit();
  } catch (const std::exception& e) {
    throw Exception(std::string("cannot write the manifest: ") + e.what());
  }
}

}  // namespace

std::string CsvText(const std::string& text)
{
  // A spreadsheet may run text with such a start as a formula; the apostrophe makes it text, so
  // =A1 becomes '=A1. The empty test is needed because strchr also finds the terminating zero,
  // which would give empty fields an apostrophe.
  if (!text.empty() && std::strchr("=+-@\t\r", text[0])) return CsvField("'" + text);
  return CsvField(text);
}

void TManifest::TakeEarlierDeskLines(const std::string& root)
{
  std::error_code ec;
  const fs::path path = fs::path(root) / "manifest.json";
  // The status of a link itself is taken, so a linked manifest is ignored, as is a missing one;
  // the error code keeps this from raising.
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return;
  std::ifstream in(path);
  if (!in) return;
  try {
    const json j = json::parse(in);
    for (const json& l : j.at("lines")) {
      if (!l.at("file").get<std::string>().empty()) continue;  // the folders' records tell those
      TManifestLine line;
      line.code = l.at("department");
      line.name = l.at("name");
      line.status = l.at("status");
      line.message = l.at("message");
      FDeskLines[line.code].push_back(std::move(line));
    }
  } catch (const json::exception&) {
    // An error halfway through leaves some lines already stored; they go too, so a half-read file
    // has no effect.
    FDeskLines.clear();  // not ours, or damaged: this run's lines only
  }
}

// Rebuilds folder records from the manifest alone, keyed by folder name. RUN is entered as the
// writing run of each file, since the lines do not tell it.
std::map<std::string, TFolderRecord> TManifest::EarlierFolders(const std::string& root, const std::string& run)
{
  std::map<std::string, TFolderRecord> out;
  std::error_code ec;
  const fs::path path = fs::path(root) / "manifest.json";
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return out;
  // A file that fails to open needs no test: parsing the failed stream raises, and the result is
  // empty.
  std::ifstream in(path);
  try {
    const json j = json::parse(in);
    for (const json& l : j.at("lines")) {
      const std::string file = l.at("file"), status = l.at("status");
      const size_t slash = file.find('/');
      // Exactly one slash is accepted: "A/b.pdf" is file b.pdf of folder A, while "b.pdf",
      // "A/x/b.pdf" and the empty name of a message line are skipped.
      if (slash == std::string::npos || file.find('/', slash + 1) != std::string::npos) continue;
      // Files listed as changed are left out, as their hash is not that of what was written.
      if (status != "ok" && status != "kept") continue;
      TFolderRecord& r = out[file.substr(0, slash)];
      r.code = l.at("department");
      r.name = l.at("name");
      // The manifest carries no inode or times, so ctimeNs stays 0, which stands for "unknown,
      // compare by hash".
      TRecordFile f;
      f.file = file.substr(slash + 1);
      f.budgetType = l.at("budget_type");
      f.table = l.at("table");
      f.format = FormatOfFile(f.file);
      f.hasFigures = !l.at("rows").is_null();
      if (f.hasFigures) {
        f.rows = l.at("rows");
        f.total = l.at("total");
      }
      f.sha256 = l.at("sha256");
      f.run = run;
      r.files.push_back(std::move(f));
    }
  } catch (const json::exception&) {
    // One bad line discards the folders gathered so far as well.
    return {};
  }
  return out;
}

void TManifest::SetFolder(const std::string& folder, const TFolderRecord& record) { FFolders[folder] = record; }

void TManifest::DropFolder(const std::string& folder) { FFolders.erase(folder); }

void TManifest::SetDeskLines(const std::string& code, const std::vector<TManifestLine>& lines)
{
  // An empty list removes the code's entry, and with it a message carried over from an earlier
  // run.
  if (lines.empty()) FDeskLines.erase(code);
  else FDeskLines[code] = lines;
}

std::vector<TManifestLine> TManifest::Lines() const
{
  // The map puts the lines in order of code, compared as text: "10" comes before "9". Within a
  // code, files come first, by folder, then messages.
  std::map<std::string, std::vector<TManifestLine>> byCode;
  for (const auto& [folder, r] : FFolders)
    for (const TRecordFile& f : r.files) {
      TManifestLine l;
      l.code = r.code;
      l.name = r.name;
      l.budgetType = f.budgetType;
      l.table = f.table;
      l.file = folder + "/" + f.file;
      l.format = f.format;
      l.hasFigures = f.hasFigures && !f.changed;
      l.rows = l.hasFigures ? f.rows : 0;
      l.total = l.hasFigures ? f.total : 0;
      l.sha256 = f.sha256;
      // Changed outranks the run: a file altered since this run wrote it is "changed", not "ok".
      // An untouched file of another run is "kept".
      l.status = f.changed ? "changed" : f.run == FRun ? "ok" : "kept";
      if (f.changed) l.message = "changed after this program wrote it";
      byCode[r.code].push_back(std::move(l));
    }
  for (const auto& [code, lines] : FDeskLines) byCode[code].insert(byCode[code].end(), lines.begin(), lines.end());
  std::vector<TManifestLine> out;
  for (auto& [code, lines] : byCode) out.insert(out.end(), lines.begin(), lines.end());
  return out;
}

std::string TManifest::Csv() const
{
  // The leading three bytes are the UTF-8 byte order mark, by which Excel recognises the encoding
  // of the Chinese headings. The field array below must keep the order of these eleven columns.
  std::string out = "\xEF\xBB\xBF部门编码,部门名称,预算类型,表,文件,格式,行数,金额合计,SHA-256,状态,说明\r\n";
  for (const TManifestLine& l : Lines()) {
    const std::string fields[] = {CsvText(l.code),
                                  CsvText(l.name),
                                  CsvText(l.budgetType),
                                  CsvText(l.table),
                                  CsvText(l.file),
                                  CsvText(l.format),
                                  l.hasFigures ? std::to_string(l.rows) : std::string(),
                                  l.hasFigures ? TotalText(l.total) : std::string(),
                                  CsvText(l.sha256),
                                  CsvText(l.status),
                                  CsvText(l.message)};
    for (size_t i = 0; i < std::size(fields); ++i) out += (i ? "," : "") + fields[i];
    out += "\r\n";
  }
  return out;
}

std::string TManifest::Json() const
{
  // Missing figures are null here and empty in the CSV, which keeps them apart from a true 0. The
  // earlier-run readers look these keys up by name, so a rename must be made there too.
  json lines = json::array();
  for (const TManifestLine& l : Lines())
    lines.push_back({{"department", l.code},
                     {"name", l.name},
                     {"budget_type", l.budgetType},
                     {"table", l.table},
                     {"file", l.file},
                     {"format", l.format},
                     {"rows", l.hasFigures ? json(l.rows) : json(nullptr)},
                     {"total", l.hasFigures ? json(l.total) : json(nullptr)},
                     {"sha256", l.sha256},
                     {"status", l.status},
                     {"message", l.message}});
  return json({{"lines", lines}}).dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

void TManifest::Write(const std::string& root, bool durable) const
{
  // The safe writer's policy, for this write only (this process writes
  // nothing else meanwhile).
  grid::TFlushPolicyScope writeBack(durable ? grid::FlushPolicy() : grid::TFlushPolicy::WithFolder);
  // JSON goes first because later runs read it: if the CSV then fails, the exception leaves the
  // new JSON in place beside the old CSV.
  WriteSafe(root + "/manifest.json", Json());
  WriteSafe(root + "/manifest.csv", Csv());
}
