// The printer of an application: the system's default printer, or a PDF file
// that stands for it. It belongs to the application object, so a module that
// adopts the host's application prints where the host's settings say.
#pragma once

#include <string>

class TPrinter {
public:
  // The PDF file that stands for the printer; empty: the default printer.
  const std::string& PdfFile() const { return FPdfFile; }
  // Names the PDF file (empty restores the default printer). Raises Exception
  // when the name does not end in ".pdf" (any letter case).
  void SetPdfFile(const std::string& path);

private:
  std::string FPdfFile;
};
