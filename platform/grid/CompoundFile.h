// A version-3 compound file holding one stream, as .xls workbooks need.
#pragma once

#include <string>

namespace grid {

// The complete file bytes for a compound file whose only stream is named
// streamName and holds data. Streams under 4096 bytes are padded with zeros
// so that readers take them from the regular sectors, not the mini stream.
std::string BuildCompoundFile(const std::u16string& streamName, std::string data);

}  // namespace grid
