// The host application: its settings, its context records, the plug-in
// library and the frame whose MDI children the plug-in's windows become.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/HostSettings.h"
#include "host/PlugInLibrary.h"
#include "platform/forms/Forms.h"
#include "plugin/gunPluginDefine.h"

class THostContext;

class THost {
public:
  // EVENTS receives one line per event (release notices, errors);
  // INTERACTIVE shows errors in message boxes instead.
  THost(THostSettings settings, std::ostream& events, bool interactive = false);
  ~THost();
  THost(const THost&) = delete;
  THost& operator=(const THost&) = delete;

  const THostSettings& Settings() const { return FSettings; }
  TCustomForm* Frame() const { return FFrame; }
  TPlugInLibrary& Library() { return FLibrary; }
  const TPlugInInfo& PlugInInfo() const { return FInfo; }
  TPubVariable& PubVariable() { return *FParam.PubVariable; }

  // Loads the library when needed and calls ShowPlugInWindow with CLASSNAME
  // (UTF-8 here, code page 936 at the boundary).
  int32_t Show(const std::string& className);
  // The plug-in's windows that are open now, in creation order.
  std::vector<TCustomForm*> PlugInWindows() const;
  // Closes every plug-in window as the user would and runs the event loop
  // until each is freed or hidden.
  void CloseAll();
  // Events stop being written (while the host shuts down).
  void SetQuiet(bool quiet) { FQuiet = quiet; }
  std::ostream& Events() { return FEvents; }
  // Errors reported so far: each was an "error" event (or a message box).
  int ErrorCount() const { return FErrors; }
  // Their messages, in order.
  const std::vector<std::string>& ErrorMessages() const { return FErrorMessages; }

private:
  void OnRelease(int32_t plugInId);
  // A print job is done: an event line and the frame's status bar say where
  // it went.
  void OnPrinted(const std::string& file, const std::string& queue, int job);
  void ReportException(TObject* sender, const Exception& e);
  // An error of the host's own, shown as the exception handler shows errors.
  void ReportError(const std::string& message);

  THostSettings FSettings;
  std::ostream& FEvents;
  bool FQuiet = false;
  bool FInteractive = false;
  int FErrors = 0;
  std::vector<std::string> FErrorMessages;
  TPlugInLibrary FLibrary;
  std::unique_ptr<THostContext> FContext;
  THostPlugInManager FManager;
  TPlugInInfo FInfo{};
  TPlugInParam FParam{};
  TCustomForm* FFrame = nullptr;
};

// The plug-in library beside the host executable (or as the settings name it).
std::string DefaultLibraryPath(const THostSettings& settings);

// TEXT as one line of events: each run of line breaks and the blanks around
// it becomes one space, other control characters a space each.
std::string OneLine(const std::string& text);
