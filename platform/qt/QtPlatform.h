// The Qt realisation of the form model: what a module calls to put its
// forms and controls on screen, and what the host and the tests read back.
//
// Each module (the host executable, the plug-in library) links its own copy
// of this library and calls QtInitialization from its unit initialisation:
//   - the host with installServices = true: creates the QApplication when
//     none exists yet, installs the Qt event loop and dialogs as the
//     application's services, the screen hooks (primary screen size,
//     override cursor), the application-wide message filter that feeds
//     Application->OnMessage, the font substitutions, and Qt's Chinese
//     translation with the Chinese default locale;
//   - the plug-in with installServices = false: only its own realisation
//     (the plug-in reaches the services through the host's Application).
// FormsInitialization must have run before; QtFinalization runs before
// FormsFinalization and undoes exactly what QtInitialization did.
#pragma once

#include <string>
#include <vector>

class QFont;
class QPixmap;
class QWidget;
class TControl;
class TCustomForm;
class TCustomImageList;
class TFont;

void QtInitialization(bool installServices);
void QtFinalization();

// Windows that are shown from now on, in every module of the process, work
// as on a screen but are never put on it, so nothing of them is painted (a
// worker process that nobody watches).
void QtSetUnseen(bool unseen);
bool QtUnseen();

// The widget that realises CONTROL (for a form: its QMainWindow or
// QMdiSubWindow), or null while the control is not realised.
QWidget* QtNativeWidget(const TControl* control);
// The widget that holds CONTROL's children and whose coordinates are the
// control's client coordinates (a form's content area, a view's viewport).
QWidget* QtClientWidget(const TControl* control);
// The control a widget realises (or is part of), or null.
TControl* QtControlOf(const QWidget* widget);

// The Qt font for a model font; "宋体" and the other CJK face names of the
// stored forms map onto an installed CJK font.
QFont QtFont(const TFont& font);
// The installed CJK family the forms' faces map onto (empty when none).
std::string QtCjkFamily();
// Image INDEX of LIST as a pixmap; a null pixmap for a bad index.
QPixmap QtImage(const TCustomImageList* list, int index);

// The top-level titles of FORM's menu bar as it stands on screen, in order
// (hidden items left out); empty when the form has no bar.
std::vector<std::string> QtMenuBarTitles(const TCustomForm* form);
// The primary screen's available area (without panels and docks) in screen
// coordinates; false when there is no screen.
bool QtScreenWorkArea(int& left, int& top, int& width, int& height);
// Cascades or tiles the MDI children of FRAME's area.
void QtArrangeMDIChildren(const TCustomForm* frame, bool tile);
