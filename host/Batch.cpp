/*
 * Runs a list of named steps against the host with nobody at the screen. Step names are looked up
 * in a table of kinds, once when the arguments are parsed and again when the step runs, and other
 * code can add kinds to that table. While steps run, a services object stands in for the
 * application's own: a step queues its answers there, calls a command of the report window, then
 * takes back the paths the dialogs used. An exception that leaves a step ends the batch; a fault
 * passed to the application's handler lets the next step run and counts toward the exit status.
 */
#include "host/Batch.h"

#include <algorithm>
#include <filesystem>

#include "platform/classes/ClassInfo.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/StdCtrls.h"
#include "plugin/untIReportWindow.h"

namespace {

// A trailing '/' makes PATH a folder even when nothing exists there. The error_code overload turns
// a failed lookup into false instead of an exception.
bool IsFolder(const std::string& path)
{
  std::error_code ec;
  return !path.empty() && (path.back() == '/' || std::filesystem::is_directory(path, ec));
}

// FOLDER must not be empty, as its last character decides whether a '/' is put in: "out" and
// "out/" both give "out/a.xls".
std::string InFolder(const std::string& folder, const std::string& name)
{
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The latest open report window; PART names what the step needs of it.
IReportWindow* ReportWindow(THost& host, const TReportWindowPart& part, TCustomForm*& window)
{
  return &LatestReportWindow(host.PlugInWindows(), part, &window);
}

// A fault of the window goes to the host's handler, as the command's
// exception did when it was clicked. False after a fault.
bool Handled(const TReportOutcome& o, TCustomForm* window)
{
  // A cancelled dialog passes as handled, so the calling step goes on; export and preview then
  // notice that no path was used.
  if (o.ok() || o.fault == TReportFault::Cancelled) return true;
  try {
    // HandleException is given only the window, so the message has to be in flight as an exception
    // when it is called.
    throw Exception(o.message);
  } catch (...) {
    Application->HandleException(window);
  }
  return false;
}

// Runs a command of the window as a click on its tool button would; an
// error of the command goes to the host's handler. False after an error.
bool Command(THost& host, const TReportWindowPart& button, const char* step, TReportOutcome (IReportWindow::*command)())
{
  TCustomForm* window = nullptr;
  IReportWindow* w = ReportWindow(host, button, window);
  const TReportOutcome o = (w->*command)();
  // A disabled command's hint says why it is.
  if (o.fault == TReportFault::Disabled)
    throw Exception(std::string("the command of the step ") + step + " is disabled" +
                    (o.message.empty() ? std::string() : ": " + OneLine(o.message)));
  // Of the faults a command returns, only Disabled throws and so ends the batch; the others are
  // reported here and cost this step alone.
  return Handled(o, window);
}

}  // namespace

// ---- batch services -----------------------------------------------------------

void TBatchServices::ShowException(const std::string& message)
{
  // Counted as well as printed, because RunBatch adds this count to the host's for the exit
  // status.
  ++FErrors;
  FOut << "error " << OneLine(message) << std::endl;
}

int TBatchServices::MessageBox(const std::string& text, const std::string& caption, int flags)
{
  FOut << "message " << OneLine(caption) << ": " << OneLine(text) << std::endl;
  // The mask keeps the button set and drops icon and default-button bits: 0x24 & 0xF is 4, which
  // is MB_YESNO in the Windows numbering, so the answer is IDYES. Other button sets get IDOK.
  return (flags & 0xF) == MB_YESNO ? IDYES : IDOK;
}

bool TBatchServices::ExecuteSaveDialog(TSaveDialog* dialog)
{
  // An empty queue means cancel: the dialog keeps the file name it had, and nothing is recorded as
  // used.
  if (FFiles.empty()) {
    FOut << "dialog " << OneLine(dialog->Title().empty() ? dialog->FileName() : dialog->Title()) << " cancelled"
         << std::endl;
    return false;
  }
  std::string path = FFiles.front();
  FFiles.pop_front();
  // A folder is completed with the name the dialog proposes, so FUsed holds the path of the file
  // itself and not what the step was given.
  if (IsFolder(path)) path = InFolder(path, dialog->FileName());
  dialog->SetFileName(path);
  FUsed.push_back(path);
  return true;
}

bool TBatchServices::SelectDirectory(const std::string& title, std::string& directory)
{
  if (FFolders.empty()) {
    FOut << "dialog " << OneLine(title) << " cancelled" << std::endl;
    return false;
  }
  directory = FFolders.front();
  FFolders.pop_front();
  // Recorded with a trailing '/', so that a folder can be told from a file in the step's output;
  // DIRECTORY keeps the spelling that was queued.
  FUsed.push_back(directory.back() == '/' ? directory : directory + "/");
  return true;
}

bool TBatchServices::PreviewAnswer(std::string& file)
{
  // Without a queued picture the preview would wait for a user.
  if (FPreviews.empty()) {
    FOut << "dialog preview cancelled" << std::endl;
    return false;
  }
  file = FPreviews.front();
  FPreviews.pop_front();
  FUsed.push_back(file);
  return true;
}

// Closes the account of one step. Leftover answers are dropped so that they cannot answer a dialog
// of the next step; export depends on this, because it may queue one folder for two kinds of
// dialog.
std::vector<std::string> TBatchServices::TakeUsed()
{
  FFiles.clear();
  FFolders.clear();
  FPreviews.clear();
  std::vector<std::string> used;
  used.swap(FUsed);
  return used;
}

// ---- steps ----------------------------------------------------------------------

namespace {

// An empty result means ARG is accepted; otherwise the text is the whole error message. For
// "continuous:maybe" the list grows to "continuous:on and continuous:off".
std::string Only(const std::string& arg, std::initializer_list<const char*> allowed, const char* step)
{
  std::string list;
  for (const char* a : allowed) {
    if (arg == a) return std::string();
    list += std::string(list.empty() ? "" : " and ") + step + ":" + a;
  }
  return std::string("batch step '") + step + "' knows only " + list;
}

// Shared by the steps pick and fund, which differ in the list searched and the select method
// called. The index of the matching name is handed to the window as its list position, so NAMES
// must keep the window's order.
void Pick(TBatchRun& run, const std::string& name, const std::string& arg)
{
  const bool pick = name == "pick";
  TCustomForm* window = nullptr;
  IReportWindow* w = ReportWindow(*run.host, pick ? kReportBudgetTypes : kReportEntries, window);
  std::vector<std::string> names;
  std::vector<TReportEntry> entries;
  if (pick) names = w->BudgetTypes();
  else {
    w->Entries(entries);  // their file names do not matter here
    for (const TReportEntry& e : entries) names.push_back(e.name);
  }
  // The name as the user types it; one that names two entries is refused,
  // never taken as the first of them.
  std::vector<int> found;
  for (int i = 0; i < static_cast<int>(names.size()); ++i)
    if (SameText(names[i], arg)) found.push_back(i);
  const char* what = pick ? "budget type" : "fund nature";
  if (found.empty()) throw Exception("the step " + name + " knows no " + what + " '" + arg + "'");
  if (found.size() > 1) {
    // Positions are shown counting from 1. Matches at 0 and 3 read "1 (the summary), 4 (code 02)"
    // if the first has no code and the other has 02. ENTRIES is filled for fund only, so pick must
    // not index it.
    std::string which;
    for (int i : found)
      which += (which.empty() ? "" : ", ") + std::to_string(i + 1) +
               (pick                      ? std::string()
                : entries[i].code.empty() ? " (the summary)"
                                          : " (code " + entries[i].code + ")");
    throw Exception("the step " + name + " cannot tell which " + what + " '" + arg + "' is: entries " + which +
                    " of the list have that name");
  }
  // The fault is already reported at this point; the step just prints no line of its own.
  if (!Handled(pick ? w->SelectBudgetType(found[0]) : w->SelectEntry(found[0]), window)) return;
  run.out << name << " " << arg << std::endl;
}

// A static inside the function is built at first use, so a kind can be registered however early.
// Adding a kind may move the vector's elements, which ends the life of pointers FindKind gave out.
std::vector<TBatchStepKind>& Kinds()
{
  static std::vector<TBatchStepKind> kinds = {
      {"show", "CLASS", "calls ShowPlugInWindow with CLASS; prints \"show CLASS -> RESULT\"", nullptr,
       [](TBatchRun& run, const std::string& arg) {
         int32_t r = run.host->Show(arg);
         run.out << "show " << arg << " -> " << r << std::endl;
       }},
      {"windows", "", "lists the open plug-in windows: \"windows N\", then \"window CLASS CAPTION\" each", nullptr,
       [](TBatchRun& run, const std::string&) {
         auto wins = run.host->PlugInWindows();
         run.out << "windows " << wins.size() << std::endl;
         for (TCustomForm* f : wins)
           run.out << "window " << f->ClassName() << " " << OneLine(f->Caption()) << std::endl;
       }},
      {"close", "all", "closes every plug-in window as a user would",
       [](const std::string& arg) { return Only(arg, {"all"}, "close"); },
       [](TBatchRun& run, const std::string&) { run.host->CloseAll(); }},
      {"pick", "TYPE", "picks the budget type TYPE (控制数 or 预算数) in the report window", nullptr,
       [](TBatchRun& run, const std::string& arg) { Pick(run, "pick", arg); }},
      {"fund", "NAME", "picks the fund nature NAME, as the report window's list shows it", nullptr,
       [](TBatchRun& run, const std::string& arg) { Pick(run, "fund", arg); }},
      {"continuous", "on|off", "ticks or clears the report window's continuous-mode box",
       [](const std::string& arg) {
         return Only(arg, {"on", "off"}, "continuous");
       },
       [](TBatchRun& run, const std::string& arg) {
         TCustomForm* window = nullptr;
         // ParseBatchSteps lets only "on" and "off" through, so whatever is not "on" means off.
         ReportWindow(*run.host, kReportContinuous, window)->SetContinuous(arg == "on");
         run.out << "continuous " << arg << std::endl;
       }},
      {"export", "PATH", "runs the export command, its save dialog (or folder browser) answered with PATH", nullptr,
       [](TBatchRun& run, const std::string& arg) {
         // Which dialog the command will open is not known here, so a folder is queued for both
         // the save dialog and the folder browser.
         run.answers->AnswerFile(arg);
         if (IsFolder(arg)) run.answers->AnswerFolder(arg);
         bool ok = Command(*run.host, kReportExport, "export", &IReportWindow::ExportCommand);
         // Taken before OK is looked at, so that a failed export leaves no answers behind.
         auto used = run.answers->TakeUsed();
         if (!ok) return;
         // Reached, for example, when the command opens the folder browser but PATH is a file:
         // nothing is queued for that dialog, so it is cancelled.
         if (used.empty()) throw Exception("the export command asked for no file");
         for (const std::string& p : used) run.out << "export " << OneLine(p) << std::endl;
       }},
      {"print", "", "runs the print command (continuous mode: one job per fund nature)", nullptr,
       [](TBatchRun& run, const std::string&) {
         if (Command(*run.host, kReportPrint, "print", &IReportWindow::PrintCommand)) run.out << "print" << std::endl;
       }},
      {"preview", "FILE.png", "runs the preview command; its first page is saved as FILE.png",
       PngFileArgument("preview"),
       [](TBatchRun& run, const std::string& arg) {
         run.answers->AnswerPreview(arg);
         bool ok = Command(*run.host, kReportPreview, "preview", &IReportWindow::PreviewCommand);
         auto used = run.answers->TakeUsed();
         if (!ok) return;
         if (used.empty()) throw Exception("the preview command showed no preview");
         run.out << "preview " << arg << std::endl;
       }},
  };
  return kinds;
}

const TBatchStepKind* FindKind(const std::string& name)
{
  for (const TBatchStepKind& k : Kinds())
    if (k.name == name) return &k;
  return nullptr;
}

}  // namespace

const std::vector<TBatchStepKind>& BatchStepKinds() { return Kinds(); }

void RegisterBatchStep(TBatchStepKind kind)
{
  // Replacing in place keeps the kind's position, and with it the order of the help.
  for (TBatchStepKind& k : Kinds())
    if (k.name == kind.name) {
      k = std::move(kind);
      return;
    }
  Kinds().push_back(std::move(kind));
}

std::string BatchStepsHelp()
{
  std::string out;
  for (const TBatchStepKind& k : Kinds()) {
    std::string syntax = k.name + (k.argument.empty() ? "" : ":" + k.argument);
    // Pads to 22 columns, or to two blanks past a longer syntax: "close:all" has 9 characters and
    // is filled to 22, while one of 25 grows to 27, so the help text never touches it.
    syntax.resize(std::max<size_t>(syntax.size() + 2, 22), ' ');
    out += "  " + syntax + k.help + "\n";
  }
  return out;
}

std::vector<TBatchStep> ParseBatchSteps(const std::vector<std::string>& args)
{
  std::vector<TBatchStep> steps;
  for (const std::string& a : args) {
    TBatchStep s;
    // Only the first colon splits, so an argument may contain more: "export:C:/a" gives "export"
    // and "C:/a".
    auto colon = a.find(':');
    s.name = a.substr(0, colon);
    if (colon != std::string::npos) s.arg = a.substr(colon + 1);
    const TBatchStepKind* kind = FindKind(s.name);
    if (!kind) throw Exception("unknown batch step '" + a + "'");
    const bool takesArg = !kind->argument.empty();
    if (takesArg && s.arg.empty()) throw Exception("batch step '" + s.name + "' needs an argument: " + s.name + ":...");
    // Tests for the colon and not for the argument, so "print:" is refused too.
    if (!takesArg && colon != std::string::npos) throw Exception("batch step '" + s.name + "' takes no argument");
    if (kind->check)
      if (std::string error = kind->check(s.arg); !error.empty()) throw Exception(error);
    steps.push_back(s);
  }
  return steps;
}

int RunBatch(THost& host, const std::vector<TBatchStep>& steps, std::ostream& out)
{
  // Dialogs are answered by the steps, never by a user, until the batch ends.
  TApplicationServices* base = Application->Services();
  // ANSWERS lives on this stack frame, so BASE has to be back in place on each way out, the
  // exception's included.
  TBatchServices answers(base, out);
  Application->SetServices(&answers);
  TBatchRun run{out, &host, &answers};
  try {
    for (const TBatchStep& s : steps) {
      const TBatchStepKind* kind = FindKind(s.name);
      if (!kind) throw Exception("unknown batch step '" + s.name + "'");
      kind->run(run, s.arg);
      // Lets calls the step posted, such as the library's unloading after a release notice, run
      // before the next step.
      Application->ProcessMessages();
    }
  } catch (...) {
    Application->SetServices(base);
    throw;
  }
  Application->SetServices(base);
  return host.ErrorCount() + answers.ErrorCount() > 0 ? kExitErrors : kExitDone;
}
