// Measures memory over many show/close cycles of the report window in one
// host, the way PlugInCycleTest drives it: prints, every STEP cycles, the
// heap in use (glibc's mallinfo2, or the sanitizer allocator's own count)
// and the resident size. With --exit-after N it ends the process after N
// cycles without any clean-up, so that a heap profiler lists everything
// that was live at that point as "leaked".
//   host_cycle_memory HOST.INI CYCLES [STEP] [--exit-after N] [--steps "STEP ..."]
// With --steps, each cycle runs those batch steps instead of show/close, as
// the host's batch runs them (e.g. "show:TbfrmTalvenor export:out/
// preview:out/p.png close:all").
// With TALVENOR_CYCLE_SMAPS=PREFIX set, each report also copies
// /proc/self/smaps to PREFIX.CYCLES, to see which mappings grow.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "host/Batch.h"
#include "host/Host.h"
#include "host/HostSettings.h"
#include "host/frame/QtSteps.h"
#include "platform/classes/FormLoader.h"
#include "platform/qt/QtPlatform.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVENOR_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TALVENOR_ASAN 1
#endif
#ifdef TALVENOR_ASAN
// The sanitizer runtime's count of bytes its allocator hands out now (the
// compiler here ships no header for its interface).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

long ResidentKb()
{
  std::ifstream f("/proc/self/statm");
  long size = 0, resident = 0;
  f >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long HeapKb()
{
#ifdef TALVENOR_ASAN
  return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
  struct mallinfo2 m = mallinfo2();
  return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
#endif
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s HOST.INI CYCLES [STEP] [--exit-after N] [--steps \"STEP ...\"]\n", argv[0]);
    return 2;
  }
  int cycles = std::atoi(argv[2]);
  int step = argc > 3 && argv[3][0] != '-' ? std::atoi(argv[3]) : 100;
  int exitAfter = -1;
  std::vector<std::string> stepArgs;
  for (int i = 3; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--exit-after") == 0) exitAfter = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--steps") == 0) {
      std::istringstream words(argv[i + 1]);
      for (std::string w; words >> w;) stepArgs.push_back(w);
    }
  }
  for (TBatchStepKind& k : QtBatchSteps()) RegisterBatchStep(std::move(k));
  std::vector<TBatchStep> steps = ParseBatchSteps(stepArgs);
  THostSettings s = ReadHostSettings(argv[1]);
  FormsInitialization();
  QtInitialization(true);
  int errors = 0;
  {
    std::ostringstream events;
    THost host(s, events);
    std::printf("cycles heap_kb resident_kb\n0 %ld %ld\n", HeapKb(), ResidentKb());
    for (int i = 1; i <= cycles; ++i) {
      // As a batch runs its steps: the event loop runs after each.
      if (!steps.empty()) {
        if (RunBatch(host, steps, events) != 0) ++errors;
        events.str("");
      } else {
        if (host.Show("TbfrmTalvenor") != 0) ++errors;
        Application->ProcessMessages();
        host.CloseAll();
        Application->ProcessMessages();
      }
      if (i == 1 || i % step == 0) {
        std::printf("%d %ld %ld\n", i, HeapKb(), ResidentKb());
        // With TALVENOR_CYCLE_SMAPS=PREFIX, the process's mappings go to PREFIX.CYCLES.
        if (const char* prefix = std::getenv("TALVENOR_CYCLE_SMAPS")) {
          std::ifstream in("/proc/self/smaps");
          std::ofstream out(std::string(prefix) + "." + std::to_string(i));
          out << in.rdbuf();
        }
        std::fflush(stdout);
      }
      if (i == exitAfter) _exit(0);
    }
    errors += host.ErrorCount();
    events.str("");
  }
  QtFinalization();
  FormsFinalization();
  ClassesFinalization();
  if (errors) std::fprintf(stderr, "%d errors\n", errors);
  return errors ? 1 : 0;
}
