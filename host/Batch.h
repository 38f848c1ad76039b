// Batch mode: steps run in order, one line of output per event.
//   show:CLASS        ShowPlugInWindow with CLASS, prints "show CLASS -> RESULT"
//   close:all         closes every plug-in window and waits until they are gone
//   windows           prints "windows N", then "window CLASS CAPTION" for each
// Steps of the report window (the latest open plug-in window that has the
// component the step needs):
//   pick:TYPE         the user picks the budget type TYPE, prints "pick TYPE"
//   continuous:on|off ticks or clears the continuous-mode box
//   export:PATH       runs the export command; the save dialog is answered
//                     with PATH (a folder, written with a trailing '/' or
//                     existing: the proposed file name in it), the folder
//                     browser of the continuous mode with the folder;
//                     prints "export FILE" (or "export FOLDER/")
//   print             runs the print command, prints "print"
//   preview:FILE.png  runs the preview command with the preview answered
//                     by its first page saved as FILE.png, prints "preview FILE.png"
// While the steps run, message boxes print "message CAPTION: TEXT" and are
// answered OK (Yes for a yes/no box); a dialog nobody answered is cancelled
// and prints "dialog TITLE cancelled". Every event is one line.
//
// Exit statuses of talvenor-host (README.md lists them): 0 every step ran
// and no error was reported; 1 the run stopped (settings, library, a step
// that could not run); 2 a bad command line; 3 every step ran, but an error
// was reported ("error" lines).
#pragma once

#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/Host.h"

struct TBatchStep {
  std::string name;
  std::string arg;
};

// Steps a window system adds (menus, screenshots): true when it knew the step.
using TExtraStepRunner = std::function<bool(THost& host, const TBatchStep& step, std::ostream& out)>;
using TExtraStepCheck = std::function<bool(const TBatchStep& step, std::string& error)>;

// Parses "name" or "name:arg" steps; raises Exception for an unknown step
// or a step without its argument, before anything runs.
std::vector<TBatchStep> ParseBatchSteps(const std::vector<std::string>& args, const TExtraStepCheck& extra);
inline constexpr int kBatchStatusErrors = 3;
// Runs STEPS; 0, or kBatchStatusErrors when an error was reported meanwhile
// (or before, while the host started). A step that cannot run raises Exception.
int RunBatch(THost& host, const std::vector<TBatchStep>& steps, std::ostream& out, const TExtraStepRunner& extra);

// The user at the dialogs while a batch runs: the answers the steps queue,
// over the window system's services for everything else.
class TBatchServices final : public TApplicationServices {
public:
  TBatchServices(TApplicationServices* base, std::ostream& out) : FBase(base), FOut(out) {}

  void ProcessMessages() override { FBase->ProcessMessages(); }
  bool HandleMessage() override { return FBase->HandleMessage(); }
  void Post(std::function<void()> call) override { FBase->Post(std::move(call)); }
  void ShowException(const std::string& message) override;
  int MessageBox(const std::string& text, const std::string& caption, int flags) override;
  bool ExecuteSaveDialog(TSaveDialog* dialog) override;
  bool SelectDirectory(const std::string& title, std::string& directory) override;
  bool PreviewAnswer(std::string& file) override;

  // The next save dialog takes PATH (a folder: the proposed name in it).
  void AnswerFile(std::string path) { FFiles.push_back(std::move(path)); }
  void AnswerFolder(std::string folder) { FFolders.push_back(std::move(folder)); }
  void AnswerPreview(std::string png) { FPreviews.push_back(std::move(png)); }
  // Drops answers no dialog took; the paths the dialogs were given since the last call.
  std::vector<std::string> TakeUsed();
  int ErrorCount() const { return FErrors; }

private:
  TApplicationServices* FBase;
  std::ostream& FOut;
  std::deque<std::string> FFiles, FFolders, FPreviews;
  std::vector<std::string> FUsed;
  int FErrors = 0;
};
