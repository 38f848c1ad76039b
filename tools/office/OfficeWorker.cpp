#include "tools/office/OfficeWorker.h"

#include <QCryptographicHash>
#include <QFile>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "host/Batch.h"
#include "host/Host.h"
#include "host/HostProcess.h"
#include "host/PlugInLibrary.h"
#include "host/context/HostContext.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoRoutes.h"
#include "platform/ado/ConnectionString.h"
#include "platform/classes/ClassInfo.h"
#include "platform/forms/StdCtrls.h"
#include "platform/grid/SafeFile.h"
#include "platform/qt/QtPlatform.h"
#include "tools/office/WorkbookFigures.h"

namespace fs = std::filesystem;

namespace {

// The worker's one inotify instance. Closing an instance waits for the
// kernel's grace period (about 4 ms here), which one instance a department
// paid every time; a removed watch costs nothing.
class TFolderEvents {
public:
  static TFolderEvents& Worker()
  {
    static TFolderEvents events;
    return events;
  }
  ~TFolderEvents() { close(FFd); }
  TFolderEvents(const TFolderEvents&) = delete;
  TFolderEvents& operator=(const TFolderEvents&) = delete;

  int Watch(const std::string& folder)
  {
    const int wd = FFd < 0 ? -1 : inotify_add_watch(FFd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    if (wd < 0) throw Exception("cannot watch the folder " + folder);
    FNames[wd].clear();
    return wd;
  }
  void Unwatch(int wd)
  {
    inotify_rm_watch(FFd, wd);
    FNames.erase(wd);
  }
  // The names of the events on WD since its last Take, in their order; the
  // other watches' events wait for theirs, a removed watch's are dropped.
  std::vector<std::string> Take(int wd, const std::string& folder)
  {
    alignas(inotify_event) char buf[16384];
    for (;;) {
      const ssize_t n = read(FFd, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + i);
        i += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        if (ev->mask & IN_Q_OVERFLOW) throw Exception("lost track of the files written into " + folder);
        auto it = FNames.find(ev->wd);
        if (ev->len && it != FNames.end()) it->second.push_back(ev->name);
      }
    }
    return std::exchange(FNames[wd], {});
  }

private:
  TFolderEvents() : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  int FFd;
  std::map<int, std::vector<std::string>> FNames;
};

// The files a command writes into a folder, in the order they were
// completed: the names that appeared there while it ran and are there at its
// end (a safe writer's temporaries come and go).
class TWrittenFiles {
public:
  explicit TWrittenFiles(const std::string& folder) : FFolder(folder), FWd(TFolderEvents::Worker().Watch(folder))
  {
    try {
      for (const auto& e : fs::directory_iterator(folder)) FBefore.insert(e.path().filename().string());
    } catch (...) {
      TFolderEvents::Worker().Unwatch(FWd);
      throw;
    }
  }
  ~TWrittenFiles() { TFolderEvents::Worker().Unwatch(FWd); }
  TWrittenFiles(const TWrittenFiles&) = delete;
  TWrittenFiles& operator=(const TWrittenFiles&) = delete;

  std::vector<std::string> Take()
  {
    std::vector<std::string> names;
    for (const std::string& name : TFolderEvents::Worker().Take(FWd, FFolder)) {
      std::error_code ec;
      if (FBefore.insert(name).second && fs::is_regular_file(fs::path(FFolder) / name, ec)) names.push_back(name);
    }
    return names;
  }

private:
  std::string FFolder;
  int FWd;
  std::set<std::string> FBefore;
};

std::string Sha256(const std::string& path)
{
  QFile f(QString::fromStdString(path));
  QCryptographicHash h(QCryptographicHash::Sha256);
  if (!f.open(QIODevice::ReadOnly) || !h.addData(&f)) throw Exception("cannot read back " + path);
  return h.result().toHex().toStdString();
}

std::string WithExtension(const std::string& name, const char* ext)
{
  return fs::path(name).replace_extension(ext).string();
}

// The host, signed in, and the batch steps run on it as the desk's batch
// would run them; every "error" event ends the job with its text.
class TDesk {
public:
  explicit TDesk(THostSettings settings) : FHost(std::move(settings), FEvents) { FHost.Library().Load(); }

  // The first error ends the desk's work, so every error event so far is
  // this one's. The host counts errors for its whole life, so the events
  // decide (one that RunToList let pass is no longer among them).
  void Run(const std::vector<std::string>& args)
  {
    RunBatch(FHost, ParseBatchSteps(args), FEvents);
    std::string errors, line;
    std::istringstream in(FEvents.str());
    while (std::getline(in, line))
      if (line.rfind("error ", 0) == 0) errors += (errors.empty() ? "" : "; ") + line.substr(6);
    if (!errors.empty()) throw Exception(errors);
  }

  // Runs ARGS (showing the window, picking a budget type) where the window
  // may explain an empty list: a budget type without lines is an error line
  // of the desk's window, but no failure of the office; it is the disabled
  // export command's own reason, and the desk has then no tables for it.
  void RunToList(const std::vector<std::string>& args)
  {
    try {
      Run(args);
    } catch (const Exception& e) {
      TControl* excel = Part<TControl>("tbtnExcel", "TToolButton");
      if (Combo("cobMid")->Items()->Count() != 0 || excel->Enabled() || e.Message() != OneLine(excel->Hint())) throw;
      FEvents.str("");  // the next error is the next step's alone
    }
  }

  // The latest report window's list NAME.
  TComboBox* Combo(const char* name) { return Part<TComboBox>(name, "TComboBox"); }

private:
  template <class T>
  T* Part(const char* name, const char* cls)
  {
    auto wins = FHost.PlugInWindows();
    for (auto it = wins.rbegin(); it != wins.rend(); ++it) {
      TComponent* c = (*it)->FindComponent(name);
      if (c && IsClassNamed(c, cls)) return static_cast<T*>(c);
    }
    throw Exception(std::string("no report window has the component ") + name);
  }

public:
  std::string DeskName()
  {
    TDepartment* d = FHost.PubVariable().Department;
    TFieldItem* name = d ? d->GetField(3) : nullptr;
    return name ? name->Value().AsText() : std::string();
  }

private:
  std::ostringstream FEvents;
  THost FHost;
};

std::vector<std::string> Items(TComboBox* box)
{
  std::vector<std::string> v;
  for (int i = 0; i < box->Items()->Count(); ++i) v.push_back(box->Items()->Strings(i));
  return v;
}

void RunDepartment(const THostSettings& bureau, const TOfficeJob& job, TOfficeAnswer& answer)
{
  THostSettings s = DeskSettings(bureau, job.code, job.level);
  const std::string folder = job.folder, printFolder = job.folder + "/.print";
  if (job.formats.pdf) {
    fs::create_directories(printFolder);
    s.printerPdf = printFolder + "/printed.pdf";
  }
  TDesk desk(std::move(s));
  answer.name = desk.DeskName();  // signed in: its row of pubdept is read
  desk.RunToList({"show:TbfrmTalvenor"});
  for (const std::string& budgetType : job.budgetTypes) {
    if (desk.Combo("cobBType")->Text() != budgetType) desk.RunToList({"pick:" + budgetType});
    // The continuous commands go through the list of tables in its order;
    // its first entry is the summary.
    const std::vector<std::string> tables = Items(desk.Combo("cobMid"));
    if (tables.empty()) continue;  // no lines of this budget type: no tables
    auto written = [&](TWrittenFiles& files, const char* what) {
      std::vector<std::string> names = files.Take();
      if (names.size() != tables.size())
        throw Exception("the " + std::string(what) + " of " + budgetType + " wrote " + std::to_string(names.size()) +
                        " files for " + std::to_string(tables.size()) + " tables");
      return names;
    };
    TWrittenFiles xlsFiles(folder);
    desk.Run({"continuous:on", "export:" + folder + "/"});
    const std::vector<std::string> names = written(xlsFiles, "continuous export");
    std::vector<TOfficeFile> lines;
    for (size_t i = 0; i < tables.size(); ++i) {
      TOfficeFile f;
      f.budgetType = budgetType;
      f.table = i == 0 ? "汇总" : tables[i];
      f.file = names[i];
      const TTableFigures figures = ReadXlsFigures(folder + "/" + names[i]);
      f.rows = figures.rows;
      f.total = figures.total;
      lines.push_back(f);
    }
    auto add = [&](const char* ext) {
      for (TOfficeFile f : lines) {
        f.file = WithExtension(f.file, ext);
        f.sha256 = Sha256(folder + "/" + f.file);
        f.format = ext + 1;
        answer.files.push_back(f);
      }
    };
    if (job.formats.xls) add(".xls");
    if (job.formats.pdf) {
      TWrittenFiles pdfFiles(printFolder);
      desk.Run({"print"});
      const std::vector<std::string> jobs = written(pdfFiles, "continuous print");
      for (size_t i = 0; i < jobs.size(); ++i)
        fs::rename(printFolder + "/" + jobs[i], folder + "/" + WithExtension(names[i], ".pdf"));
      add(".pdf");
    }
    if (job.formats.xlsx) {
      std::vector<std::string> steps = {"continuous:off"};
      for (size_t i = 0; i < tables.size(); ++i) {
        steps.push_back("fund:" + tables[i]);
        steps.push_back("export:" + folder + "/" + WithExtension(names[i], ".xlsx"));
      }
      desk.Run(steps);
      add(".xlsx");
    }
    if (!job.formats.xls)
      for (const std::string& n : names) fs::remove(folder + "/" + n);
  }
  fs::remove_all(printFolder);
  // On disk before the office puts the folder in place (the commits only
  // started the write-back): one flush for the whole folder.
  grid::SyncFolderFiles(folder);
}

void ListDesks(const THostSettings& bureau, const TOfficeJob& job, TOfficeAnswer& answer)
{
  THostContextSettings cs;
  cs.budgetYear = bureau.budgetYear;
  // Planned as the desks' sessions are: the same string hands the worker's
  // one kept session on to its first department.
  cs.connections = DeskConnections(bureau);
  cs.settingsDir = bureau.directory;
  THostContext context(cs);
  IARQueryPtr q;
  // Every engine's SQL: the codes are told apart here, not in the statement.
  OpenQuery(context.DbManager()->GetConnection("Def"), "select eid, ename from pubdept order by eid", q);
  for (TARQuery* r = q->GetQuery(); !r->Eof(); r->Next()) {
    const std::string code = r->Fields(0)->AsString();
    if (IsDeskOf(job.level, code)) answer.desks.emplace_back(code, r->Fields(1)->AsString());
  }
}

// A plug-in that does not load pins nothing: each department fails with the
// loader's reason instead.
void PinPlugInLibraries(const THostSettings& bureau, std::optional<TPinnedDependencies>& pinned)
{
  try {
    pinned.emplace(DefaultLibraryPath(bureau));
  } catch (const Exception&) {
  }
}

}  // namespace

std::string WithDeskPlanning(const std::string& connection)
{
  TConnectionString cs = TConnectionString::Parse(connection);
  if (RouteOf(cs.Value("Provider")).Engine != TAdoEngine::PostgreSQL) return connection;
  const std::string options = cs.Value("options");
  cs.Remove("options");
  cs.Set("options", options.empty() ? kDeskPlanning : options + " " + kDeskPlanning);
  return cs.ToString();
}

std::vector<std::pair<std::string, std::string>> DeskConnections(const THostSettings& bureau)
{
  auto connections = bureau.connections;
  for (auto& [name, connection] : connections) connection = WithDeskPlanning(connection);
  return connections;
}

THostSettings DeskSettings(const THostSettings& bureau, const std::string& code, TOfficeLevel level)
{
  THostSettings s = bureau;
  s.departmentCode = code;
  s.levelFlag = level == TOfficeLevel::Unit ? "0" : "1";
  s.connections = DeskConnections(bureau);
  return s;
}

TOfficeAnswer RunJob(const THostSettings& bureau, const TOfficeJob& job)
{
  const auto start = std::chrono::steady_clock::now();
  TOfficeAnswer answer;
  try {
    if (job.kind == TOfficeJob::TKind::List) ListDesks(bureau, job, answer);
    else RunDepartment(bureau, job, answer);
    answer.ok = true;
  } catch (const Exception& e) {
    answer.error = OneLine(e.Message());
  } catch (const std::exception& e) {
    answer.error = OneLine(e.what());
  }
  answer.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return answer;
}

int RunWorker(const std::string& config)
{
  // A worker outlives no office run, however that run ends.
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) return 1;
  FILE* answers = fdopen(kWorkerAnswerFd, "w");
  if (!answers) return 1;
  THostSettings bureau;
  try {
    bureau = ReadHostSettings(config);
  } catch (const Exception& e) {
    std::fprintf(stderr, "talvenor-office: %s\n", e.Message().c_str());
    return 1;
  }
  ChoosePlatform(true);
  // Each department's folder is flushed whole (RunDepartment), not file by file.
  setenv(grid::kFolderSyncVariable, "1", 1);
  THostUnits units;
  QtSetUnseen(true);  // nobody looks at a worker's windows: nothing is painted
  // One database session for all of this worker's desks, reset between them.
  struct TKeptSessions {
    TKeptSessions() { TADOConnection::KeepSessions(true); }
    ~TKeptSessions() { TADOConnection::KeepSessions(false); }
  } keptSessions;
  // From its second department on, a worker keeps the plug-in's own
  // libraries loaded; the plug-in itself is loaded afresh for each. A worker
  // for one department (--process-per-desk) never pays the extra load.
  std::optional<TPinnedDependencies> pinned;
  int departments = 0;
  std::string line;
  while (std::getline(std::cin, line)) {
    TOfficeAnswer answer;
    try {
      const TOfficeJob job = ParseJobLine(line);
      if (job.kind == TOfficeJob::TKind::Department && ++departments == 2) PinPlugInLibraries(bureau, pinned);
      answer = RunJob(bureau, job);
    } catch (const Exception& e) {
      answer.error = e.Message();
    }
    const std::string text = AnswerLine(answer);
    if (std::fwrite(text.data(), 1, text.size(), answers) != text.size() || std::fflush(answers) != 0) break;
  }
  return std::fclose(answers) == 0 && std::cin.eof() ? 0 : 1;
}
