// The report window as batch mode and the office run drive it: its parts
// named once, its commands run on an entry chosen by position, and what the
// commands did returned as events and reasons the caller can test. The host
// and the plug-in each include this header; the window implements
// IReportWindow and hands it out through TObject::GetInterface, which works
// across the two modules where dynamic_cast does not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/classes/Interfaces.h"
#include "platform/grid/ExportFormats.h"
#include "platform/rtl/SysUtils.h"

// The window's class and the parts its callers reach by name (a test holds
// them to the stored form).
struct TReportWindowPart {
  const char* name;
  const char* className;
};
inline constexpr const char* kReportWindowClass = "TbfrmTalvenor";
inline constexpr TReportWindowPart kReportBudgetTypes{"cobBType", "TComboBox"};
inline constexpr TReportWindowPart kReportEntries{"cobMid", "TComboBox"};
inline constexpr TReportWindowPart kReportContinuous{"cbNum", "TCheckBox"};
inline constexpr TReportWindowPart kReportExport{"tbtnExcel", "TToolButton"};
inline constexpr TReportWindowPart kReportPrint{"tbnPrint", "TToolButton"};
inline constexpr TReportWindowPart kReportPreview{"tbnPrintView", "TToolButton"};
inline constexpr TReportWindowPart kReportWindowParts[] = {kReportBudgetTypes, kReportEntries, kReportContinuous,
                                                           kReportExport,      kReportPrint,   kReportPreview};

enum class TReportTable { Summary, FundNature };
using TReportFormat = grid::TExportFormat;

// How the files a window writes reach the disk.
enum class TReportFlush {
  EachFile,    // each file is on disk when its command returns (the default)
  WithFolder,  // each file's write-back is only started: the caller writes a
               // whole folder and flushes it at once before using it
};

// Why a command made nothing, or stopped.
enum class TReportFault {
  None,
  NoLines,        // the department has no lines of this budget type: there are no tables
  NoFundNatures,  // pubmoneykind has no first-level fund nature: there are no tables
  Department,     // this department's tables cannot be made at all
  Statement,      // a statement of the table failed
  Table,          // the table could not be made otherwise (its template, an amount)
  Disabled,       // the command is disabled; the message is the reason it shows
  NoSuchEntry,    // no budget type or entry at that position
  FileName,       // the entries' file names cannot be made (too long, the same twice)
  Write,          // a file could not be written
  Print,          // the printer refused the job
  Cancelled,      // a dialog was cancelled: nothing was made
};

// One entry of the list of tables: the summary (code empty) or a fund nature.
struct TReportEntry {
  std::string code;
  std::string name;      // as the list shows it
  std::string fileName;  // the continuous export's name of its file
};

// A file written: whose table, of what format, with the table's figures
// (its lines below the heading that carry an amount, and the first of those
// amounts: its grand total).
struct TReportFile {
  std::string path;
  std::string entryCode;
  TReportTable table = TReportTable::Summary;
  TReportFormat format = TReportFormat::Xls;
  int64_t rows = 0;
  double total = 0;
};

struct TReportOutcome {
  TReportFault fault = TReportFault::None;
  std::string message;  // the window's own text of the fault
  std::vector<TReportFile> files;
  bool ok() const { return fault == TReportFault::None; }
};

inline constexpr TGUID IID_IReportWindow{0x6D1C2A94, 0x3B7E, 0x4F21, {0x9A, 0x55, 0x1E, 0x0B, 0x7C, 0x42, 0xD8, 0x13}};

// No call raises: every fault is in the outcome. Selections and commands
// run the window's own handlers, as the user's picks and clicks do.
class IReportWindow {
public:
  virtual std::vector<std::string> BudgetTypes() const = 0;
  virtual int BudgetType() const = 0;
  virtual TReportOutcome SelectBudgetType(int index) = 0;
  // The current budget type's entries in list order, the summary first;
  // FileName when their file names cannot be made.
  virtual TReportOutcome Entries(std::vector<TReportEntry>& entries) const = 0;
  virtual int Entry() const = 0;
  virtual TReportOutcome SelectEntry(int index) = 0;
  virtual void SetContinuous(bool on) = 0;
  // How the files of the commands from now on reach the disk.
  virtual void SetFlush(TReportFlush flush) = 0;
  // Why the window's last show, pick of a budget type or of an entry made no
  // table (NoLines, NoFundNatures: there is none to make); None when it made one.
  virtual TReportOutcome Status() const = 0;

  // The tool buttons' commands, dialogs included.
  virtual TReportOutcome ExportCommand() = 0;
  virtual TReportOutcome PrintCommand() = 0;
  virtual TReportOutcome PreviewCommand() = 0;

  // Without dialogs. Entry INDEX's table into PATH, as the single export
  // writes it (.xlsx or .xls by PATH's extension).
  virtual TReportOutcome ExportEntry(int index, const std::string& path) = 0;
  // Every entry's table into FOLDER under its continuous export name.
  virtual TReportOutcome ExportAll(const std::string& folder) = 0;
  // Entry INDEX's table printed; the event names the file the printer wrote
  // (empty on a real printer). The entry stays selected, as after a pick.
  virtual TReportOutcome PrintEntry(int index) = 0;

protected:
  ~IReportWindow() = default;
};

// OBJ's report window contract, or null when it is no report window.
inline IReportWindow* AsReportWindow(TObject* obj)
{
  void* p = nullptr;
  return obj && obj->GetInterface(IID_IReportWindow, &p) ? static_cast<IReportWindow*>(p) : nullptr;
}

// The latest report window among WINDOWS (the host's plug-in windows, oldest
// first), and in FORM the window itself; PART names what the caller needs
// of it. Raises Exception when no window is a report window.
template <class TForm>
IReportWindow& LatestReportWindow(const std::vector<TForm*>& windows, const TReportWindowPart& part,
                                  TForm** form = nullptr)
{
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (IReportWindow* w = AsReportWindow(*it)) {
      if (form) *form = *it;
      return *w;
    }
  throw Exception(std::string("no open report window has the component ") + part.name);
}
