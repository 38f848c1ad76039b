// The grid engine's errors: each carries a kind from one small table, so a
// caller tests the kind and a person reads the message. Messages that more
// than one place raises are written once, below.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/SysUtils.h"

namespace grid {

enum class TGridErrorKind : uint8_t {
  Argument,     // a call's argument out of its range: a row, a column, a code, a size, a range
  NoTemplate,   // no template is loaded (the last load failed)
  Template,     // a template that cannot be read or is no valid template
  Limit,        // past what the file format, the writer or memory holds
  Target,       // no file that may be written or replaced: no name, a folder, a dangling link, read-only
  Write,        // writing or flushing a file failed; the old file is intact
  PageSetup,    // the page setup leaves no room for the table, or the output takes it not
  Output,       // the output device, the painter or the image encoder failed
  Printer,      // no printer, or the printer refused the job
  Unavailable,  // a service the layers above install is missing (a measurer, a preview, a Qt application)
  Internal,     // a fault of this program
};

struct TGridErrorKindInfo {
  TGridErrorKind kind;
  const char* name;
};
inline constexpr TGridErrorKindInfo kGridErrorKinds[] = {
    {TGridErrorKind::Argument, "argument"},    {TGridErrorKind::NoTemplate, "no template"},
    {TGridErrorKind::Template, "template"},    {TGridErrorKind::Limit, "limit"},
    {TGridErrorKind::Target, "target"},        {TGridErrorKind::Write, "write"},
    {TGridErrorKind::PageSetup, "page setup"}, {TGridErrorKind::Output, "output"},
    {TGridErrorKind::Printer, "printer"},      {TGridErrorKind::Unavailable, "unavailable"},
    {TGridErrorKind::Internal, "internal"},
};
// KIND's name in the table above.
const char* GridErrorKindName(TGridErrorKind kind);

// Every error of the grid engine: bad coordinates, unknown codes, overlapping
// merges, unreadable templates, failed exports.
class EGridError : public Exception {
public:
  EGridError(TGridErrorKind kind, std::string message) : Exception(std::move(message)), FKind(kind) {}
  TGridErrorKind Kind() const { return FKind; }

private:
  TGridErrorKind FKind;
};

// "OP: row ROW is outside the sheet (rows 1..LAST)".
std::string RowOutsideMessage(const std::string& op, int row, int last);
// "OP: no WHAT is available (the INSTALLER installs it)".
std::string NotInstalledMessage(const std::string& op, const std::string& what, const std::string& installer);
// "OP: both arguments must be 0".
std::string NonZeroArgumentsMessage(const std::string& op);
// "OP needs a running QApplication".
std::string NeedsApplicationMessage(const std::string& op);

}  // namespace grid
