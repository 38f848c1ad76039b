// The office run's manifest: manifest.csv (UTF-8 with a byte-order mark, so
// that spreadsheet programs read it as UTF-8) and manifest.json, the same
// lines in both. Its file lines are made from the records the desks' folders
// carry (FolderRecord.h), never from an earlier manifest: a line per file
// this program wrote that is there, and a line per desk that failed, was
// stopped or has no tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/office/FolderRecord.h"

struct TManifestLine {
  std::string code, name, budgetType, table, file;  // file: relative to the output folder
  std::string format;                               // xls, xlsx, pdf; empty without a file
  int64_t rows = 0;
  double total = 0;
  bool hasFigures = false;
  std::string sha256;
  // ok: written by this run; kept: written by an earlier one and still
  // there; changed: written by this program, changed since (no figures);
  // failed: the desk's tables could not be made (message says why);
  // stopped: the run was stopped before the desk was done.
  std::string status;
  std::string message;
};

class TManifest {
public:
  // RUN names this run in the folders' records: their files of this run are ok.
  explicit TManifest(std::string run) : FRun(std::move(run)) {}
  const std::string& Run() const { return FRun; }

  // Takes from an earlier run's manifest.json in ROOT its lines without a
  // file (a desk's failure, say); none when there is no readable manifest.
  void TakeEarlierDeskLines(const std::string& root);
  // What an earlier run's manifest.json in ROOT says of the files in each
  // folder (for the folders of a version that kept no records), by folder
  // name; RUN names them. Nothing when there is no readable manifest.
  static std::map<std::string, TFolderRecord> EarlierFolders(const std::string& root, const std::string& run);

  // The folder FOLDER now holds what RECORD says (replacing what it held).
  void SetFolder(const std::string& folder, const TFolderRecord& record);
  void DropFolder(const std::string& folder);
  // The desk CODE's lines without a file (replacing its earlier ones).
  void SetDeskLines(const std::string& code, const std::vector<TManifestLine>& lines);

  // Every line: by desk code, each desk's files before its lines without one.
  std::vector<TManifestLine> Lines() const;

  // Writes both files into ROOT, each complete or not at all, never through
  // a link; DURABLE: on disk when it returns, else only their write-back
  // started. Raises Exception naming the file and the reason.
  void Write(const std::string& root, bool durable = true) const;

  std::string Csv() const;
  std::string Json() const;

private:
  std::string FRun;
  std::map<std::string, TFolderRecord> FFolders;
  std::map<std::string, std::vector<TManifestLine>> FDeskLines;
};

// A CSV field: quoted where needed, and a text a spreadsheet program would
// take for a formula (leading '=', '+', '-', '@', tab or carriage return)
// made a text with a leading apostrophe.
std::string CsvText(const std::string& text);
