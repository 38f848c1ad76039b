/*
 * Supplies two batch steps that inspect the main window, one printing its menu titles and one
 * saving its picture. The program's main registers them before parsing the step arguments; each
 * step gets its window from FrameOnScreen, which raises if there is none.
 */
#include "host/frame/QtSteps.h"

#include "platform/forms/Forms.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtScreenshot.h"

namespace {

TCustomForm* FrameOnScreen()
{
  TCustomForm* frame = Application ? Application->MainForm() : nullptr;
  if (!frame || !frame->HandleAllocated()) throw Exception("the main form is not on screen");
  // Posted work (a release, a merge) settles first.
  Application->ProcessMessages();
  return frame;
}

}  // namespace

std::vector<TBatchStepKind> QtBatchSteps()
{
  return {
      {"menus", "", "reads the frame's menu bar: \"menus TITLE|TITLE|...\"", nullptr,
       [](TBatchRun& run, const std::string&) {
         TCustomForm* frame = FrameOnScreen();
         std::string line = "menus ";
         bool first = true;
         // Titles File and Window print as "menus File|Window"; the flag keeps a separator from
         // leading the list.
         for (const std::string& t : QtMenuBarTitles(frame)) {
           if (!first) line += '|';
           line += t;
           first = false;
         }
         run.out << line << std::endl;
       }},
      {"screenshot", "FILE.png", "renders the frame into a PNG file", PngFileArgument("screenshot"),
       [](TBatchRun& run, const std::string& arg) {
         TCustomForm* frame = FrameOnScreen();
         // Raising here keeps the confirmation line from being printed for a file that was not
         // written.
         if (!QtSaveImage(frame, arg)) throw Exception("cannot write the screenshot " + arg);
         run.out << "screenshot " << arg << std::endl;
       }},
  };
}
