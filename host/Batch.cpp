#include "host/Batch.h"

std::vector<TBatchStep> ParseBatchSteps(const std::vector<std::string>& args, const TExtraStepCheck& extra)
{
  std::vector<TBatchStep> steps;
  for (const std::string& a : args) {
    TBatchStep s;
    auto colon = a.find(':');
    s.name = a.substr(0, colon);
    if (colon != std::string::npos) s.arg = a.substr(colon + 1);
    bool takesArg = s.name == "show" || s.name == "close";
    bool known = takesArg || s.name == "windows";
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
    steps.push_back(s);
  }
  return steps;
}

void RunBatch(THost& host, const std::vector<TBatchStep>& steps, std::ostream& out, const TExtraStepRunner& extra)
{
  for (const TBatchStep& s : steps) {
    if (s.name == "show") {
      int32_t r = host.Show(s.arg);
      out << "show " << s.arg << " -> " << r << std::endl;
    } else if (s.name == "close") {
      host.CloseAll();
    } else if (s.name == "windows") {
      auto wins = host.PlugInWindows();
      out << "windows " << wins.size() << std::endl;
      for (TCustomForm* f : wins) out << "window " << f->ClassName() << " " << f->Caption() << std::endl;
    } else if (!extra || !extra(host, s, out)) {
      throw Exception("unknown batch step '" + s.name + "'");
    }
    Application->ProcessMessages();
  }
}
