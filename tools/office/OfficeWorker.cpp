#include "tools/office/OfficeWorker.h"

#include <QCryptographicHash>
#include <QFile>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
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
#include "plugin/untIReportWindow.h"
#include "platform/grid/SafeFile.h"
#include "platform/qt/QtPlatform.h"
#include "platform/rtl/ExitStatus.h"
#include "report/untReportVocabulary.h"
#include "tools/office/DatabaseProbe.h"

namespace fs = std::filesystem;

namespace {

std::string Sha256(const std::string& path)
{
  QFile f(QString::fromStdString(path));
  QCryptographicHash h(QCryptographicHash::Sha256);
  if (!f.open(QIODevice::ReadOnly) || !h.addData(&f)) throw Exception("cannot read back " + path);
  return h.result().toHex().toStdString();
}

std::string WithExtension(const std::string& name, const std::string& ext)
{
  return fs::path(name).replace_extension(ext).string();
}

// The formats in the order a desk's files are made and listed: the window's
// continuous export (.xls), the prints (.pdf), then each entry's export in
// every other workbook format.
std::vector<TReportFormat> MadeInOrder(const TOfficeFormats& formats)
{
  std::vector<TReportFormat> order;
  for (const TReportFormat f : {TReportFormat::Xls, TReportFormat::Pdf})
    if (formats.Has(f)) order.push_back(f);
  for (const TReportFormat f : formats.list)
    if (f != TReportFormat::Xls && grid::FormatInfo(f).writer) order.push_back(f);
  return order;
}

bool NoTables(const TReportOutcome& o)
{
  return o.fault == TReportFault::NoLines || o.fault == TReportFault::NoFundNatures;
}

// The host signed in as a desk, and its report window driven through the
// window's contract.
class TDesk {
public:
  explicit TDesk(THostSettings settings) : FHost(std::move(settings), FEvents)
  {
    FHost.Library().Load();
    Check(0);
  }

  // The desk's window, shown. A budget type without lines is no failure:
  // Status says so, and the desk has no tables of it.
  IReportWindow& Show()
  {
    const int before = FHost.ErrorCount();
    FHost.Show(kReportWindowClass);
    IReportWindow* window = nullptr;
    try {
      window = &LatestReportWindow(FHost.PlugInWindows(), kReportEntries);
    } catch (const Exception&) {
      Check(before);  // the host's reason first
      throw;
    }
    const TReportOutcome status = window->Status();
    // The window's own explanation of an empty list is an error event.
    Expect(status, before + (NoTables(status) ? 1 : 0));
    return *window;
  }

  // O's fault, unless it means no tables; and any error the host reported
  // beyond ALLOWEDERRORS.
  void Expect(const TReportOutcome& o, int allowedErrors)
  {
    if (!o.ok() && !NoTables(o)) throw Exception(o.message);
    Check(allowedErrors);
  }

  int Errors() const { return FHost.ErrorCount(); }

  std::string DeskName()
  {
    TDepartment* d = FHost.PubVariable().Department;
    TFieldItem* name = d ? d->GetField(dfName) : nullptr;
    return name ? name->Value().AsText() : std::string();
  }

private:
  void Check(int allowed)
  {
    const std::vector<std::string>& errors = FHost.ErrorMessages();
    if (static_cast<int>(errors.size()) <= allowed) return;
    std::string text;
    for (const std::string& e : errors) text += (text.empty() ? "" : "; ") + OneLine(e);
    throw Exception(text);
  }

  std::ostringstream FEvents;
  THost FHost;
};

void RunDepartment(const THostSettings& bureau, const TOfficeJob& job, TOfficeAnswer& answer)
{
  THostSettings s = DeskSettings(bureau, job.code, job.level);
  const std::string folder = job.folder, printFolder = job.folder + "/.print";
  if (job.formats.Has(TReportFormat::Pdf)) {
    fs::create_directories(printFolder);
    s.printerPdf = printFolder + "/printed.pdf";
  }
  TDesk desk(std::move(s));
  answer.name = desk.DeskName();  // signed in: its row of pubdept is read
  IReportWindow& window = desk.Show();
  window.SetFlush(TReportFlush::WithFolder);  // the folder is flushed whole below
  const std::vector<std::string> budgetTypes = window.BudgetTypes();
  for (const std::string& budgetType : job.budgetTypes) {
    const int type =
        static_cast<int>(std::find(budgetTypes.begin(), budgetTypes.end(), budgetType) - budgetTypes.begin());
    if (type == static_cast<int>(budgetTypes.size()))
      throw Exception("the report window has no budget type " + budgetType);
    if (window.BudgetType() != type) {
      const int before = desk.Errors();
      desk.Expect(window.SelectBudgetType(type), before);
    }
    if (NoTables(window.Status())) continue;  // no lines of this budget type: no tables
    std::vector<TReportEntry> entries;
    if (const TReportOutcome o = window.Entries(entries); !o.ok()) throw Exception(o.message);
    if (entries.empty()) continue;
    // Each entry's files, by its position in the list; the events say whose
    // table each file holds, and it must be that entry's.
    std::vector<std::vector<TReportFile>> made(entries.size());
    auto take = [&](const TReportOutcome& o, size_t first, const char* what) {
      if (!o.ok()) throw Exception(o.message);
      if (o.files.size() != (first == entries.size() ? entries.size() : 1))
        throw Exception("the " + std::string(what) + " of " + budgetType + " wrote " + std::to_string(o.files.size()) +
                        " files");
      for (size_t k = 0; k < o.files.size(); ++k) {
        const size_t i = first == entries.size() ? k : first;
        if (o.files[k].entryCode != entries[i].code)
          throw Exception("the " + std::string(what) + " of " + budgetType + " wrote the table of fund nature '" +
                          o.files[k].entryCode + "' for '" + entries[i].code + "'");
        made[i].push_back(o.files[k]);
      }
    };
    const int before = desk.Errors();
    const std::vector<TReportFormat> order = MadeInOrder(job.formats);
    for (const TReportFormat format : order) {
      const std::string extension = std::string(".") + grid::FormatInfo(format).extension;
      if (format == TReportFormat::Xls) {
        take(window.ExportAll(folder), entries.size(), "continuous export");
      } else if (format == TReportFormat::Pdf) {
        for (size_t i = 0; i < entries.size(); ++i) {
          take(window.PrintEntry(static_cast<int>(i)), i, "print");
          TReportFile& printed = made[i].back();
          const std::string target = folder + "/" + WithExtension(entries[i].fileName, extension);
          if (printed.path.empty()) throw Exception("the print of " + budgetType + " went to no file");
          fs::rename(printed.path, target);
          printed.path = target;
        }
      } else {
        for (size_t i = 0; i < entries.size(); ++i)
          take(window.ExportEntry(static_cast<int>(i), folder + "/" + WithExtension(entries[i].fileName, extension)), i,
               "export");
      }
    }
    desk.Expect(TReportOutcome(), before);
    // The lines by format, each in the list's order.
    for (const TReportFormat format : order)
      for (size_t i = 0; i < entries.size(); ++i) {
        // One table's figures on each of its files: its workbook's, which
        // hold the amounts unrounded.
        const TReportFile* figures = &made[i].front();
        for (const TReportFile& e : made[i])
          if (e.format != TReportFormat::Pdf) figures = &e;
        for (const TReportFile& e : made[i]) {
          if (e.format != format) continue;
          TOfficeFile f;
          f.budgetType = budgetType;
          f.table = entries[i].code.empty() ? std::string(kSummaryName) : entries[i].name;
          f.entryCode = e.entryCode;
          f.format = grid::FormatInfo(e.format).extension;
          f.file = fs::path(e.path).filename().string();
          f.rows = figures->rows;
          f.total = figures->total;
          f.sha256 = Sha256(e.path);
          answer.files.push_back(f);
        }
      }
  }
  fs::remove_all(printFolder);
  // On disk before the office puts the folder in place (the commits only
  // started the write-back): one flush for the whole folder.
  grid::SyncFolderFiles(folder);
}

// When the bureau's settings sign in with a desk's login (db/desks-postgresql.sql),
// pubdept shows that login its own department only: says so.
std::string DeskLoginNote(const THostSettings& bureau, THostContext& context)
{
  std::string def;
  for (const auto& [name, connection] : bureau.connections)
    if (name == "Def") def = connection;
  try {
    if (RouteOf(TConnectionString::Parse(def).Value("Provider")).Engine != TAdoEngine::PostgreSQL) return {};
    IARQueryPtr q;
    TAdoConn* conn = context.DbManager()->GetConnection("Def");
    OpenQuery(conn, "select case when to_regprocedure('desk_prefix()') is null then 0 else 1 end", q);
    if (q->GetQuery()->Fields(0)->AsInteger() == 0) return {};
    OpenQuery(conn, "select desk_prefix()", q);
    if (q->GetQuery()->Fields(0)->IsNull()) return {};
    return "the settings sign in with a desk's login, which sees only the units under " +
           q->GetQuery()->Fields(0)->AsString() + " (db/desks-postgresql.sql): the desks listed are those it sees";
  } catch (const std::exception&) {
    return {};  // no desks' script on this server
  }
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
  answer.listNote = DeskLoginNote(bureau, context);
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
  s.levelFlag = level == TOfficeLevel::Unit ? kUnitLevelFlag : kDeptLevelFlag;
  s.connections = DeskConnections(bureau);
  return s;
}

TOfficeAnswer RunJob(const THostSettings& bureau, const TOfficeJob& job, TDatabaseProbe* probe)
{
  const auto start = std::chrono::steady_clock::now();
  TOfficeAnswer answer;
  const bool department = job.kind == TOfficeJob::TKind::Department;
  if (department && probe) probe->Start();
  try {
    if (!department) ListDesks(bureau, job, answer);
    else RunDepartment(bureau, job, answer);
    answer.ok = true;
  } catch (const Exception& e) {
    answer.error = OneLine(e.Message());
  } catch (const std::exception& e) {
    answer.error = OneLine(e.what());
  }
  // Asked once the desk's host is gone, through the session it leaves.
  if (!answer.ok) answer.failure = department && probe ? probe->AfterFailure() : TOfficeFailure::Desk;
  answer.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return answer;
}

int RunWorker(const std::string& config)
{
  // A worker outlives no office run, however that run ends.
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) return kExitStopped;
  FILE* answers = fdopen(kWorkerAnswerFd, "w");
  if (!answers) return kExitStopped;
  THostSettings bureau;
  try {
    bureau = ReadHostSettings(config);
  } catch (const Exception& e) {
    std::fprintf(stderr, "talvenor-office: %s\n", e.Message().c_str());
    return kExitStopped;
  }
  ChoosePlatform(true);
  // Each department's folder is flushed whole (RunDepartment), not file by
  // file: this copy of the safe file's policy; the plug-in's is told through
  // the report window.
  const grid::TFlushPolicyScope flush(grid::TFlushPolicy::WithFolder);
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
  TDatabaseProbe probe(bureau);
  int departments = 0;
  std::string line;
  while (std::getline(std::cin, line)) {
    TOfficeAnswer answer;
    try {
      const TOfficeJob job = ParseJobLine(line);
      if (job.kind == TOfficeJob::TKind::Department && ++departments == 2) PinPlugInLibraries(bureau, pinned);
      answer = RunJob(bureau, job, &probe);
    } catch (const Exception& e) {
      answer.error = e.Message();
      answer.failure = TOfficeFailure::Desk;
    }
    const std::string text = AnswerLine(answer);
    if (std::fwrite(text.data(), 1, text.size(), answers) != text.size() || std::fflush(answers) != 0) break;
  }
  return std::fclose(answers) == 0 && std::cin.eof() ? 0 : 1;
}
