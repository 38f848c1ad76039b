// talvenor-host: the host application that loads the plug-in library.
//   talvenor-host --config FILE [--batch STEP...]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "host/Batch.h"
#include "host/ClerkMessage.h"
#include "host/Host.h"
#include "host/HostProcess.h"
#include "host/InstallPaths.h"
#include "host/frame/QtSteps.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/ExitStatus.h"

namespace {

// The usage text; the steps come from the table of steps.
std::string Usage()
{
  return "usage: talvenor-host [--config FILE] [--batch STEP...]\n"
         "       talvenor-host --help | --version\n"
         "steps:\n" +
         BatchStepsHelp() +
         "without --batch the host opens its frame window;\n"
         "without --config it reads ~/.config/talvenor/host.ini\n";
}

// A host started from the desktop has nobody reading its stderr: without
// --batch, a start that fails says why in a message box as well.
void ShowStartupFailure(bool window, const std::string& text)
{
  if (!window || !ChoosePlatform(false)) return;
  TRuntimeDir runtimeDir;
  THostUnits units;
  Application->MessageBox(text, "talvenor-host", MB_OK | MB_ICONERROR);
}

// Without --config: the user's own settings file, or a line (and, from the
// desktop, a message box) saying where to put one.
bool DefaultSettingsFileReady(std::string& config, bool window)
{
  std::error_code ec;
  config = DefaultSettingsFile();
  if (!config.empty() && std::filesystem::exists(config, ec)) return true;
  const std::string example = InstalledExampleSettings();
  std::string why = "no --config FILE and no " + (config.empty() ? std::string("settings file") : config);
  if (!example.empty()) why += " (copy it from " + example + ")";
  std::fprintf(stderr, "talvenor-host: %s\n%s", why.c_str(), Usage().c_str());
  ShowStartupFailure(window,
                     "找不到设置文件" + (config.empty() ? std::string() : "“" + config + "”") + "。\n" +
                         (example.empty() ? std::string("请用 --config 指定设置文件。")
                                          : "请把示例设置文件“" + example + "”复制到该处，按本单位修改后再启动。"));
  return false;
}

}  // namespace

int main(int argc, char** argv)
{
  // Past a file-size limit (ulimit -f) a write then fails with EFBIG, which
  // the writers report, instead of killing the host half-way.
  std::signal(SIGXFSZ, SIG_IGN);
  for (TBatchStepKind& k : QtBatchSteps()) RegisterBatchStep(std::move(k));
  std::string config;
  bool batch = false;
  std::vector<std::string> stepArgs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (batch) {
      stepArgs.push_back(a);
    } else if (a == "--config" && i + 1 < argc) {
      config = argv[++i];
    } else if (a == "--batch") {
      batch = true;
    } else if (a == "--help" || a == "-h") {
      std::fputs(Usage().c_str(), stdout);
      return kExitDone;
    } else if (a == "--version") {
      std::printf("talvenor-host %s\n", TALVENOR_VERSION);
      return kExitDone;
    } else {
      std::fprintf(stderr, "talvenor-host: unexpected argument '%s'\n%s", a.c_str(), Usage().c_str());
      return kExitUsage;
    }
  }
  if (config.empty() && !DefaultSettingsFileReady(config, !batch)) return kExitUsage;
  std::vector<TBatchStep> steps;
  try {
    steps = ParseBatchSteps(stepArgs);
  } catch (const Exception& e) {
    std::fprintf(stderr, "talvenor-host: %s\n", e.Message().c_str());
    return kExitUsage;
  }

  THostSettings settings;
  try {
    settings = ReadHostSettings(config);
  } catch (const Exception& e) {
    std::fprintf(stderr, "talvenor-host: %s\n", e.Message().c_str());
    ShowStartupFailure(!batch,
                       "设置文件有误，talvenor-host 无法启动。\n请按下面的说明改正设置文件后再启动：\n" + e.Message());
    return kExitStopped;
  }
  if (!ChoosePlatform(batch)) {
    std::fputs(
        "talvenor-host: the frame window needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
        "use --batch to run without one\n",
        stderr);
    return kExitStopped;
  }
  TRuntimeDir runtimeDir;  // outlives the units: Qt lets go of it first
  THostUnits units;
  int status = kExitDone;
  try {
    THost host(std::move(settings), std::cout, !batch);
    host.Library().Load();
    if (batch) {
      status = RunBatch(host, steps, std::cout);
    } else {
      // Until the frame is closed.
      while (!Application->Terminated() && host.Frame()->Visible())
        if (!Application->HandleMessage()) break;
    }
  } catch (const Exception& e) {
    std::fprintf(stderr, "talvenor-host: %s\n", e.Message().c_str());
    if (!batch)
      Application->MessageBox("talvenor-host 无法启动。\n" + ClerkMessage(e.Message()), "talvenor-host",
                              MB_OK | MB_ICONERROR);
    return kExitStopped;
  }
  return status;
}
