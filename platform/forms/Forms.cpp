/*
 * Runs the life of forms: loading, showing, modal loops, closing and deferred freeing, with the
 * application and screen objects they lean on. Application passes events, posted calls and dialogs
 * to a replaceable services object; the model's own one works from a locked queue without a window
 * system. MDI children are listed in their frame and point back to it, and both sides must be
 * unlinked together. A shared alive flag lets a modal loop or a posted call notice that its form
 * has been destroyed. FormsInitialization must run before forms are shown, and FormsFinalization
 * ends the use of both globals.
 */
#include "platform/forms/Forms.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/classes/ClassInfo.h"
#include "platform/classes/FormLoader.h"
#include "platform/classes/Thread.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/ImgList.h"
#include "platform/forms/StdCtrls.h"

// Both are null before FormsInitialization and after FormsFinalization, which is why several
// methods below test Application first.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {

constexpr int kBorder = 4, kCaption = 23;

constexpr TPropInfo kFormProps[] = {
    T_PROP("FormStyle", &TCustomForm::SetFormStyle),
    T_PROP("Position", &TCustomForm::SetPosition),
    T_PROP("WindowState", &TCustomForm::SetWindowState),
    T_PROP("BorderStyle", &TCustomForm::SetBorderStyle),
    T_PROP("Menu", &TCustomForm::SetMenu),
    T_PROP("OldCreateOrder", &TCustomForm::SetOldCreateOrder),
    T_PROP("PixelsPerInch", &TCustomForm::SetPixelsPerInch),
    T_PROP("TextHeight", &TCustomForm::SetTextHeight),
    T_PROP("KeyPreview", &TCustomForm::SetKeyPreview),
    T_EVENT("OnCreate", &TCustomForm::OnCreate),
    T_EVENT("OnDestroy", &TCustomForm::OnDestroy),
    T_EVENT("OnShow", &TCustomForm::OnShow),
    T_EVENT("OnHide", &TCustomForm::OnHide),
    T_EVENT("OnActivate", &TCustomForm::OnActivate),
    T_EVENT("OnDeactivate", &TCustomForm::OnDeactivate),
    T_EVENT("OnResize", &TCustomForm::OnResize),
    T_EVENT("OnClose", &TCustomForm::OnClose),
    T_EVENT("OnCloseQuery", &TCustomForm::OnCloseQuery),
};

// Without a window system: posted calls wait in a queue that the event loop
// functions serve; dialogs answer as a user who is not there would.
class TModelServices final : public TApplicationServices {
public:
  void ProcessMessages() override
  {
    // The queue is swapped out under the lock and run outside it, because a call may itself Post
    // and the mutex is not recursive. Calls run in posting order; those posted meanwhile wait for
    // the next round.
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(FMutex);
      batch.swap(FQueue);
    }
    for (auto& call : batch) call();
  }
  bool HandleMessage() override
  {
    {
      // The inner scope releases the lock before ProcessMessages takes the same mutex. An empty
      // queue gives false instead of waiting.
      std::lock_guard lock(FMutex);
      if (FQueue.empty()) return false;
    }
    ProcessMessages();
    return true;
  }
  // Worker threads post here too.
  void Post(std::function<void()> call) override
  {
    std::lock_guard lock(FMutex);
    FQueue.push_back(std::move(call));
  }
  int MessageBox(const std::string& text, const std::string& caption, int flags) override
  {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    // The low four bits hold the button set, the higher ones the icon: MB_YESNO | MB_ICONQUESTION
    // is 0x24, masked to 0x4, so the answer is IDYES. Every other button set answers IDOK.
    return (flags & 0xF) == MB_YESNO ? IDYES : IDOK;
  }
  void ShowException(const std::string& message) override { std::fprintf(stderr, "error %s\n", message.c_str()); }
  bool ExecuteSaveDialog(TSaveDialog*) override { return false; }
  bool SelectDirectory(const std::string&, std::string&) override { return false; }

private:
  std::mutex FMutex;
  std::deque<std::function<void()>> FQueue;
};

// A worker queued a synchronized call: serve it from the event loop.
void WakeMainThread()
{
  // The work is posted, not done here, so that CheckSynchronize runs in the thread that serves the
  // event loop and not in the calling worker.
  if (TApplication* app = Application) app->Post([] { CheckSynchronize(); });
}

}  // namespace

constinit const TClassInfo TScrollingWinControl::ClassInfo_ = PlainClass<TScrollingWinControl>("TScrollingWinControl");
constinit const TClassInfo TCustomForm::ClassInfo_ = PlainClass<TCustomForm>("TCustomForm", kFormProps);
constinit const TClassInfo TForm::ClassInfo_ = ComponentClass<TForm>("TForm");
constinit const TClassInfo TApplication::ClassInfo_ = ComponentClass<TApplication>("TApplication");
constinit const TClassInfo TScreen::ClassInfo_ = ComponentClass<TScreen>("TScreen");

// ---- TCustomForm -----------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner) : TScrollingWinControl(owner)
{
  // Names the base setter to go around this class's override, whose hide branch would also deal
  // with MDI rules and OnHide.
  TControl::SetVisible(false);
  SetBounds(0, 0, 320, 240);
  FIcon.OnChange = [this] { Changed(TChange::Icon); };
}

// Clearing the flag tells ShowModal and Release, which hold copies of the shared pointer, not to
// touch the form again. After BeforeDestruction the two unlinking steps find nothing left to do.
TCustomForm::~TCustomForm()
{
  *FAlive = false;
  if (FFrame) FFrame->RemoveMDIChild(this);
  for (TCustomForm* c : FMDIChildren) c->FFrame = nullptr;
}

void TCustomForm::AfterConstruction()
{
  FFormState.Include(fsCreating);
  InitInheritedComponent(this);
  if (FOldCreateOrder) DoCreate();
  FFormState.Exclude(fsCreating);
  // A visible setting met while loading was only noted as fsVisible. fsCreating has to be cleared
  // before this call, or SetVisible would merely note it again.
  if (FFormState.Contains(fsVisible)) {
    FFormState.Exclude(fsVisible);
    SetVisible(true);
  }
  if (!FOldCreateOrder) DoCreate();
}

// Leaves the MDI lists before OnDestroy runs, so the handler already sees the form detached.
// FDestroyDone keeps the event from being raised a second time.
void TCustomForm::BeforeDestruction()
{
  if (FFrame) FFrame->RemoveMDIChild(this);
  for (TCustomForm* c : FMDIChildren) c->FFrame = nullptr;
  FMDIChildren.clear();
  if (!FDestroyDone) DoDestroy();
  TScrollingWinControl::BeforeDestruction();
}

void TCustomForm::Loaded()
{
  TScrollingWinControl::Loaded();
  // An MDI child's window exists as soon as the child is read.
  if (FFormStyle == fsMDIChild) FFormState.Include(fsCreatedMDIChild);
}

void TCustomForm::Notification(TComponent* component, TOperation operation)
{
  // The form does not own its menu. This clears the pointer when the menu is destroyed first;
  // SetMenu asks for the notice through FreeNotification.
  if (operation == opRemove && component == FMenu) {
    FMenu = nullptr;
    Changed(TChange::Menu);
  }
  TScrollingWinControl::Notification(component, operation);
}

void TCustomForm::SetFormStyle(TFormStyle v)
{
  FFormStyle = v;
  Changed(TChange::Style);
}

void TCustomForm::SetWindowState(TWindowState v)
{
  FWindowState = v;
  Changed(TChange::WindowState);
}

void TCustomForm::SetMenu(TMainMenu* menu)
{
  if (menu == FMenu) return;
  if (FMenu) FMenu->RemoveFreeNotification(this);
  FMenu = menu;
  if (menu) menu->FreeNotification(this);
  Changed(TChange::Menu);
  // For an MDI child the frame shows a menu merged from this one, so the merge has to be redone
  // with the new menu.
  if (FFrame) FFrame->UpdateMenuMerge();
}

// Asks the realised window first and falls back to an estimate when there is no handle or it
// reports no size. For the initial 320 by 240 form the estimate is 312 by 209, and it never goes
// below zero.
int TCustomForm::ClientWidth() const
{
  int w = 0, h = 0;
  if (Handle() && Handle()->ClientSize(w, h)) return w;
  return std::max(0, Width() - 2 * kBorder);
}

int TCustomForm::ClientHeight() const
{
  int w = 0, h = 0;
  if (Handle() && Handle()->ClientSize(w, h)) return h;
  return std::max(0, Height() - 2 * kBorder - kCaption);
}

// The main form is the one possible frame, and only while its style is fsMDIForm; in other cases
// the result is null.
TCustomForm* TCustomForm::MDIFrame() const
{
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if (!main || main->FFormStyle != fsMDIForm) return nullptr;
  return main;
}

void TCustomForm::ApplyPosition()
{
  // Applied once per form, so hiding and showing it again keeps the place it has moved to since.
  if (FPositioned) return;
  FPositioned = true;
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter:
      // A 320 by 240 form on a 1024 by 768 screen lands at 352, 264.
      SetBounds((Screen->Width() - Width()) / 2, (Screen->Height() - Height()) / 2, Width(), Height());
      break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      TCustomForm* m = Application ? Application->MainForm() : nullptr;
      if (m && m != this)
        SetBounds(m->Left() + (m->Width() - Width()) / 2, m->Top() + (m->Height() - Height()) / 2, Width(), Height());
      break;
    }
    default: break;  // designed or left to the window system
  }
}

void TCustomForm::SetVisible(bool v)
{
  // While the form is being created or loaded the wish is only recorded; AfterConstruction acts on
  // it once the properties and children have been read.
  if (FFormState.Contains(fsCreating) || IsLoading()) {
    if (v) FFormState.Include(fsVisible);
    else FFormState.Exclude(fsVisible);
    return;
  }
  if (v == Visible()) return;
  if (v) {
    // The frame is looked up before anything changes, so a missing frame throws with the form
    // still hidden, unpositioned and without OnShow.
    TCustomForm* frame = nullptr;
    if (FFormStyle == fsMDIChild) {
      frame = MDIFrame();
      if (!frame) throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
    }
    ApplyPosition();
    FFormState.Include(fsShowing);
    try {
      // OnShow runs before the form becomes visible. An exception from it is reported through
      // Application and does not stop the form from being shown.
      DoShow();
    } catch (...) {
      if (Application) Application->HandleException(this);
    }
    FFormState.Exclude(fsShowing);
    TControl::SetVisible(true);
    HandleNeeded();
    if (frame) frame->ActivateMDIChild(this);
    Activate();
  } else {
    // An MDI child can be hidden only during its destruction. An OnClose handler that picks caHide
    // for such a child therefore ends in this exception.
    if (FFormStyle == fsMDIChild && !IsDestroying()) throw EInvalidOperation("Cannot hide an MDI Child Form");
    TControl::SetVisible(false);
    if (OnHide) OnHide(this);
  }
}

void TCustomForm::Show()
{
  SetVisible(true);
  BringToFront();
  // Needed for a child that is already visible: SetVisible returns early then and would not move
  // it to the front of the frame's list. After a first showing the call finds it there and does
  // nothing.
  if (TCustomForm* frame = FFormStyle == fsMDIChild ? MDIFrame() : nullptr) frame->ActivateMDIChild(this);
}

// Shows the form and serves events until a modal result survives CloseQuery and OnClose. A form
// destroyed while waiting ends the loop with mrNone, and an exception hides the form without
// OnHide before passing on.
TModalResult TCustomForm::ShowModal()
{
  if (Visible() || !Enabled() || FFormState.Contains(fsModal) || FFormStyle == fsMDIChild)
    throw EInvalidOperation("Cannot make a visible window modal");
  // This copy outlives the form, so the flag can still be read after a handler has deleted it;
  // members may be used only while it is true.
  std::shared_ptr<bool> alive = FAlive;
  FFormState.Include(fsModal);
  FModalResult = mrNone;
  TModalResult result = mrNone;
  try {
    Show();
    while (*alive) {
      if (FModalResult == mrNone) {
        // False means no event can come any more, as with the model's empty queue. Throwing avoids
        // a loop that would spin forever.
        if (!Application->HandleMessage()) throw EInvalidOperation("A modal window cannot wait: nothing can close it");
        // A terminated application turns into mrCancel, but the close handlers can still refuse
        // it; the next handled event then raises the cancel again.
        if (Application->Terminated() && FModalResult == mrNone) FModalResult = mrCancel;
      }
      if (!*alive || FModalResult == mrNone) continue;
      // Closing a modal form asks OnCloseQuery and OnClose; caNone goes on.
      TCloseAction action = caHide;
      if (CloseQuery()) DoClose(action);
      else action = caNone;
      if (action == caNone) {
        // A refusal must clear the result, or the loop would ask the same question again without
        // serving any event.
        FModalResult = mrNone;
        continue;
      }
      result = FModalResult;
      // Release only posts the deletion, so the steps after the loop can still use the form. Any
      // action but caNone ends the loop.
      if (action == caFree) Release();
      break;
    }
  } catch (...) {
    if (*alive) {
      FFormState.Exclude(fsModal);
      TControl::SetVisible(false);
    }
    throw;
  }
  if (*alive) {
    FFormState.Exclude(fsModal);
    // A close handler may have hidden the form already; the test keeps OnHide from being raised
    // twice.
    if (Visible()) {
      TControl::SetVisible(false);
      if (OnHide) OnHide(this);
    }
  }
  return result;
}

bool TCustomForm::CloseQuery()
{
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

void TCustomForm::Close()
{
  // A modal form only gets its result set here. ShowModal then asks the close handlers itself, so
  // asking here too would question the user twice.
  if (FFormState.Contains(fsModal)) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = FFormStyle == fsMDIChild ? caMinimize : caHide;
  DoClose(action);
  switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    case caNone: break;
  }
}

// Deletion waits for the event loop because the caller may be one of the form's own handlers,
// still running. The flag is tested when the call runs, so a second Release or an earlier deletion
// does no harm.
void TCustomForm::Release()
{
  std::shared_ptr<bool> alive = FAlive;
  Application->Post([alive, this] {
    if (*alive) TObject::Free(this);
  });
}

void TCustomForm::Activate()
{
  FFormState.Include(fsActivated);
  if (OnActivate) OnActivate(this);
}

void TCustomForm::DoCreate()
{
  FCreateDone = true;
  try {
    if (OnCreate) OnCreate(this);
  } catch (...) {
    // Without an application there is nobody to report to, so the exception goes on to whoever is
    // creating the form. DoDestroy differs: it drops the exception and lets the destruction
    // continue.
    if (!Application) throw;
    Application->HandleException(this);
  }
}

void TCustomForm::DoDestroy()
{
  FDestroyDone = true;
  try {
    if (OnDestroy) OnDestroy(this);
  } catch (...) {
    if (Application) Application->HandleException(this);
  }
}

void TCustomForm::DoShow()
{
  if (OnShow) OnShow(this);
}

void TCustomForm::DoClose(TCloseAction& action)
{
  if (OnClose) OnClose(this, action);
}

TCustomForm* TCustomForm::MDIChildren(int index) const
{
  if (index < 0 || index >= MDIChildCount())
    throw EListError("MDI child index out of bounds (" + IntToStr(index) + ")");
  return FMDIChildren[static_cast<size_t>(index)];
}

void TCustomForm::ActivateMDIChild(TCustomForm* child)
{
  auto it = std::find(FMDIChildren.begin(), FMDIChildren.end(), child);
  // A child already in front causes no menu merge and no event. Otherwise it moves or is added
  // there: with A, B, C listed, activating C gives C, A, B.
  if (it == FMDIChildren.begin() && it != FMDIChildren.end()) return;
  if (it != FMDIChildren.end()) FMDIChildren.erase(it);
  FMDIChildren.insert(FMDIChildren.begin(), child);
  child->FFrame = this;
  UpdateMenuMerge();
  if (OnActiveMDIChildChange) OnActiveMDIChildChange(this, child);
}

void TCustomForm::RemoveMDIChild(TCustomForm* child)
{
  auto it = std::find(FMDIChildren.begin(), FMDIChildren.end(), child);
  if (it == FMDIChildren.end()) return;
  // Erased before the merge, so that UpdateMenuMerge picks the next child's menu and not that of
  // the one leaving.
  FMDIChildren.erase(it);
  child->FFrame = nullptr;
  UpdateMenuMerge();
  if (OnActiveMDIChildChange) OnActiveMDIChildChange(this, ActiveMDIChild());
}

void TCustomForm::UpdateMenuMerge()
{
  if (!FMenu || IsDestroying()) return;
  TCustomForm* active = ActiveMDIChild();
  // Null, when no child is left or the active one has no menu, asks for the frame's menu without
  // additions.
  FMenu->Merge(active ? active->Menu() : nullptr);
}

// ---- TApplication ---------------------------------------------------------------

TApplication::TApplication(TComponent* owner)
    : TComponent(owner), FOwnServices(std::make_unique<TModelServices>()), FServices(FOwnServices.get())
{
}

TApplication::~TApplication() = default;

void TApplication::SetMainForm(TCustomForm* form)
{
  if (FMainForm) FMainForm->RemoveFreeNotification(this);
  FMainForm = form;
  // The pointer is not owned; Notification resets it to null when the main form is destroyed.
  if (form) form->FreeNotification(this);
}

void TApplication::Notification(TComponent* component, TOperation operation)
{
  if (operation == opRemove && component == FMainForm) FMainForm = nullptr;
  TComponent::Notification(component, operation);
}

// Installed services are not owned and must stay alive while in use. The model's own object is
// kept throughout, so null can return to it at any time.
void TApplication::SetServices(TApplicationServices* services) { FServices = services ? services : FOwnServices.get(); }

void TApplication::HandleException(TObject* sender)
{
  // Null outside a catch block, in which case there is nothing to report.
  std::exception_ptr current = std::current_exception();
  if (!current) return;
  // If OnException itself throws, its exception is dropped and the original one is shown instead.
  auto report = [&](const Exception& e) {
    if (OnException) {
      try {
        OnException(sender, e);
        return;
      } catch (...) {
      }
    }
    ShowException(e);
  };
  try {
    // Rethrowing sorts the exception by type; standard and unknown ones are wrapped in Exception,
    // so OnException sees a single kind.
    std::rethrow_exception(current);
  } catch (const Exception& e) {
    report(e);
  } catch (const std::exception& e) {
    report(Exception(e.what()));
  } catch (...) {
    report(Exception("Unknown exception"));
  }
}

void TApplication::ShowException(const Exception& e) { FServices->ShowException(e.Message()); }
void TApplication::ProcessMessages() { FServices->ProcessMessages(); }
bool TApplication::HandleMessage() { return FServices->HandleMessage(); }
void TApplication::Post(std::function<void()> call) { FServices->Post(std::move(call)); }

int TApplication::MessageBox(const std::string& text, const std::string& caption, int flags)
{
  return FServices->MessageBox(text, caption.empty() ? FTitle : caption, flags);
}

void TApplication::ActivateHint(TControl* control, int x, int y)
{
  if (!control || !control->ShowHint() || control->Hint().empty()) return;
  FServices->ShowHint(control, control->Hint(), x, y);
}

bool TApplication::DispatchMessage(TMsg& msg)
{
  bool handled = false;
  if (OnMessage) OnMessage(msg, handled);
  return handled;
}

// ---- TScreen -------------------------------------------------------------------

TScreen::TScreen(TComponent* owner) : TComponent(owner) {}

int TScreen::Width() const
{
  if (SizeProvider) {
    // The provider starts from the default size, so a dimension it leaves alone keeps its default.
    int w = FWidth, h = FHeight;
    SizeProvider(w, h);
    return w;
  }
  return FWidth;
}

int TScreen::Height() const
{
  if (SizeProvider) {
    int w = FWidth, h = FHeight;
    SizeProvider(w, h);
    return h;
  }
  return FHeight;
}

void TScreen::SetCursor(TCursor v)
{
  FCursor = v;
  if (OnCursorChange) OnCursorChange(v);
}

// ---- unit initialisation ---------------------------------------------------------

void FormsInitialization()
{
  RegisterClasses({ClassOf<TForm>(), ClassOf<TPanel>(), ClassOf<TSplitter>(), ClassOf<TLabel>(), ClassOf<TComboBox>(),
                   ClassOf<TCheckBox>(), ClassOf<TButton>(), ClassOf<TMainMenu>(), ClassOf<TMenuItem>(),
                   ClassOf<TCoolBar>(), ClassOf<TToolBar>(), ClassOf<TToolButton>(), ClassOf<TProgressBar>(),
                   ClassOf<TImageList>(), ClassOf<TSaveDialog>(), ClassOf<TTreeView>()});
  Application = Create<TApplication>(nullptr);
  Screen = Create<TScreen>(nullptr);
  SetWakeMainThread(&WakeMainThread);
}

void FormsFinalization()
{
  // The hook goes first because WakeMainThread posts through Application, which is freed below.
  SetWakeMainThread(nullptr);
  TObject::Free(Screen);
  Screen = nullptr;
  TObject::Free(Application);
  Application = nullptr;
}
