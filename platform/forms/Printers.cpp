#include "platform/forms/Printers.h"

#include <filesystem>

#include "platform/rtl/SysUtils.h"

void TPrinter::SetPdfFile(const std::string& path)
{
  if (!path.empty() && (path.size() < 5 || !EndsText(".pdf", path)))
    throw Exception("the printer's PDF file must end in .pdf, not '" + path + "'");
  FPdfFile = path;
  FJobs = 0;
}

std::string TPrinter::NumberedFile(int job) const
{
  // The extension keeps its letter case: P.PDF, P-2.PDF.
  const size_t dot = FPdfFile.size() - 4;
  return FPdfFile.substr(0, dot) + "-" + std::to_string(job) + FPdfFile.substr(dot);
}

std::string TPrinter::JobFile() const
{
  if (FPdfFile.empty()) return {};
  return FJobs == 0 ? FPdfFile : NumberedFile(FJobs + 1);
}

void TPrinter::JobDone()
{
  if (FPdfFile.empty()) return;
  if (++FJobs > 1) return;
  std::error_code ec;
  for (int job = 2; std::filesystem::remove(NumberedFile(job), ec); ++job) {}
}
