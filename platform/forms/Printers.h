// The printer of an application: the system's default printer, or a PDF file
// that stands for it. It belongs to the application object, so a module that
// adopts the host's application prints where the host's settings say.
//
// A PDF file keeps every job of a run: the run's first job goes into the file
// itself, later ones into numbered files beside it, each into the first
// number from 2 up that no file has and that is above the run's last one
// (printed.pdf, then printed-2.pdf, printed-3.pdf, ...; with printed-3.pdf
// already there: printed.pdf, printed-2.pdf, printed-4.pdf). No file is ever
// deleted, and a numbered file that is there when its job starts is never
// replaced: it may be an earlier run's or the user's own. A run lasts from
// SetPdfFile to the next.
#pragma once

#include <functional>
#include <string>

class TPrinter {
public:
  // The PDF file that stands for the printer; empty: the default printer.
  const std::string& PdfFile() const { return FPdfFile; }
  // Names the PDF file (empty restores the default printer) and starts a new
  // run. Raises Exception when the name does not end in ".pdf" (any case).
  void SetPdfFile(const std::string& path);

  // The file the next job goes into; empty for the default printer.
  std::string JobFile() const;
  // Counts the job just written into the file JobFile named.
  void JobDone();
  int JobCount() const { return FJobs; }

  // Told of every job once it is printed: the PDF file it went into, or the
  // print queue and the queue's job number (0 when the queue told none).
  std::function<void(const std::string& file, const std::string& queue, int job)> OnJobPrinted;

private:
  std::string NumberedFile(int number) const;
  // The first number from FNext up that no file has.
  int FreeNumber() const;
  std::string FPdfFile;
  int FJobs = 0;
  int FNext = 2;  // later jobs' numbers start here
};
