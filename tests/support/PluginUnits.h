// Test support: the plug-in's units initialised in the module's order, a
// model MDI frame, and host records as a host fills them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/forms/Forms.h"
#include "plugin/gunPlugInPattern.h"
#include "plugin/untIPlugInManager.h"

class TPluginUnits : public ::testing::Environment {
public:
  void SetUp() override;
  void TearDown() override;
};

// Records release notices.
class TRecordingManager final : public IPlugInManager {
public:
  std::vector<int32_t> Released;
  void ReleasePlugIn(int32_t id) override { Released.push_back(id); }
  int32_t QueryInterface(const TGUID&, void** obj) override
  {
    *obj = nullptr;
    return E_NOINTERFACE;
  }
  int32_t _AddRef() override { return 1; }
  int32_t _Release() override { return 1; }
};

// A host as far as the plug-in sees it: records, a frame as main form.
class THostFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  int32_t Show(const char* className) { return ShowPlugInWindow(className, &Param); }
  // Forms owned by the application other than the frame.
  std::vector<TCustomForm*> Windows() const;
  // Runs posted calls until none are left.
  void Drain();

  TForm* Frame = nullptr;
  TMainMenu* FrameMenu = nullptr;
  TRecordingManager Manager;
  TPubVariable Pub{};
  TPlugInInfo Info{};
  TPlugInParam Param{};
  std::vector<std::string> Errors;
};

// The menu bar's captions, joined by '|'.
std::string MenuBar(const TMainMenu* menu);
