/*
 * Turns jobs and answers into single lines of JSON and back. JobLine pairs with ParseJobLine and
 * AnswerLine with ParseAnswerLine, so the keys and the words for enum values must change on both
 * sides together. The readers require every key they name and turn JSON errors into Exception, the
 * type the office run catches around a desk.
 */
#include "tools/office/OfficeJob.h"

#include <nlohmann/json.hpp>

#include "platform/rtl/SysUtils.h"
#include "report/untReportVocabulary.h"

using nlohmann::json;

namespace {

// Formats travel as their extensions, so each extension must also be a name that FormatNamed finds
// when ParseJobLine reads it back.
std::vector<std::string> FormatNames(const TOfficeFormats& formats)
{
  std::vector<std::string> names;
  for (const grid::TExportFormat f : formats.list) names.push_back(grid::FormatInfo(f).extension);
  return names;
}

const char* FailureName(TOfficeFailure f)
{
  switch (f) {
    case TOfficeFailure::None: return "";
    case TOfficeFailure::Desk: return "desk";
    case TOfficeFailure::Database: return "database";
  }
  return "";
}

TOfficeFailure FailureNamed(const std::string& name)
{
  if (name.empty()) return TOfficeFailure::None;
  if (name == "database") return TOfficeFailure::Database;
  if (name == "desk") return TOfficeFailure::Desk;
  // Refused rather than taken for None, because the kind decides what follows: only Database gets
  // the desk tried again.
  throw Exception("the worker's answer cannot be read: unknown failure " + name);
}

}  // namespace

std::string JobLine(const TOfficeJob& job)
{
  json j = {{"kind", job.kind == TOfficeJob::TKind::List ? "list" : "department"},
            {"level", job.level == TOfficeLevel::Unit ? "unit" : "department"},
            {"code", job.code},
            {"folder", job.folder},
            {"budget_types", job.budgetTypes},
            {"formats", FormatNames(job.formats)}};
  // dump() escapes line breaks inside texts, so the newline added here is the only one and ends
  // the message. Unlike in AnswerLine, text that is not UTF-8 raises here.
  return j.dump() + "\n";
}

TOfficeJob ParseJobLine(const std::string& line)
{
  try {
    json j = json::parse(line);
    TOfficeJob job;
    // Any word but "list" counts as a department job, and below any level but "unit" as
    // department; only formats are checked against known names.
    job.kind = j.at("kind") == "list" ? TOfficeJob::TKind::List : TOfficeJob::TKind::Department;
    job.level = j.at("level") == "unit" ? TOfficeLevel::Unit : TOfficeLevel::Department;
    job.code = j.at("code");
    job.folder = j.at("folder");
    job.budgetTypes = j.at("budget_types").get<std::vector<std::string>>();
    // A new job already holds Xls: without this, ["pdf"] would ask for xls and pdf.
    job.formats.list.clear();
    for (const std::string& name : j.at("formats").get<std::vector<std::string>>()) {
      const grid::TExportFormatInfo* f = grid::FormatNamed(name);
      if (!f) throw Exception("not a job: unknown format " + name);
      job.formats.list.push_back(f->format);
    }
    return job;
  } catch (const json::exception& e) {
    throw Exception(std::string("not a job: ") + e.what());
  }
}

std::string AnswerLine(const TOfficeAnswer& a)
{
  json files = json::array();
  for (const TOfficeFile& f : a.files)
    files.push_back({{"budget_type", f.budgetType},
                     {"table", f.table},
                     {"file", f.file},
                     {"rows", f.rows},
                     {"total", f.total},
                     {"sha256", f.sha256},
                     {"entry_code", f.entryCode},
                     {"format", f.format}});
  // Each desk is a pair read back by position, such as ["101001", "教育局"].
  json desks = json::array();
  for (const auto& [code, name] : a.desks) desks.push_back({code, name});
  // Invalid UTF-8 in a database text must not lose the answer.
  return json({{"ok", a.ok},
               {"error", a.error},
               {"failure", FailureName(a.failure)},
               {"name", a.name},
               {"files", files},
               {"desks", desks},
               {"list_note", a.listNote},
               {"seconds", a.seconds}})
             .dump(-1, ' ', false, json::error_handler_t::replace) +
         "\n";
}

// When this raises, Serve is left with an answer whose ok is false and failure None, so the desk
// fails without another try.
TOfficeAnswer ParseAnswerLine(const std::string& line)
{
  try {
    json j = json::parse(line);
    TOfficeAnswer a;
    a.ok = j.at("ok");
    a.error = j.at("error");
    a.failure = FailureNamed(j.at("failure"));
    a.name = j.at("name");
    a.seconds = j.at("seconds");
    // Filled by position: the order must stay that of TOfficeFile's fields, as two swapped texts
    // would still compile.
    for (const json& f : j.at("files"))
      a.files.push_back({f.at("budget_type"), f.at("table"), f.at("file"), f.at("rows"), f.at("total"), f.at("sha256"),
                         f.at("entry_code"), f.at("format")});
    for (const json& d : j.at("desks")) a.desks.emplace_back(d.at(0), d.at(1));
    a.listNote = j.at("list_note");
    return a;
  } catch (const json::exception& e) {
    throw Exception(std::string("the worker's answer cannot be read: ") + e.what());
  }
}

bool IsDeskOf(TOfficeLevel level, const std::string& code)
{
  // With a width of three, "101" is no unit but "101001" is, so a department's own office row is a
  // desk at both levels.
  if (level == TOfficeLevel::Unit) return code.size() > kCodeLevelWidth;
  return IsDeptOfficeCode(code);
}
