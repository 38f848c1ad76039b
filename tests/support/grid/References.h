// Reference workbooks: exports compared with files kept in the source tree,
// and the mode in which scripts/regenerate-references rewrites those files.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace gridtest {

// Whether the workbook at GOT matches the reference file REFERENCE. An .xls
// is compared byte for byte: nothing in it depends on the time, the host or
// the path. An .xlsx is compared part by part after unzipping, leaving out
// only the times of writing in docProps/core.xml (the zip's own dates are
// fixed). The failure says where the files first differ: the record of the
// Workbook stream, or the part and the offset in it.
::testing::AssertionResult MatchesReference(const std::string& reference, const std::string& got);

// When TALVENOR_WRITE_REFERENCES names a folder (scripts/regenerate-references
// sets it), copies GOT into it under REFERENCE's file name and returns true:
// the test then skips its comparison (an .xlsx that matches the reference
// is left as the reference is). Otherwise returns false.
bool WriteAsReference(const std::string& got, const std::string& reference);

}  // namespace gridtest
