/*
 * Encodes an image into a memory buffer, then hands the finished bytes to the safe file in one
 * write.
 */
#include "platform/gridpaint/PngFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include "platform/grid/SafeFile.h"
#include "platform/grid/Workbook.h"

namespace grid {

void WritePngFile(const QImage& image, const std::string& path)
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw EGridError(TGridErrorKind::Output, path + ": cannot encode the PNG image");
  // Reached only with a complete encoding, so a failed one never touches path.
  TSafeFile file(path);
  file.Write(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  file.Commit();
}

}  // namespace grid
