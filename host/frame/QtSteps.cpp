#include "host/frame/QtSteps.h"

#include "platform/forms/Forms.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtScreenshot.h"

bool CheckQtStep(const std::string& step, const std::string& arg, std::string& error)
{
  if (step == "menus") {
    if (!arg.empty()) error = "the step menus takes no argument";
    return true;
  }
  if (step == "screenshot") {
    if (arg.size() < 5 || arg.compare(arg.size() - 4, 4, ".png") != 0)
      error = "the step screenshot needs a FILE.png argument";
    return true;
  }
  return false;
}

bool RunQtStep(const std::string& step, const std::string& arg, std::ostream& out)
{
  std::string error;
  if (!CheckQtStep(step, arg, error)) return false;
  if (!error.empty()) throw Exception(error);
  TCustomForm* frame = Application ? Application->MainForm() : nullptr;
  if (!frame || !frame->HandleAllocated()) throw Exception("the main form is not on screen");
  if (step == "menus") {
    // Posted work (a release, a merge) settles first.
    Application->ProcessMessages();
    std::string line = "menus ";
    bool first = true;
    for (const std::string& t : QtMenuBarTitles(frame)) {
      if (!first) line += '|';
      line += t;
      first = false;
    }
    out << line << std::endl;
  } else {
    Application->ProcessMessages();
    if (!QtSaveImage(frame, arg)) throw Exception("cannot write the screenshot " + arg);
    out << "screenshot " << arg << std::endl;
  }
  return true;
}
