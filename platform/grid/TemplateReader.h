// Reader of .cll report templates (the text format of docs/template-format.md).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/grid/Workbook.h"

namespace grid {

// Reads a template from its text; fileName only names it in messages. Raises
// EGridError "FILE:LINE: what is wrong" and returns nothing on any error.
std::unique_ptr<TWorkbook> ReadTemplate(std::string_view text, const std::string& fileName);

// Reads the template file at path.
std::unique_ptr<TWorkbook> ReadTemplateFile(const std::string& path);

}  // namespace grid
