// Batch mode: steps run in order, one line of output per event.
//   show:CLASS   ShowPlugInWindow with CLASS, prints "show CLASS -> RESULT"
//   close:all    closes every plug-in window and waits until they are gone
//   windows      prints "windows N", then "window CLASS CAPTION" for each
#pragma once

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
void RunBatch(THost& host, const std::vector<TBatchStep>& steps, std::ostream& out, const TExtraStepRunner& extra);
