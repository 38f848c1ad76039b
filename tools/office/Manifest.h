// The office run's manifest: manifest.csv (UTF-8 with a byte-order mark, so
// that spreadsheet programs read it as UTF-8) and manifest.json, the same
// lines in both. A line per file written, a line per desk that failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TManifestLine {
  std::string code, name, budgetType, table, file;  // file: relative to the output folder
  int64_t rows = 0;
  double total = 0;
  bool hasFigures = false;
  std::string sha256;
  // ok: written by this run; kept: written by an earlier one and still
  // there; failed: the desk's tables could not be made (message says why);
  // stopped: the run was stopped before the desk was done.
  std::string status;
  std::string message;
};

class TManifest {
public:
  // The lines of an earlier run's manifest.json in ROOT: its files that are
  // still there, as kept, and its lines of departments without files (a
  // failure, say); none when there is no readable manifest.
  static TManifest Earlier(const std::string& root);

  // The lines of the desk CODE from this run replace the earlier ones of the
  // same file; its other earlier file lines stay as kept, its earlier lines
  // without a file (a failure) go.
  void Replace(const std::string& code, const std::vector<TManifestLine>& lines);
  const std::vector<TManifestLine>& Lines() const { return FLines; }

  // Writes both files into ROOT, each complete or not at all. Raises Exception.
  void Write(const std::string& root) const;

  std::string Csv() const;
  std::string Json() const;

private:
  std::vector<TManifestLine> FLines;  // ordered by code
};
