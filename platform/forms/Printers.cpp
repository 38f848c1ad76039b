#include "platform/forms/Printers.h"

#include "platform/rtl/SysUtils.h"

void TPrinter::SetPdfFile(const std::string& path)
{
  const std::string lower = LowerCase(path);
  if (!path.empty() && (lower.size() < 5 || lower.compare(lower.size() - 4, 4, ".pdf") != 0))
    throw Exception("the printer's PDF file must end in .pdf, not '" + path + "'");
  FPdfFile = path;
}
