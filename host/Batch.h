// Batch mode: steps run in order, one line of output per event. The steps
// are the table BatchStepKinds (host/Batch.cpp, and the window system's from
// host/frame/QtSteps.cpp); --help and README's table list them.
//
// While the steps run, message boxes print "message CAPTION: TEXT" and are
// answered OK (Yes for a yes/no box); a dialog nobody answered is cancelled
// and prints "dialog TITLE cancelled". Every event is one line.
#pragma once

#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/steps/BatchStep.h"
#include "host/Host.h"
#include "platform/rtl/ExitStatus.h"

struct TBatchStep {
  std::string name;
  std::string arg;
};

// Every kind of step, in the order --help lists them.
const std::vector<TBatchStepKind>& BatchStepKinds();
// Adds a kind (the window system's steps); one of the same name is replaced.
void RegisterBatchStep(TBatchStepKind kind);
// The steps as --help lists them: "  SYNTAX  HELP" lines.
std::string BatchStepsHelp();

// Parses "name" or "name:arg" steps; raises Exception for an unknown step
// or a step whose argument is missing or wrong, before anything runs.
std::vector<TBatchStep> ParseBatchSteps(const std::vector<std::string>& args);
// Runs STEPS; kExitDone, or kExitErrors when an error was reported meanwhile
// (or before, while the host started). A step that cannot run raises Exception.
int RunBatch(THost& host, const std::vector<TBatchStep>& steps, std::ostream& out);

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
