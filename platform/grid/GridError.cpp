/*
 * Turns error kinds into names and builds the messages that several callers share, so that their
 * wording stays the same wherever they are raised.
 */
#include "platform/grid/GridError.h"

namespace grid {

const char* GridErrorKindName(TGridErrorKind kind)
{
  for (const TGridErrorKindInfo& k : kGridErrorKinds)
    if (k.kind == kind) return k.name;
  return "unknown";
}

// last is the last valid row, not the row count: a sheet of five rows passes 4.
std::string RowOutsideMessage(const std::string& op, int row, int last)
{
  return op + ": row " + std::to_string(row) + " is outside the sheet (rows 1.." + std::to_string(last) + ")";
}

std::string NotInstalledMessage(const std::string& op, const std::string& what, const std::string& installer)
{
  return op + ": no " + what + " is available (the " + installer + " installs it)";
}

std::string NonZeroArgumentsMessage(const std::string& op) { return op + ": both arguments must be 0"; }

std::string NeedsApplicationMessage(const std::string& op) { return op + " needs a running QApplication"; }

}  // namespace grid
