// talvenor-host: the host application that loads the plug-in library.
//   talvenor-host --config FILE [--batch STEP...]
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "host/Batch.h"
#include "host/Host.h"
#include "platform/classes/FormLoader.h"
#include "platform/forms/Forms.h"

namespace {

const char* const kUsage =
    "usage: talvenor-host --config FILE [--batch STEP...]\n"
    "steps: show:CLASS  close:all  windows\n";

// The host's units, initialised in dependency order and finalised in reverse.
struct THostUnits {
  THostUnits() { FormsInitialization(); }
  ~THostUnits()
  {
    FormsFinalization();
    ClassesFinalization();
  }
};

}  // namespace

int main(int argc, char** argv)
{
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
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "talvenor-host: unexpected argument '%s'\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  if (config.empty()) {
    std::fprintf(stderr, "talvenor-host: --config FILE is required\n%s", kUsage);
    return 2;
  }
  std::vector<TBatchStep> steps;
  try {
    steps = ParseBatchSteps(stepArgs, nullptr);
  } catch (const Exception& e) {
    std::fprintf(stderr, "talvenor-host: %s\n", e.Message().c_str());
    return 2;
  }
  if (!batch) {
    std::fprintf(stderr, "talvenor-host: this build has no window system; use --batch\n");
    return 2;
  }

  THostUnits units;
  try {
    THostSettings settings = ReadHostSettings(config);
    THost host(std::move(settings), std::cout);
    host.Library().Load();
    RunBatch(host, steps, std::cout, nullptr);
  } catch (const Exception& e) {
    std::fprintf(stderr, "talvenor-host: %s\n", e.Message().c_str());
    return 1;
  }
  return 0;
}
