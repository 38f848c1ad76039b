#include "platform/forms/Printers.h"

#include <sys/stat.h>

#include "platform/rtl/SysUtils.h"

void TPrinter::SetPdfFile(const std::string& path)
{
  if (!path.empty() && (path.size() < 5 || !EndsText(".pdf", path)))
    throw Exception("the printer's PDF file must end in .pdf, not '" + path + "'");
  FPdfFile = path;
  FJobs = 0;
  FNext = 2;
}

std::string TPrinter::NumberedFile(int number) const
{
  // The extension keeps its letter case: P.PDF, P-2.PDF.
  const size_t dot = FPdfFile.size() - 4;
  return FPdfFile.substr(0, dot) + "-" + std::to_string(number) + FPdfFile.substr(dot);
}

int TPrinter::FreeNumber() const
{
  // Anything by that name counts, a dangling link too.
  struct stat st;
  int number = FNext;
  while (lstat(NumberedFile(number).c_str(), &st) == 0) ++number;
  return number;
}

std::string TPrinter::JobFile() const
{
  if (FPdfFile.empty()) return {};
  return FJobs == 0 ? FPdfFile : NumberedFile(FreeNumber());
}

void TPrinter::JobDone()
{
  if (FPdfFile.empty()) return;
  // The job's file now has the number JobFile gave it, so the first free
  // number from FNext up is above that: the run's numbers ascend.
  if (FJobs++ > 0) FNext = FreeNumber();
}
