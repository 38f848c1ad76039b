/*
 * Gives plug-in tests a small host: an MDI main form with a menu, and a parameter block pointing
 * at the application, the screen and the fixture's own records. The module units start once per
 * test binary, before a fixture uses Application or Screen. Exceptions reported to the application
 * collect in Errors for the tests to read.
 */
#include "tests/support/PluginUnits.h"

#include "bTalvenor/ModuleUnits.h"

// The model alone: no realisation on screen.
void TPluginUnits::SetUp() { ModuleUnitsInitialization(); }

void TPluginUnits::TearDown() { ModuleUnitsFinalization(); }

void THostFixture::SetUp()
{
  Screen->SetDefaultSize(1024, 768);
  Frame = Create<TForm>(Application);
  Frame->SetName("frmTestFrame");
  Frame->SetFormStyle(fsMDIForm);
  FrameMenu = Create<TMainMenu>(Frame);
  // The gap between groups 1 and 9 leaves room for a child window's menus to merge in between.
  for (auto [caption, group] : {std::pair{"文件(&F)", 0}, {"报表(&R)", 1}, {"窗口(&W)", 9}, {"帮助(&H)", 10}}) {
    auto* mi = Create<TMenuItem>(Frame);
    mi->SetCaption(caption);
    mi->SetGroupIndex(group);
    FrameMenu->Items()->Add(mi);
  }
  Frame->SetMenu(FrameMenu);
  Application->SetMainForm(Frame);
  // Captures the fixture, so TearDown clears it before the fixture goes.
  Application->OnException = [this](TObject*, const Exception& e) { Errors.push_back(e.Message()); };
  Pub.BudgetYear = 2025;
  Info.PlugInID = 4711;
  Param = TPlugInParam{&Pub, &Info, &Manager, Application, Screen};
}

void THostFixture::TearDown()
{
  // Windows() returns a copy of the list, so freeing a form does not disturb the loop.
  for (TCustomForm* f : Windows()) TObject::Free(f);
  Drain();
  Application->OnException = nullptr;
  TObject::Free(Frame);
  Application->SetMainForm(nullptr);
}

std::vector<TCustomForm*> THostFixture::Windows() const
{
  std::vector<TCustomForm*> v;
  for (int i = 0; i < Application->ComponentCount(); ++i) {
    TComponent* c = Application->Components(i);
    // The frame is owned by Application too and must be left out, as TearDown frees it separately.
    if (c != Frame && c->InheritsFrom(ClassOf<TCustomForm>())) v.push_back(static_cast<TCustomForm*>(c));
  }
  return v;
}

void THostFixture::Drain()
{
  // Runs until no message is left, including those posted by the handlers themselves.
  while (Application->HandleMessage()) {}
}

// Joins the captions as shown after merging, for instance "文件(&F)|报表(&R)", so one string
// comparison checks both order and content.
std::string MenuBar(const TMainMenu* menu)
{
  std::string s;
  for (TMenuItem* it : menu->MergedItems()) {
    if (!s.empty()) s += '|';
    s += it->Caption();
  }
  return s;
}

// Every test binary that links this file runs with the plug-in's units.
const auto* const kPluginUnits = ::testing::AddGlobalTestEnvironment(new TPluginUnits);
