#include "tools/office/OfficeRun.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "host/HostProcess.h"
#include "host/HostSettings.h"
#include "platform/rtl/SysUtils.h"
#include "tools/office/Manifest.h"
#include "tools/office/OfficeFolder.h"
#include "tools/office/Progress.h"
#include "tools/office/WorkerProcess.h"

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

namespace {

struct TDesk {
  std::string code, name;
};

// A stop signal came.
struct TStopped {};

// A worker and the desk it is making, if any.
struct TSlot {
  std::unique_ptr<TWorkerProcess> worker;
  int desk = -1;  // index into the desks, or -1 while idle
  // The partial folder of the current desk; it must be committed or dropped before the slot takes
  // another.
  std::string partial;
  TClock::time_point started;
};

std::string DeskText(const TDesk& d) { return d.name.empty() ? d.code : d.code + " " + d.name; }

// A desk whose database could not be reached, or whose server ended its
// session, is tried again after these waits (a restart of the server takes
// seconds), while the other desks go on; then it fails as any other.
constexpr double kDatabaseRetryWaits[] = {0.5, 1, 2};

// A desk waiting to be tried again.
struct TRetry {
  int desk;
  TClock::time_point due;
};

class TOfficeRun {
public:
  TOfficeRun(const TOfficeOptions& o, TOfficeFolder& folder, int signals)
      : FOptions(o), FFolder(folder), FSignals(signals), FExe(OwnExecutable()), FManifest(RunName())
  {
    // The manifest is made anew from the folders' own records, and is true
    // before the first desk is made.
    std::vector<std::string> warnings;
    const std::map<std::string, TFolderRecord> records = folder.Records(warnings);
    for (const auto& [name, record] : records) FManifest.SetFolder(name, record);
    // An earlier version's folders carry no record: its manifest tells
    // which of their files it wrote.
    for (auto& [name, earlier] : TManifest::EarlierFolders(folder.Root(), "earlier"))
      if (!records.count(name)) try {
          if (std::optional<TFolderRecord> r = folder.Adopt(name, std::move(earlier), o.level))
            FManifest.SetFolder(name, *r);
        } catch (const Exception& e) {
          warnings.push_back(e.Message());
        }
    for (const std::string& w : warnings) std::fprintf(stderr, "talvenor-office: %s\n", w.c_str());
    FManifest.TakeEarlierDeskLines(folder.Root());
    FManifest.Write(folder.Root(), false);
  }

  // The desks of pubdept at the run's level, asked of a worker.
  std::vector<TDesk> ListDesks()
  {
    TSlot slot;
    slot.worker = std::make_unique<TWorkerProcess>(FExe, FOptions.config);
    TOfficeJob job;
    job.kind = TOfficeJob::TKind::List;
    job.level = FOptions.level;
    if (!slot.worker->Send(job)) throw Exception("the worker ended before it could list the desks");
    slot.started = TClock::now();
    std::string line;
    while (!slot.worker->Read(line)) {
      if (slot.worker->Ended()) {
        slot.worker->Kill();
        throw Exception("the worker ended (" + slot.worker->HowItEnded() + ") while listing the desks");
      }
      if (Waited(slot.started) > FOptions.timeLimit) throw Exception("listing the desks took too long");
      if (WaitForEvents({slot.worker->AnswerFd()}, 1000)) throw TStopped();
    }
    TOfficeAnswer a = ParseAnswerLine(line);
    if (!a.ok) throw Exception("cannot list the desks: " + a.error);
    FSpare = std::move(slot.worker);  // it makes the first desk's tables
    FListNote = a.listNote;
    if (!FListNote.empty()) std::fprintf(stderr, "talvenor-office: note: %s\n", FListNote.c_str());
    std::vector<TDesk> desks;
    for (auto& [code, name] : a.desks) desks.push_back({code, name});
    return desks;
  }

  // Makes every desk's tables; the exit status.
  int Run(std::vector<TDesk> desks)
  {
    FDesks = std::move(desks);
    TProgress progress(stderr, static_cast<int>(FDesks.size()));
    FProgress = &progress;
    const auto start = TClock::now();
    for (size_t i = 0; i < FDesks.size(); ++i) FPending.push_back(static_cast<int>(i));
    const int jobs = std::max(1, std::min<int>(FOptions.jobs, static_cast<int>(FDesks.size())));
    std::vector<TSlot> slots(static_cast<size_t>(jobs));
    bool stopped = false;
    try {
      for (TSlot& s : slots) Dispatch(s);
      while (Busy(slots) || !FRetries.empty()) {
        if (TakeDueRetries())
          for (TSlot& s : slots)
            if (s.desk < 0) Dispatch(s);
        std::vector<int> fds;
        for (TSlot& s : slots)
          if (s.desk >= 0) fds.push_back(s.worker->AnswerFd());
        if (WaitForEvents(fds, PollTimeout(slots))) {
          stopped = true;
          break;
        }
        for (TSlot& s : slots) Serve(s);
        WriteManifestIfDue();
        progress.Tick();
      }
    } catch (const TStopped&) {
      stopped = true;
    }
    for (TSlot& s : slots) {
      if (s.desk < 0) continue;
      s.worker->Kill();
      FFolder.Drop(s.partial);
      FPending.push_front(s.desk);
      s.desk = -1;
    }
    for (const TRetry& r : FRetries) FPending.push_back(r.desk);
    FRetries.clear();
    long peakKb = 0;
    for (TSlot& s : slots) {
      if (s.worker) s.worker->Close();
      if (s.worker) peakKb = std::max(peakKb, s.worker->PeakRssKb());
    }
    FPeakKb = std::max(FPeakKb, peakKb);
    for (int d : FPending)
      FManifest.SetDeskLines(FDesks[d].code, {{FDesks[d].code, FDesks[d].name, "", "", "", "", 0, 0, false, "",
                                               "stopped", "the run was stopped before this desk's tables were made"}});
    progress.Finish();
    FManifest.Write(FFolder.Root());
    FManifestError.clear();
    const double seconds = Waited(start);
    std::fprintf(stderr,
                 "talvenor-office: %d of %zu desks done%s, %d files, %.2f s (%d jobs); workers' peak RSS %ld MB\n",
                 FDone, FDesks.size(), FListNote.empty() ? "" : " (the desks a desk's login sees)", FFiles, seconds,
                 jobs, (FPeakKb + 512) / 1024);
    if (stopped) {
      std::fprintf(stderr, "talvenor-office: stopped; %zu desks not done\n", FPending.size());
      return kExitStopped;
    }
    if (!FFailed.empty()) {
      std::string names;
      for (int d : FFailed) names += (names.empty() ? "" : ", ") + DeskText(FDesks[d]);
      std::fprintf(stderr, "talvenor-office: %zu desks failed: %s\n", FFailed.size(), names.c_str());
      return kExitErrors;
    }
    return kExitDone;
  }

private:
  static double Waited(TClock::time_point since)
  {
    return std::chrono::duration<double>(TClock::now() - since).count();
  }

  static bool Busy(const std::vector<TSlot>& slots)
  {
    for (const TSlot& s : slots)
      if (s.desk >= 0) return true;
    return false;
  }

  // Polls FDS and the stop signals; true when a stop signal came.
  bool WaitForEvents(const std::vector<int>& fds, int timeoutMs)
  {
    std::vector<pollfd> p;
    p.push_back({FSignals, POLLIN, 0});
    for (int fd : fds) p.push_back({fd, POLLIN, 0});
    // A failed poll, an interrupted one for instance, counts as no event; the caller's loop looks
    // at its workers and comes back. Which descriptor was ready is not told either: Serve asks
    // each slot.
    if (poll(p.data(), p.size(), timeoutMs) < 0) return false;
    if (p[0].revents & POLLIN) {
      signalfd_siginfo si;
      if (read(FSignals, &si, sizeof si) == sizeof si) return true;
    }
    return false;
  }

  // Gives S the next desk, starting a worker when it has none.
  void Dispatch(TSlot& s)
  {
    while (!FPending.empty()) {
      const int d = FPending.front();
      FPending.pop_front();
      s.desk = d;
      s.partial.clear();
      try {
        if (!s.worker && FSpare) s.worker = std::move(FSpare);
        if (!s.worker) s.worker = std::make_unique<TWorkerProcess>(FExe, FOptions.config);
        TOfficeJob job;
        job.level = FOptions.level;
        job.code = FDesks[d].code;
        job.budgetTypes = FOptions.budgetTypes;
        job.formats = FOptions.formats;
        job.folder = s.partial = FFolder.NewPartial();
        s.started = TClock::now();
        if (s.worker->Send(job)) return;
        throw Exception("the worker ended before it took the desk");
      } catch (const Exception& e) {
        Retire(s);
        if (!s.partial.empty()) FFolder.Drop(s.partial);
        Fail(s, e.Message());
        s.desk = -1;
      }
    }
    // A worker waiting for a desk to be tried again is kept for it.
    if (s.worker && FRetries.empty()) Retire(s);
  }

  // The desks due to be tried again, first in line; whether there were any.
  bool TakeDueRetries()
  {
    const auto now = TClock::now();
    bool any = false;
    for (auto it = FRetries.begin(); it != FRetries.end();)
      if (it->due <= now) {
        FPending.push_front(it->desk);
        it = FRetries.erase(it);
        any = true;
      } else {
        ++it;
      }
    return any;
  }

  void Retire(TSlot& s)
  {
    if (!s.worker) return;
    s.worker->Kill();
    // Taken before the reset, which discards the worker and its figure with it.
    FPeakKb = std::max(FPeakKb, s.worker->PeakRssKb());
    s.worker.reset();
  }

  // Takes S's answer when there is one, or ends a worker that died or
  // hangs. An answer after the time limit comes too late.
  void Serve(TSlot& s)
  {
    if (s.desk < 0) return;
    std::string why;
    std::string line;
    if (Waited(s.started) > FOptions.timeLimit) {
      why = "not done within the time limit of " + FormatSeconds(FOptions.timeLimit);
    } else if (s.worker->Read(line)) {
      TOfficeAnswer a;
      try {
        a = ParseAnswerLine(line);
      } catch (const Exception& e) {
        a.error = e.Message();
      }
      // The worker gets its next desk before this one is put in place.
      TSlot done;
      done.desk = std::exchange(s.desk, -1);
      done.partial = s.partial;
      if (FOptions.processPerDesk) Retire(s);
      Dispatch(s);
      Finish(done, a);
      return;
    } else if (s.worker->Ended()) {
      s.worker->Kill();
      why = "the worker ended (" + s.worker->HowItEnded() + ") while it made this desk's tables";
    } else {
      return;
    }
    Retire(s);
    FFolder.Drop(s.partial);
    Fail(s, why);
    s.desk = -1;
    Dispatch(s);
  }

  // Until the nearest time limit or retry, and at most a fifth of a second (the bar).
  int PollTimeout(const std::vector<TSlot>& slots) const
  {
    double ms = 200;
    for (const TSlot& s : slots)
      if (s.desk >= 0) ms = std::min(ms, (FOptions.timeLimit - Waited(s.started)) * 1000 + 1);
    for (const TRetry& r : FRetries)
      ms = std::min(ms, std::chrono::duration<double, std::milli>(r.due - TClock::now()).count() + 1);
    return std::max(0, static_cast<int>(ms));
  }

  static std::string FormatSeconds(double s)
  {
    char b[32];
    std::snprintf(b, sizeof b, "%g s", s);
    return b;
  }

  void Finish(TSlot& s, const TOfficeAnswer& a)
  {
    TDesk& desk = FDesks[s.desk];
    if (!a.name.empty()) desk.name = a.name;
    if (!a.ok) {
      FFolder.Drop(s.partial);
      int& tries = FDatabaseRetries[s.desk];
      if (a.failure == TOfficeFailure::Database && tries < static_cast<int>(std::size(kDatabaseRetryWaits))) {
        const double wait = kDatabaseRetryWaits[tries++];
        FRetries.push_back({s.desk, TClock::now() + std::chrono::duration_cast<TClock::duration>(
                                                        std::chrono::duration<double>(wait))});
        FProgress->Line("talvenor-office: " + DeskText(desk) + ": " + a.error + "; tried again in " +
                        FormatSeconds(wait));
      } else {
        Fail(s, a.error);
      }
      s.desk = -1;
      return;
    }
    const std::string folderName = DeskFolderName(desk.code, desk.name);
    try {
      FManifest.SetFolder(folderName, FFolder.Commit(s.partial, folderName, Written(desk, s, a)));
    } catch (const Exception& e) {
      // Whatever the folder holds now, its record says.
      try {
        if (std::optional<TFolderRecord> r = FFolder.RecordOf(folderName)) FManifest.SetFolder(folderName, *r);
        else FManifest.DropFolder(folderName);
      } catch (const Exception&) {
        FManifest.DropFolder(folderName);
      }
      FFolder.Drop(s.partial);
      Fail(s, e.Message());
      s.desk = -1;
      return;
    }
    FFolder.Drop(s.partial);
    if (a.files.empty())
      Record(s.desk, {{desk.code, desk.name, "", "", "", "", 0, 0, false, "", "ok",
                       "no tables: the desk has no lines of the budget types asked for"}});
    else Record(s.desk, {});
    ++FDone;
    FFiles += static_cast<int>(a.files.size());
    FProgress->Done();
    char t[64];
    std::snprintf(t, sizeof t, "%.2f s", a.seconds);
    FProgress->Line("talvenor-office: [" + std::to_string(FDone + FFailed.size()) + "/" +
                    std::to_string(FDesks.size()) + "] " + DeskText(desk) + ": " + std::to_string(a.files.size()) +
                    " files, " + t);
    s.desk = -1;
  }

  void Fail(TSlot& s, const std::string& why)
  {
    const TDesk& desk = FDesks[s.desk];
    FFailed.push_back(s.desk);
    Record(s.desk, {{desk.code, desk.name, "", "", "", "", 0, 0, false, "", "failed", why}});
    FProgress->Done();
    FProgress->Line("talvenor-office: [" + std::to_string(FDone + FFailed.size()) + "/" +
                    std::to_string(FDesks.size()) + "] " + DeskText(desk) + " failed: " + why);
  }

  // The desk D's lines without a file.
  void Record(int d, const std::vector<TManifestLine>& lines)
  {
    FManifest.SetDeskLines(FDesks[d].code, lines);
    FManifestDue = true;
  }

  // The manifest, as the departments end, so that it is true however the
  // run ends: at most every half second (it is made whole each time), after
  // the workers have their next departments, and without waiting for the
  // disk (the last write does).
  void WriteManifestIfDue()
  {
    if (!FManifestDue || Waited(FManifestWritten) < 0.5) return;
    FManifestDue = false;
    FManifestWritten = TClock::now();
    try {
      FManifest.Write(FFolder.Root(), false);
      FManifestError.clear();
    } catch (const Exception& e) {
      if (FManifestError != e.Message()) FProgress->Line("talvenor-office: " + e.Message());
      FManifestError = e.Message();
    }
  }

  // The files of answer A, in the partial folder of S, named after the desk
  // and recorded as this run's.
  TFolderRecord Written(const TDesk& desk, const TSlot& s, const TOfficeAnswer& a)
  {
    TFolderRecord r;
    r.code = desk.code;
    r.name = desk.name;
    r.level = FOptions.level;
    for (const TOfficeFile& f : a.files) {
      TRecordFile e;
      e.file = DeskFileName(desk.code, desk.name, f.file);
      if (rename((s.partial + "/" + f.file).c_str(), (s.partial + "/" + e.file).c_str()) != 0)
        throw Exception("cannot name the file " + f.file + " after its desk (" + e.file + "): " + std::strerror(errno));
      e.budgetType = f.budgetType;
      e.table = f.table;
      e.format = f.format;
      e.rows = f.rows;
      e.total = f.total;
      e.hasFigures = true;
      e.sha256 = f.sha256;
      e.run = FManifest.Run();
      r.files.push_back(std::move(e));
    }
    return r;
  }

  // This run's name in the folders' records: when it started, and by whom.
  static std::string RunName()
  {
    char b[96];
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::snprintf(
        b, sizeof b, "%lld.%09lld-%d",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(now).count()),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % 1000000000),
        static_cast<int>(getpid()));
    return b;
  }

  const TOfficeOptions& FOptions;
  TOfficeFolder& FFolder;
  int FSignals;
  std::string FExe;
  TManifest FManifest;
  std::string FManifestError;  // the last write's failure, said once
  bool FManifestDue = false;
  TClock::time_point FManifestWritten;
  std::string FListNote;  // why the list of desks may be short
  std::vector<TDesk> FDesks;
  std::deque<int> FPending;
  std::vector<TRetry> FRetries;
  std::map<int, int> FDatabaseRetries;  // by desk: the times it was tried again
  std::vector<int> FFailed;
  std::unique_ptr<TWorkerProcess> FSpare;
  // Points to a local of Run and is valid only during it; Finish and Fail, which use it, are
  // reached from there alone.
  TProgress* FProgress = nullptr;
  int FDone = 0, FFiles = 0;
  long FPeakKb = 0;
};

}  // namespace

int ProcessorCount()
{
  cpu_set_t set;
  // Counts the processors this process is bound to: bound to 2 of 8, it gives 2. The fallback
  // counts those online, and a result of -1 becomes 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

int RunOffice(const TOfficeOptions& o)
{
  // Ctrl+C, SIGTERM and SIGHUP (the terminal gone) are read from a
  // descriptor, between the run's steps.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGHUP);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);
  const int signals = signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signals < 0) {
    std::perror("talvenor-office: signalfd");
    return kExitStopped;
  }
  TOfficeOptions options = o;
  if (options.jobs <= 0) options.jobs = ProcessorCount();
  try {
    ReadHostSettings(options.config);  // a bad file is one message, before any worker starts
    options.config = fs::absolute(options.config).string();
    TRuntimeDir runtimeDir;  // one for every worker, removed at the end
    TOfficeFolder folder(options.out);
    TOfficeRun run(options, folder, signals);
    std::vector<TDesk> desks;
    if (options.codes.empty()) desks = run.ListDesks();
    else
      for (const std::string& c : options.codes) desks.push_back({c, ""});
    return run.Run(std::move(desks));
  } catch (const TStopped&) {
    std::fputs("talvenor-office: stopped before any desk was made\n", stderr);
    return kExitStopped;
  } catch (const Exception& e) {
    std::fprintf(stderr, "talvenor-office: %s\n", e.Message().c_str());
    return kExitStopped;
  }
}
