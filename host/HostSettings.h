// The host's settings file: an INI file with the budget year, the signed-in
// user and department, the named connections and the system parameters.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TPrinter;

struct THostSettings {
  std::string file;       // the settings file as given
  std::string directory;  // its folder: relative paths are taken from here
  int budgetYear = 0;
  std::string title = "财政预算管理系统";
  std::string library;  // the plug-in library; empty: beside the host
  std::string userName;
  std::string levelFlag;
  std::string departmentCode;  // its row of pubdept, class and name included, is the department
  std::string printerPdf;      // a PDF file that stands for the printer, or empty
  // [report] fund_natures = visible: the report window shows its fund-nature
  // list and continuous-print box, which its stored form hides.
  bool fundNaturesVisible = false;
  // Every connection and every system parameter is handed to the plug-in
  // through the host context; the report itself uses only the connection
  // "Def" and parameter 11, the templates' folder (kept with its trailing '/').
  std::vector<std::pair<std::string, std::string>> connections;  // name, ADO connection string
  std::vector<std::pair<std::string, std::string>> sysParams;    // key, value
};

// Reads FILE. A missing file, a syntax error (with its line) or a bad value
// (with its section and name, a connection's unknown provider among them)
// raises Exception saying what is wrong.
THostSettings ReadHostSettings(const std::string& file);

// The printer PDF of the settings as an absolute path (relative to the
// settings' folder), or empty.
std::string PrinterPdfPath(const THostSettings& settings);
// Makes PRINTER print as the settings say: into their PDF file, or on the
// default printer when they name none.
void ApplyPrinterSetting(const THostSettings& settings, TPrinter& printer);
