// Forms, the application object and the screen object.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/Controls.h"
#include "platform/forms/Menus.h"
#include "platform/forms/Printers.h"

class EInvalidOperation : public Exception {
public:
  using Exception::Exception;
};

enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
template <>
struct TEnumInfo<TFormStyle> {
  static constexpr TEnumName<TFormStyle> Names[] = {
      {"fsNormal", fsNormal}, {"fsMDIChild", fsMDIChild}, {"fsMDIForm", fsMDIForm}, {"fsStayOnTop", fsStayOnTop}};
  static constexpr bool AcceptsInteger = false;
};

// poDesigned is the first value: the position stored with the form.
enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
template <>
struct TEnumInfo<TPosition> {
  static constexpr TEnumName<TPosition> Names[] = {{"poDesigned", poDesigned},
                                                   {"poDefault", poDefault},
                                                   {"poDefaultPosOnly", poDefaultPosOnly},
                                                   {"poDefaultSizeOnly", poDefaultSizeOnly},
                                                   {"poScreenCenter", poScreenCenter},
                                                   {"poDesktopCenter", poDesktopCenter},
                                                   {"poMainFormCenter", poMainFormCenter},
                                                   {"poOwnerFormCenter", poOwnerFormCenter}};
  static constexpr bool AcceptsInteger = false;
};

enum TWindowState { wsNormal, wsMinimized, wsMaximized };
template <>
struct TEnumInfo<TWindowState> {
  static constexpr TEnumName<TWindowState> Names[] = {
      {"wsNormal", wsNormal}, {"wsMinimized", wsMinimized}, {"wsMaximized", wsMaximized}};
  static constexpr bool AcceptsInteger = false;
};

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
template <>
struct TEnumInfo<TFormBorderStyle> {
  static constexpr TEnumName<TFormBorderStyle> Names[] = {
      {"bsNone", bsNone},     {"bsSingle", bsSingle},         {"bsSizeable", bsSizeable},
      {"bsDialog", bsDialog}, {"bsToolWindow", bsToolWindow}, {"bsSizeToolWin", bsSizeToolWin}};
  static constexpr bool AcceptsInteger = false;
};

enum TCloseAction { caNone, caHide, caFree, caMinimize };

// The form's own state. fsVisible asks for the form to be shown when its
// creation completes; fsCreatedMDIChild says its MDI child window exists.
enum TFormStateFlag { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = TSet<TFormStateFlag>;

using TModalResult = int32_t;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7;

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

class TScrollingWinControl : public TWinControl {
  T_CLASS(TScrollingWinControl, TWinControl)
public:
  using TWinControl::TWinControl;
};

class TCustomForm : public TScrollingWinControl {
  T_CLASS(TCustomForm, TScrollingWinControl)
public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;
  // Loads the stored descriptions and runs the creation events.
  void AfterConstruction() override;
  void BeforeDestruction() override;
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;

  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle v);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition v) { FPosition = v; }
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState v);
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle v)
  {
    FBorderStyle = v;
    Changed(TChange::Style);
  }
  TMainMenu* Menu() const { return FMenu; }
  void SetMenu(TMainMenu* menu);
  // The window's icon; changing it shows at once.
  TIcon* Icon() { return &FIcon; }
  const TIcon* Icon() const { return &FIcon; }
  bool OldCreateOrder() const { return FOldCreateOrder; }
  void SetOldCreateOrder(bool v) { FOldCreateOrder = v; }
  void SetPixelsPerInch(int32_t v) { FPixelsPerInch = v; }
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetTextHeight(int32_t v) { FTextHeight = v; }
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool v) { FKeyPreview = v; }
  TFormState FormState() const { return FFormState; }
  // The form state, to be changed by a form's own handlers.
  TFormState& FormStateRef() { return FFormState; }

  // The realised window's inner area; unrealised, a 4-pixel border on
  // each side and a 23-pixel caption.
  int ClientWidth() const override;
  int ClientHeight() const override;

  void SetVisible(bool v) override;
  // Makes the form visible and brings it to the front.
  void Show();
  // Runs the form modally until ModalResult is set; returns it.
  TModalResult ShowModal();
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult v) { FModalResult = v; }
  // Asks OnCloseQuery, then OnClose with the default action (caHide, or
  // caMinimize for an MDI child), then carries out the action.
  void Close();
  bool CloseQuery();
  // Frees the form from the event loop, once the current event is handled.
  void Release();
  // Raised once the form has been shown (OnShow) or activated.
  void Activate();

  TNotifyEvent OnCreate, OnDestroy, OnShow, OnHide, OnActivate, OnDeactivate, OnResize;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  // MDI frame side: the children in activation order, the active one first.
  int MDIChildCount() const { return static_cast<int>(FMDIChildren.size()); }
  TCustomForm* MDIChildren(int index) const;
  TCustomForm* ActiveMDIChild() const { return FMDIChildren.empty() ? nullptr : FMDIChildren.front(); }
  void ActivateMDIChild(TCustomForm* child);
  void RemoveMDIChild(TCustomForm* child);
  // Raised on the frame when its active child changes (null: none left).
  std::function<void(TCustomForm* frame, TCustomForm* child)> OnActiveMDIChildChange;

protected:
  void DoCreate();
  void DoDestroy();
  void DoShow();
  void DoClose(TCloseAction& action);
  // Applies the position rule when the form is first shown.
  void ApplyPosition();

private:
  void UpdateMenuMerge();
  TCustomForm* MDIFrame() const;
  TFormStyle FFormStyle = fsNormal;
  TPosition FPosition = poDesigned;
  TWindowState FWindowState = wsNormal;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TMainMenu* FMenu = nullptr;
  TIcon FIcon;
  bool FOldCreateOrder = false;
  int FPixelsPerInch = 96;
  int FTextHeight = 12;
  bool FKeyPreview = false;
  TFormState FFormState;
  TModalResult FModalResult = mrNone;
  bool FPositioned = false;
  bool FCreateDone = false;
  bool FDestroyDone = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  std::vector<TCustomForm*> FMDIChildren;
  TCustomForm* FFrame = nullptr;  // the frame this MDI child is registered with
};

class TForm : public TCustomForm {
  T_CLASS(TForm, TCustomForm)
public:
  using TCustomForm::TCustomForm;
};

// Window messages that the application's message observer sees.
constexpr uint32_t WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201,
                   WM_LBUTTONUP = 0x0202, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205;

struct TMsg {
  TControl* Control;  // the control the message is for
  uint32_t Message;
  uintptr_t WParam;  // key code for key messages
  intptr_t LParam;   // mouse messages: client x in the low word, y in the high word
};

inline intptr_t MakeLParam(int x, int y)
{
  return static_cast<intptr_t>((uint32_t(uint16_t(x))) | (uint32_t(uint16_t(y)) << 16));
}
inline int LoWordX(intptr_t l) { return int16_t(uint16_t(l & 0xFFFF)); }
inline int HiWordY(intptr_t l) { return int16_t(uint16_t((l >> 16) & 0xFFFF)); }

// Message box flags and results.
constexpr int MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNO = 0x4, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20,
              MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;

class TSaveDialog;

// The modifier keys held.
enum TShiftStateFlag { ssShift, ssAlt, ssCtrl };
using TShiftState = TSet<TShiftStateFlag>;

// What a window system offers the application: its event loop and dialogs.
// The model's own services run posted calls from a queue and answer dialogs
// without a screen.
class TApplicationServices {
public:
  virtual ~TApplicationServices() = default;
  virtual void ProcessMessages() = 0;
  // Waits for at least one event and handles it. False when nothing can
  // ever arrive (no window system and nothing posted).
  virtual bool HandleMessage() = 0;
  virtual void Post(std::function<void()> call) = 0;
  virtual int MessageBox(const std::string& text, const std::string& caption, int flags) = 0;
  virtual void ShowException(const std::string& message) = 0;
  virtual bool ExecuteSaveDialog(TSaveDialog* dialog) = 0;
  virtual bool SelectDirectory(const std::string& title, std::string& directory) = 0;
  // A run without a user may answer the next print preview with a picture
  // instead: true with FILE set when the preview is to be saved there.
  virtual bool PreviewAnswer(std::string& file)
  {
    (void)file;
    return false;
  }
  // The modifier keys held: while a message is dispatched, as its input event
  // had them. None without a keyboard.
  virtual TShiftState KeyboardState() { return {}; }
  // Shows TEXT as CONTROL's hint near its client point X, Y. Without a
  // screen there is nothing to show.
  virtual void ShowHint(TControl* control, const std::string& text, int x, int y)
  {
    (void)control;
    (void)text;
    (void)x;
    (void)y;
  }
};

using TExceptionEvent = std::function<void(TObject* sender, const Exception& e)>;
using TMessageEvent = std::function<void(TMsg& msg, bool& handled)>;

class TApplication : public TComponent {
  T_CLASS(TApplication, TComponent)
public:
  explicit TApplication(TComponent* owner);
  ~TApplication() override;

  TCustomForm* MainForm() const { return FMainForm; }
  void SetMainForm(TCustomForm* form);
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& v) { FTitle = v; }

  // Reports the exception being handled: OnException when assigned,
  // otherwise ShowException. Call it from inside a catch block.
  virtual void HandleException(TObject* sender);
  virtual void ShowException(const Exception& e);
  virtual void ProcessMessages();
  virtual bool HandleMessage();
  // Queues CALL to run from the event loop.
  virtual void Post(std::function<void()> call);
  virtual int MessageBox(const std::string& text, const std::string& caption, int flags);
  // The modifier keys held now (during a message: with its input event).
  TShiftState KeyboardState() const { return FServices->KeyboardState(); }
  // Shows CONTROL's hint text for its client point X, Y, when the control
  // shows hints and has a text; the text is taken now.
  void ActivateHint(TControl* control, int x, int y);
  // Passes a message to OnMessage; true when the observer handled it.
  virtual bool DispatchMessage(TMsg& msg);
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }

  // Where print jobs go; the host sets it before it loads a plug-in, which
  // prints through the adopted application.
  TPrinter& Printer() { return FPrinter; }

  TApplicationServices* Services() const { return FServices; }
  // Installs a window system's services; null returns to the model's own.
  void SetServices(TApplicationServices* services);

  TExceptionEvent OnException;
  TMessageEvent OnMessage;
  // A control wrote a file for the user (an export): the host says where.
  std::function<void(const std::string& file)> OnFileExported;
  void Notification(TComponent* component, TOperation operation) override;

private:
  TCustomForm* FMainForm = nullptr;
  std::string FTitle;
  bool FTerminated = false;
  TPrinter FPrinter;
  std::unique_ptr<TApplicationServices> FOwnServices;
  TApplicationServices* FServices;
};

class TScreen : public TComponent {
  T_CLASS(TScreen, TComponent)
public:
  explicit TScreen(TComponent* owner);
  virtual int Width() const;
  virtual int Height() const;
  TCursor Cursor() const { return FCursor; }
  virtual void SetCursor(TCursor v);

  // A window system supplies the primary screen's size and shows the cursor.
  std::function<void(int& width, int& height)> SizeProvider;
  std::function<void(TCursor)> OnCursorChange;
  // The size used without a window system.
  void SetDefaultSize(int width, int height)
  {
    FWidth = width;
    FHeight = height;
  }

private:
  int FWidth = 1024, FHeight = 768;
  TCursor FCursor = crDefault;
};

// The module's application and screen objects.
extern TApplication* Application;
extern TScreen* Screen;

// Creates Application and Screen and registers the standard controls with
// the class registry; finalisation frees them in reverse.
void FormsInitialization();
void FormsFinalization();
