#include "tests/support/grid/References.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/rtl/SysUtils.h"
#include "tests/support/grid/BiffTestSupport.h"
#include "tests/support/grid/TestSupport.h"

namespace gridtest {

namespace {

std::string ReadBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

size_t CommonPrefix(const std::string& a, const std::string& b)
{
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return at;
}

// Where two .xls files first differ, as a reader of the format would say it:
// the record of the reference's Workbook stream that holds the offset (the
// stream starts after the compound file's 512-byte header).
std::string XlsDifference(const std::string& want, const std::string& got)
{
  const size_t at = CommonPrefix(want, got);
  std::ostringstream s;
  s << "sizes " << want.size() << " and " << got.size() << ", first difference at byte " << at;
  if (at >= 512 && want.size() > 512) {
    const size_t inStream = at - 512;
    for (const Rec& r : Records(want.substr(512))) {
      if (inStream < r.Pos || inStream >= r.Pos + 4 + r.Data.size()) continue;
      s << ", in record 0x" << std::hex << r.Id << std::dec << " at stream offset " << r.Pos;
      break;
    }
  }
  return s.str();
}

// The parts of an .xlsx file in archive order, with what always differs
// between two exports taken out: the times of writing.
std::vector<std::pair<std::string, std::string>> XlsxParts(const std::string& path)
{
  static const std::regex kTimes(R"((<dcterms:(created|modified)\b[^>]*>)[^<]*)");
  std::vector<std::pair<std::string, std::string>> parts;
  const nlohmann::json doc = nlohmann::json::parse(DumpText("xlsx_parts.py", path), nullptr, false);
  if (!doc.is_array()) return parts;
  for (const nlohmann::json& p : doc) {
    std::string name = p.at(0).get<std::string>(), text = p.at(1).get<std::string>();
    if (name == "docProps/core.xml") text = std::regex_replace(text, kTimes, "$1");
    parts.emplace_back(std::move(name), std::move(text));
  }
  return parts;
}

std::string Around(const std::string& text, size_t at)
{
  const size_t from = at < 40 ? 0 : at - 40;
  return "'" + text.substr(from, 80) + "'";
}

// Where two .xlsx files first differ: a part missing or out of order, or the
// first part whose text differs, with the text around the offset.
std::string XlsxDifference(const std::string& reference, const std::string& got)
{
  const auto want = XlsxParts(reference), have = XlsxParts(got);
  if (want.empty() || have.empty()) return "an archive could not be read";
  for (size_t i = 0; i < want.size() || i < have.size(); ++i) {
    if (i >= want.size()) return "an extra part " + have[i].first;
    if (i >= have.size()) return "part " + want[i].first + " is missing";
    if (want[i].first != have[i].first)
      return "part " + std::to_string(i) + " is " + have[i].first + ", not " + want[i].first;
    const std::string &a = want[i].second, &b = have[i].second;
    if (a == b) continue;
    const size_t at = CommonPrefix(a, b);
    return "part " + want[i].first + " differs at byte " + std::to_string(at) + ": " + Around(a, at) +
           " in the reference, " + Around(b, at) + " in the export";
  }
  return "";
}

}  // namespace

::testing::AssertionResult MatchesReference(const std::string& reference, const std::string& got)
{
  const std::string want = ReadBytes(reference);
  if (want.empty())
    return ::testing::AssertionFailure() << reference << " is missing: run scripts/regenerate-references";
  std::string difference;
  if (EndsText(".xlsx", reference)) difference = XlsxDifference(reference, got);
  else if (want != ReadBytes(got)) difference = XlsDifference(want, ReadBytes(got));
  if (difference.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << std::filesystem::path(reference).filename().string() << ": " << difference
         << "; if the change is meant, run scripts/regenerate-references and review the diff of its .txt reading";
}

bool WriteAsReference(const std::string& got, const std::string& reference)
{
  const char* folder = std::getenv("TALVENOR_WRITE_REFERENCES");
  if (!folder || !*folder) return false;
  const std::filesystem::path to = std::filesystem::path(folder) / std::filesystem::path(reference).filename();
  // An .xlsx that matches its reference keeps the reference's bytes: only
  // its times of writing would differ, and the file would change for nothing.
  const bool same =
      EndsText(".xlsx", reference) && std::filesystem::exists(reference) && XlsxDifference(reference, got).empty();
  std::filesystem::copy_file(same ? reference : got, to, std::filesystem::copy_options::overwrite_existing);
  return true;
}

}  // namespace gridtest
