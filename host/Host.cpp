/*
 * Sets up what the plug-in is given, calls into its library and takes it all down again. The
 * constructor builds the context, hooks the application's events and creates the frame; Show then
 * passes a parameter record whose pointers lead into this object. Open plug-in windows are found
 * among the application's components, not kept in a list here. A release notice unloads the
 * library through a posted call, and the destructor closes the windows before it unloads.
 */
#include "host/Host.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <unistd.h>

#include "platform/classes/ClassInfo.h"
#include "host/ClerkMessage.h"
#include "host/context/HostContext.h"
#include "host/frame/HostFrame.h"
#include "host/InstallPaths.h"
#include "platform/rtl/CodePage.h"
#include "report/untReportVocabulary.h"

namespace {

// Watches components of another module for their destruction.
class TWatcher final : public TComponent {
  T_CLASS(TWatcher, TComponent)
public:
  using TComponent::TComponent;
  // A component leaves the set when its removal is announced, so the pointers still in it may be
  // followed.
  std::set<TComponent*> Alive;
  void Watch(TComponent* c)
  {
    Alive.insert(c);
    // Asks a component this watcher does not own to announce its destruction; without it Alive
    // would keep dangling pointers.
    c->FreeNotification(this);
  }
  void Notification(TComponent* component, TOperation operation) override
  {
    if (operation == opRemove) Alive.erase(component);
    TComponent::Notification(component, operation);
  }
};

constinit const TClassInfo TWatcher::ClassInfo_ = ComponentClass<TWatcher>("THostWatcher");

}  // namespace

std::string OneLine(const std::string& text)
{
  std::string out;
  // A break is only remembered, and becomes a space once more text follows, so breaks at either
  // end leave nothing: "a \r\n  b\n" gives "a b".
  bool breakPending = false;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n' || c == '\r') {
      while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
      breakPending = true;
      continue;
    }
    if (breakPending && (c == ' ' || c == '\t')) continue;
    if (breakPending && !out.empty()) out += ' ';
    breakPending = false;
    // Bytes from 0x80 up are kept, so UTF-8 characters stay whole; a tab within a line becomes a
    // space.
    out += c < 0x20 || c == 0x7F ? ' ' : ch;
  }
  return out;
}

std::string DefaultLibraryPath(const THostSettings& s)
{
  if (s.library.empty()) return DefaultPlugInPath();
  std::filesystem::path p(s.library);
  // A relative path counts from the settings' directory, not from the working directory.
  if (p.is_relative()) p = std::filesystem::path(s.directory) / p;
  return p.string();
}

// The library path is read from FSettings, as SETTINGS has been moved from by then. That works
// because FSettings is declared before FLibrary.
THost::THost(THostSettings settings, std::ostream& events, bool interactive)
    : FSettings(std::move(settings)),
      FEvents(events),
      FInteractive(interactive),
      FLibrary(DefaultLibraryPath(FSettings)),
      FManager([this](int32_t id) { OnRelease(id); })
{
  THostContextSettings cs;
  cs.budgetYear = FSettings.budgetYear;
  cs.departmentCode = FSettings.departmentCode;
  cs.levelFlag = FSettings.levelFlag;
  cs.sysParams = FSettings.sysParams;
  AddInstalledTemplates(cs.sysParams);
  // Named, so that no numbered parameter of a site can collide with it.
  if (FSettings.fundNaturesVisible) cs.sysParams.emplace_back(kFundNaturesParam, kFundNaturesVisible);
  cs.connections = FSettings.connections;
  cs.settingsDir = FSettings.directory;
  FContext = std::make_unique<THostContext>(cs);
  // A connection whose session ended and was opened again is an event.
  TObjectStringList* list = FContext->DbManager()->Connections;
  for (int i = 0; i < list->Count(); ++i) {
    auto* conn = static_cast<TAdoConn*>(list->Objects(i));
    if (!conn) continue;
    // NAME is copied into the callback, but the host is held by pointer, so the callback must not
    // be called after the host is gone.
    conn->OnReconnect = [this, name = list->Strings(i)](TADOConnection*, const std::string& what) {
      if (!FQuiet) FEvents << "reconnect " << name << ": " << OneLine(what) << std::endl;
    };
  }
  // The plug-in prints through the application it adopts from the host.
  ApplyPrinterSetting(FSettings, Application->Printer());
  Application->Printer().OnJobPrinted = [this](const std::string& file, const std::string& queue, int job) {
    OnPrinted(file, queue, job);
  };
  Application->OnFileExported = [this](const std::string& file) {
    // The frame is looked up at each call: it is created further down, and until then the cast
    // gives null and the notice is skipped.
    if (auto* frame = dynamic_cast<THostFrame*>(FFrame)) frame->ShowExported(file);
  };
  FInfo.PlugInID = 1001;
  FParam.PubVariable = FContext->PubVariable();
  FParam.PlugInInfo = &FInfo;
  FParam.PlugInManager = &FManager;
  FParam.HostApplication = Application;
  FParam.HostScreen = Screen;
  Application->SetTitle(FSettings.title);
  if (!FInteractive)
    Application->OnException = [this](TObject* sender, const Exception& e) { ReportException(sender, e); };
  else
    Application->OnException = [](TObject*, const Exception& e) {
      Application->ShowException(Exception(ClerkMessage(e.Message())));
    };
  THostFrameInfo info;
  info.title = FSettings.title;
  info.budgetYear = FSettings.budgetYear;
  info.userName = FSettings.userName;
  info.department = FSettings.departmentCode;
  if (TDepartment* d = FContext->Department())
    if (TFieldItem* name = d->GetField(dfName)) info.department += " " + name->Value().AsText();
  FFrame = CreateHostFrame(info, [this] {
    try {
      Show("TbfrmTalvenor");
    } catch (...) {
      Application->HandleException(FFrame);
    }
  });
  FFrame->Show();
  // A department that cannot be read leaves the report window empty: say why.
  if (!FContext->DepartmentError().empty() && !FSettings.departmentCode.empty())
    ReportError(FContext->DepartmentError());
}

THost::~THost()
{
  // Comes first, so that release notices caused by closing the windows are not written as events.
  FQuiet = true;
  CloseAll();
  // These callbacks point at this object, while Application stays behind. They are cleared only
  // after CloseAll, so errors during closing still reach the handler.
  Application->Printer().OnJobPrinted = nullptr;
  Application->OnFileExported = nullptr;
  Application->OnException = nullptr;
  // Whatever the plug-in left with the application goes before the library does.
  Application->DestroyComponents();
  // Runs what is still posted, above all the call from OnRelease, which uses this object and its
  // library and must not be left in the queue.
  Application->ProcessMessages();
  FLibrary.Unload();
  // Goes after the library, because the plug-in was given a pointer to the context's variables.
  FContext.reset();
}

void THost::ReportException(TObject*, const Exception& e)
{
  // Counted and kept even when quiet; only the event line is held back.
  ++FErrors;
  FErrorMessages.push_back(e.Message());
  if (!FQuiet) FEvents << "error " << OneLine(e.Message()) << std::endl;
}

void THost::ReportError(const std::string& message)
{
  Exception e(message);
  if (!FInteractive) {
    ReportException(FFrame, e);
    return;
  }
  // Counted at once, though the box appears later.
  ++FErrors;
  FErrorMessages.push_back(message);
  // Once the frame's event loop runs, over the frame.
  Application->Post([e] { Application->ShowException(Exception(ClerkMessage(e.Message()))); });
}

void THost::OnRelease(int32_t plugInId)
{
  if (!FQuiet) FEvents << "release-notice " << plugInId << std::endl;
  // The last window's destruction is still on the stack: unload afterwards,
  // and only if no window came back in the meantime.
  Application->Post([this] {
    if (PlugInWindows().empty()) FLibrary.Unload();
  });
}

void THost::OnPrinted(const std::string& file, const std::string& queue, int job)
{
  if (!FQuiet) {
    // A file outranks the queue, and a job number is shown only when positive: "printed out.pdf",
    // "printed office 12" or "printed office".
    if (!file.empty()) FEvents << "printed " << OneLine(file) << std::endl;
    else if (job > 0) FEvents << "printed " << OneLine(queue) << " " << job << std::endl;
    else FEvents << "printed " << OneLine(queue) << std::endl;
  }
  if (auto* frame = dynamic_cast<THostFrame*>(FFrame)) frame->ShowPrinted(file, queue, job);
}

int32_t THost::Show(const std::string& className)
{
  FLibrary.Load();
  // A name that code page 936 cannot hold is passed on as it is. ANSI must live through the call,
  // which gets a pointer into it.
  std::string ansi = Utf8ToCp936(className).value_or(className);
  return FLibrary.ShowPlugInWindow()(ansi.c_str(), &FParam);
}

std::vector<TCustomForm*> THost::PlugInWindows() const
{
  std::vector<TCustomForm*> v;
  for (int i = 0; i < Application->ComponentCount(); ++i) {
    TComponent* c = Application->Components(i);
    // The frame is a component of the application too, so it is skipped by identity. Hidden
    // windows and those being destroyed do not count as open, and so do not keep OnRelease from
    // unloading the library.
    if (c == FFrame || !IsClassNamed(c, "TCustomForm") || c->IsDestroying()) continue;
    auto* f = static_cast<TCustomForm*>(c);
    if (f->Visible()) v.push_back(f);
  }
  return v;
}

void THost::CloseAll()
{
  // Closing may free a window at once, free it later or only hide it, so the windows are watched
  // rather than their pointers kept.
  auto* watcher = Create<TWatcher>(nullptr);
  for (TCustomForm* f : PlugInWindows()) watcher->Watch(f);
  for (TCustomForm* f : PlugInWindows()) {
    try {
      // An error in one window is reported and the remaining ones are still closed.
      f->Close();
    } catch (...) {
      Application->HandleException(f);
    }
  }
  auto pending = [&] {
    for (TComponent* c : watcher->Alive)
      if (static_cast<TCustomForm*>(c)->Visible()) return true;
    return false;
  };
  // Ends when no watched window is visible any more, or when HandleMessage returns false.
  while (pending())
    if (!Application->HandleMessage()) break;
  Application->ProcessMessages();  // deferred unloads and the like
  TObject::Free(watcher);
}
