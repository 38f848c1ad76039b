#include "host/Batch.h"

#include <filesystem>

#include "platform/classes/ClassInfo.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/StdCtrls.h"

namespace {

bool IsFolder(const std::string& path)
{
  std::error_code ec;
  return !path.empty() && (path.back() == '/' || std::filesystem::is_directory(path, ec));
}

std::string InFolder(const std::string& folder, const std::string& name)
{
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The latest open plug-in window that has a component NAME of class CLS.
TComponent* WindowPart(THost& host, const char* name, const char* cls, TCustomForm*& window)
{
  auto wins = host.PlugInWindows();
  for (auto it = wins.rbegin(); it != wins.rend(); ++it) {
    TComponent* c = (*it)->FindComponent(name);
    if (c && IsClassNamed(c, cls)) {
      window = *it;
      return c;
    }
  }
  throw Exception(std::string("no open report window has the component ") + name);
}

// Runs a command of the window as a click on its tool button would; an
// error of the command goes to the host's handler. False after an error.
bool Command(THost& host, const char* button, const char* step)
{
  TCustomForm* window = nullptr;
  auto* b = static_cast<TControl*>(WindowPart(host, button, "TToolButton", window));
  // A disabled command's hint says why it is.
  if (!b->Enabled())
    throw Exception(std::string("the command of the step ") + step + " is disabled" +
                    (b->Hint().empty() ? std::string() : ": " + OneLine(b->Hint())));
  try {
    b->Click();
  } catch (...) {
    Application->HandleException(window);
    return false;
  }
  return true;
}

}  // namespace

// ---- batch services -----------------------------------------------------------

void TBatchServices::ShowException(const std::string& message)
{
  ++FErrors;
  FOut << "error " << OneLine(message) << std::endl;
}

int TBatchServices::MessageBox(const std::string& text, const std::string& caption, int flags)
{
  FOut << "message " << OneLine(caption) << ": " << OneLine(text) << std::endl;
  return (flags & 0xF) == MB_YESNO ? IDYES : IDOK;
}

bool TBatchServices::ExecuteSaveDialog(TSaveDialog* dialog)
{
  if (FFiles.empty()) {
    FOut << "dialog " << OneLine(dialog->Title().empty() ? dialog->FileName() : dialog->Title()) << " cancelled"
         << std::endl;
    return false;
  }
  std::string path = FFiles.front();
  FFiles.pop_front();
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

std::vector<TBatchStep> ParseBatchSteps(const std::vector<std::string>& args, const TExtraStepCheck& extra)
{
  std::vector<TBatchStep> steps;
  for (const std::string& a : args) {
    TBatchStep s;
    auto colon = a.find(':');
    s.name = a.substr(0, colon);
    if (colon != std::string::npos) s.arg = a.substr(colon + 1);
    bool takesArg = s.name == "show" || s.name == "close" || s.name == "pick" || s.name == "fund" ||
                    s.name == "export" || s.name == "preview" || s.name == "continuous";
    bool known = takesArg || s.name == "windows" || s.name == "print";
    std::string error;
    if (!known && extra && extra(s, error)) {
      steps.push_back(s);
      continue;
    }
    if (!error.empty()) throw Exception(error);
    if (!known) throw Exception("unknown batch step '" + a + "'");
    if (takesArg && s.arg.empty()) throw Exception("batch step '" + s.name + "' needs an argument: " + s.name + ":...");
    if (!takesArg && colon != std::string::npos) throw Exception("batch step '" + s.name + "' takes no argument");
    if (s.name == "close" && s.arg != "all") throw Exception("batch step 'close' knows only close:all");
    if (s.name == "continuous" && s.arg != "on" && s.arg != "off")
      throw Exception("batch step 'continuous' knows only continuous:on and continuous:off");
    if (s.name == "preview" && (s.arg.size() < 5 || s.arg.compare(s.arg.size() - 4, 4, ".png") != 0))
      throw Exception("batch step 'preview' needs a FILE.png argument");
    steps.push_back(s);
  }
  return steps;
}

namespace {

void RunStep(THost& host, const TBatchStep& s, std::ostream& out, TBatchServices& answers,
             const TExtraStepRunner& extra)
{
  if (s.name == "show") {
    int32_t r = host.Show(s.arg);
    out << "show " << s.arg << " -> " << r << std::endl;
  } else if (s.name == "close") {
    host.CloseAll();
  } else if (s.name == "windows") {
    auto wins = host.PlugInWindows();
    out << "windows " << wins.size() << std::endl;
    for (TCustomForm* f : wins) out << "window " << f->ClassName() << " " << OneLine(f->Caption()) << std::endl;
  } else if (s.name == "pick" || s.name == "fund") {
    const bool pick = s.name == "pick";
    TCustomForm* window = nullptr;
    auto* box = static_cast<TComboBox*>(WindowPart(host, pick ? "cobBType" : "cobMid", "TComboBox", window));
    int index = box->Items()->IndexOf(s.arg);
    if (index < 0)
      throw Exception("the step " + s.name + " knows no " + (pick ? "budget type" : "fund nature") + " '" + s.arg +
                      "'");
    try {
      box->UserSelect(index);
    } catch (...) {
      Application->HandleException(window);
      return;
    }
    out << s.name << " " << s.arg << std::endl;
  } else if (s.name == "continuous") {
    TCustomForm* window = nullptr;
    static_cast<TCheckBox*>(WindowPart(host, "cbNum", "TCheckBox", window))->SetChecked(s.arg == "on");
    out << "continuous " << s.arg << std::endl;
  } else if (s.name == "export") {
    answers.AnswerFile(s.arg);
    if (IsFolder(s.arg)) answers.AnswerFolder(s.arg);
    bool ok = Command(host, "tbtnExcel", "export");
    auto used = answers.TakeUsed();
    if (!ok) return;
    if (used.empty()) throw Exception("the export command asked for no file");
    for (const std::string& p : used) out << "export " << OneLine(p) << std::endl;
  } else if (s.name == "print") {
    if (Command(host, "tbnPrint", "print")) out << "print" << std::endl;
  } else if (s.name == "preview") {
    answers.AnswerPreview(s.arg);
    bool ok = Command(host, "tbnPrintView", "preview");
    auto used = answers.TakeUsed();
    if (!ok) return;
    if (used.empty()) throw Exception("the preview command showed no preview");
    out << "preview " << s.arg << std::endl;
  } else if (!extra || !extra(host, s, out)) {
    throw Exception("unknown batch step '" + s.name + "'");
  }
}

}  // namespace

int RunBatch(THost& host, const std::vector<TBatchStep>& steps, std::ostream& out, const TExtraStepRunner& extra)
{
  // Dialogs are answered by the steps, never by a user, until the batch ends.
  TApplicationServices* base = Application->Services();
  TBatchServices answers(base, out);
  Application->SetServices(&answers);
  try {
    for (const TBatchStep& s : steps) {
      RunStep(host, s, out, answers, extra);
      Application->ProcessMessages();
    }
  } catch (...) {
    Application->SetServices(base);
    throw;
  }
  Application->SetServices(base);
  return host.ErrorCount() + answers.ErrorCount() > 0 ? kBatchStatusErrors : 0;
}
