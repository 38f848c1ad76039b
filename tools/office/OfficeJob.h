// What the office run asks of a worker process and what the worker answers:
// one JSON object a line each way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/grid/ExportFormats.h"

// Who signs in: a department's own office row with level_flag 1 (the
// department's desk), or any unit with level_flag 0 (that unit's desk).
enum class TOfficeLevel { Department, Unit };

// The formats asked for, in the order of the table of formats.
struct TOfficeFormats {
  std::vector<grid::TExportFormat> list = {grid::TExportFormat::Xls};
  bool Has(grid::TExportFormat f) const { return std::find(list.begin(), list.end(), f) != list.end(); }
};

struct TOfficeJob {
  enum class TKind { List, Department } kind = TKind::Department;
  TOfficeLevel level = TOfficeLevel::Department;
  std::string code;                      // the pubdept row the desk signs in as
  std::string folder;                    // where the tables go (a folder of their own, made by the office run)
  std::vector<std::string> budgetTypes;  // as the window's list shows them: 控制数, 预算数
  TOfficeFormats formats;
};

// One file written for one table.
struct TOfficeFile {
  std::string budgetType;
  std::string table;  // kSummaryName, or the fund nature as the window's list shows it
  std::string file;   // its name in the department's folder
  int64_t rows = 0;   // the table's figures: its lines that carry an amount
  double total = 0;   // and its grand total
  std::string sha256;
  std::string entryCode;  // the fund nature's code; empty for the summary
  std::string format;     // xls, xlsx or pdf
};

// What kind of failure a desk's was.
enum class TOfficeFailure {
  None,      // ok
  Desk,      // the desk's own: a statement, a template, a desk not in pubdept
  Database,  // the database could not be reached, or its server ended the session
};

struct TOfficeAnswer {
  bool ok = false;
  std::string error;  // why not ok
  TOfficeFailure failure = TOfficeFailure::None;
  std::string name;  // the department's (or unit's) name, from its pubdept row
  std::vector<TOfficeFile> files;
  std::vector<std::pair<std::string, std::string>> desks;  // a list job's answer: code, name
  std::string listNote;                                    // a list job's: why the list may be short
  double seconds = 0;
};

std::string JobLine(const TOfficeJob& job);
TOfficeJob ParseJobLine(const std::string& line);
std::string AnswerLine(const TOfficeAnswer& answer);
// Raises Exception for a line that is no answer.
TOfficeAnswer ParseAnswerLine(const std::string& line);

// The rows of pubdept that stand for desks of LEVEL, from every row's code:
// a department is its own office, the six-character code ending in 001
// (the report treats that row with level_flag 1 as the whole department);
// a unit is every row below a department (a code longer than three).
bool IsDeskOf(TOfficeLevel level, const std::string& code);
