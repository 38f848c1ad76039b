// A picture written as a PNG file, whole or not at all: encoded in memory,
// then written through the safe file (temporary file, then rename).
#pragma once

#include <string>

class QImage;

namespace grid {

// Raises EGridError naming path when the image cannot be encoded or the file
// cannot be written; an earlier file at path is then kept.
void WritePngFile(const QImage& image, const std::string& path);

}  // namespace grid
