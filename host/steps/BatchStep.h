// One kind of batch step, as the table of steps holds it: the parser, the
// runner and --help are all made from that table (host/Batch.cpp), and the
// window system adds its own kinds to it (host/frame/QtSteps.cpp).
#pragma once

#include <functional>
#include <ostream>
#include <string>

class THost;
class TBatchServices;

// What a step runs with: the event output, and while a batch runs the host
// and the dialog answers (steps of the window system need neither).
struct TBatchRun {
  std::ostream& out;
  THost* host = nullptr;
  TBatchServices* answers = nullptr;
};

struct TBatchStepKind {
  std::string name;
  // The argument as --help writes it ("CLASS", "on|off"); empty: the step takes none.
  std::string argument;
  std::string help;  // one line
  // The error for a given argument, or empty; steps with an argument are
  // refused without one before this is asked.
  std::function<std::string(const std::string& arg)> check;
  // Runs the step; raises Exception when it cannot run.
  std::function<void(TBatchRun& run, const std::string& arg)> run;
};

// The check of steps that write a PNG file: the error when ARG is no FILE.png.
inline std::function<std::string(const std::string& arg)> PngFileArgument(const std::string& step)
{
  return [step](const std::string& arg) {
    const bool png = arg.size() >= 5 && arg.compare(arg.size() - 4, 4, ".png") == 0;
    return png ? std::string() : "batch step '" + step + "' needs a FILE.png argument";
  };
}
