// The printer of an application: the system's default printer, or a PDF file
// that stands for it. It belongs to the application object, so a module that
// adopts the host's application prints where the host's settings say.
//
// A PDF file keeps every job of a run: the run's first job goes into the file
// itself, later ones into numbered files beside it (printed.pdf, then
// printed-2.pdf, printed-3.pdf, ...). A run lasts from SetPdfFile to the next.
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
  // Counts the job just written into JobFile. After the run's first job the
  // numbered files an earlier run left beside the PDF file are removed, so the
  // files are always this run's jobs.
  void JobDone();
  int JobCount() const { return FJobs; }

  // Told of every job once it is printed: the PDF file it went into, or the
  // print queue and the queue's job number (0 when the queue told none).
  std::function<void(const std::string& file, const std::string& queue, int job)> OnJobPrinted;

private:
  std::string NumberedFile(int job) const;
  std::string FPdfFile;
  int FJobs = 0;
};
