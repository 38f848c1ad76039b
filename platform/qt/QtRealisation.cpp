// The realisation object, the handle base class, and the module's set-up.
#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QPixmapCache>
#include <QScreen>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <vector>

#include "platform/qt/QtInternal.h"
#include "platform/qt/QtPlatform.h"

namespace qtr {

THandle::~THandle()
{
  // A widget Qt has not deleted yet goes with its component.
  delete FWidget.data();
}

// Ties the control to its widgets in both directions: the handle keeps the widgets, and each
// widget carries the control's pointer as a property. FWidget must be set before ApplyAll, since
// Apply returns at once without it. A null client is allowed and leaves kClientProp unset.
void THandle::Init(QWidget* widget, QWidget* client)
{
  FWidget = widget;
  FClient = client;
  QVariant self = QVariant::fromValue<void*>(FControl);
  widget->setProperty(kControlProp, self);
  if (client) {
    client->setProperty(kControlProp, self);
    widget->setProperty(kClientProp, QVariant::fromValue<QObject*>(client));
  }
  widget->hide();
  ApplyAll();
}

QWidget* THandle::ParentClient() const { return QtClientWidget(FControl->Parent()); }

void THandle::ApplyAll()
{
  // Visible is left out on purpose: the widget stays hidden until Attached has run.
  for (TChange c :
       {TChange::Bounds, TChange::Enabled, TChange::Caption, TChange::Color, TChange::Font, TChange::Cursor})
    Apply(c);
}

// The flag comes first because ApplyVisible does nothing without it. Children are realised before
// the widget is shown, so it appears with them already in place.
void THandle::Attached()
{
  FAttached = true;
  RealiseChildren();
  ApplyVisible();
}

void THandle::RealiseChildren()
{
  if (!FControl->InheritsFrom(ClassOf<TWinControl>())) return;
  auto* wc = static_cast<TWinControl*>(FControl);
  for (int i = 0; i < wc->ControlCount(); ++i) {
    TControl* c = wc->Controls(i);
    // A hidden child is not realised here, so it costs no widget yet.
    if (c->Visible()) c->HandleNeeded();
  }
}

void THandle::ApplyVisible()
{
  // A Visible change that comes before Attached has no effect here; Attached calls this again and
  // picks up the control's state at that time.
  if (FWidget && FAttached) FWidget->setVisible(FControl->Visible());
}

void THandle::ApplyColour()
{
  if (!FWidget) return;
  // With auto-fill off, the parent's background shows through, so the palette need not follow the
  // parent's colour.
  if (FControl->ParentColor()) {
    FWidget->setAutoFillBackground(false);
    return;
  }
  QPalette p = FWidget->palette();
  p.setColor(QPalette::Window, Colour(FControl->Color()));
  FWidget->setPalette(p);
  FWidget->setAutoFillBackground(true);
}

void THandle::Changed(TChange what)
{
  // A change before Init can be dropped, because ApplyAll later reads the current values from the
  // control itself.
  if (FWidget) Apply(what);
}

void THandle::Apply(TChange what)
{
  QWidget* w = FWidget;
  if (!w) return;
  switch (what) {
    case TChange::Bounds:
      // The model may hold a negative size; a width of -5 becomes 0 here.
      w->setGeometry(FControl->Left(), FControl->Top(), std::max(0, FControl->Width()),
                     std::max(0, FControl->Height()));
      // Called after setGeometry, so the widget already has its new bounds when the parent is
      // told.
      ChildGeometryChanged(w->parentWidget());
      break;
    case TChange::Visible:
      ApplyVisible();
      ChildGeometryChanged(w->parentWidget());
      break;
    case TChange::Enabled: w->setEnabled(FControl->Enabled()); break;
    case TChange::Caption: ApplyCaption(); break;
    case TChange::Color: ApplyColour(); break;
    case TChange::Font: {
      w->setFont(QtFont(*FControl->Font()));
      QPalette p = w->palette();
      QColor c = Colour(FControl->Font()->Color());
      // Without a valid colour the palette keeps the text colours it had. Three roles are set
      // because Qt widgets differ in the one they draw with: labels use WindowText, edits Text and
      // buttons ButtonText.
      if (c.isValid()) {
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::Text, c);
        p.setColor(QPalette::ButtonText, c);
        w->setPalette(p);
      }
      break;
    }
    case TChange::Cursor: SetCursorShape(w, FControl->Cursor()); break;
    case TChange::Parent: {
      QWidget* pc = ParentClient();
      // A QWidget without a parent is a top-level window, so it is hidden before it is detached.
      // No Qt parent deletes it from then on; that is left to the handle's destructor.
      if (!pc) {
        w->hide();
        w->setParent(nullptr);
        break;
      }
      // QWidget::setParent hides the widget and moves it to (0, 0), so bounds and visibility are
      // applied again afterwards.
      if (w->parentWidget() != pc) w->setParent(pc);
      Apply(TChange::Bounds);
      ApplyVisible();
      break;
    }
    case TChange::ZOrder: w->raise(); break;
    case TChange::Content: w->update(); break;
    default: break;
  }
}

namespace {

std::vector<TRealiser>& Realisers()
{
  // Being local, the list is built on first use, so a realiser can be added even during static
  // initialisation.
  static std::vector<TRealiser> list;
  return list;
}

class TQtRealisation final : public TRealisation {
public:
  TControlHandle* Realise(TControl* control) override
  {
    // Registered realisers are asked in the order they were added and before the built-in ones, so
    // they can take over a control those would also handle. The first non-null handle wins.
    for (TRealiser r : Realisers())
      if (THandle* h = r(control)) return h;
    if (THandle* h = RealiseForm(control)) return h;
    if (THandle* h = RealiseComControl(control)) return h;
    return RealiseStdControl(control);
  }
};

}  // namespace

void AddRealiser(TRealiser realiser)
{
  auto& list = Realisers();
  // A realiser added twice is kept once, so one RemoveRealiser is enough to take it out.
  if (std::find(list.begin(), list.end(), realiser) == list.end()) list.push_back(realiser);
}

void RemoveRealiser(TRealiser realiser) { std::erase(Realisers(), realiser); }

namespace {

// These pointers record what QtFinalization has to undo: gRealisation that the module is set up,
// gServices that it installed the services, and gOwnApp that it created the application.
TQtRealisation* gRealisation = nullptr;
TApplicationServices* gServices = nullptr;
QApplication* gOwnApp = nullptr;
QtMessageHandler gPreviousHandler = nullptr;

void FilterMessages(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
  // The offscreen platform says these of every main window and dialog.
  if (msg.contains(QLatin1String("does not support propagateSizeHints")) ||
      msg.contains(QLatin1String("does not support raise()")))
    return;
  if (gPreviousHandler) gPreviousHandler(type, ctx, msg);
}

}  // namespace
}  // namespace qtr

using namespace qtr;

// On the application, which every module's copy of this layer shares.
constexpr char kUnseenProperty[] = "talvenorUnseen";

void QtSetUnseen(bool unseen)
{
  // The application object must exist by now; without one nothing is stored and QtUnseen answers
  // false.
  if (QCoreApplication* app = QCoreApplication::instance()) app->setProperty(kUnseenProperty, unseen);
}

bool QtUnseen()
{
  const QCoreApplication* app = QCoreApplication::instance();
  return app && app->property(kUnseenProperty).toBool();
}

void QtInitialization(bool installServices)
{
  if (gRealisation) return;
  if (installServices) {
    if (!QCoreApplication::instance()) {
      // QApplication keeps references to argc and argv for its whole life, so they must outlive
      // this call.
      static int argc = 1;
      static char name[] = "talvenor";
      static char* argv[] = {name, nullptr};
      gOwnApp = new QApplication(argc, argv);
    }
    gPreviousHandler = qInstallMessageHandler(FilterMessages);
    InstallFontSubstitutions();
    // Needs the application object, without which InstallTranslation returns at once.
    InstallTranslation();
    gServices = CreateServices();
    Application->SetServices(gServices);
    Screen->SizeProvider = [](int& w, int& h) {
      // Without a primary screen, w and h keep the values the caller passed in.
      if (QScreen* s = QGuiApplication::primaryScreen()) {
        w = s->size().width();
        h = s->size().height();
      }
    };
    // Qt stacks override cursors, so the stack is emptied before a new one is set. At most one is
    // left, and none for crDefault.
    Screen->OnCursorChange = [](TCursor c) {
      while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
      if (c != crDefault) QGuiApplication::setOverrideCursor(CursorOf(c));
    };
    InstallMessageFilter();
  }
  gRealisation = new TQtRealisation;
  SetRealisation(gRealisation);
}

void QtFinalization()
{
  if (!gRealisation) return;
  // Unhooked before it is deleted, so the form model does not keep a pointer to a dead object.
  SetRealisation(nullptr);
  delete gRealisation;
  gRealisation = nullptr;
  // What this module's widgets drew into Qt's pixmap cache is keyed on their
  // own palettes and icons, so no later window finds it: left there, a
  // plug-in shown and unloaded many times filled the cache (10 MB) with it.
  if (QCoreApplication::instance() && QCoreApplication::instance()->thread() == QThread::currentThread())
    QPixmapCache::clear();
  // Set only in the module that installed the services, so a plug-in leaves the shared hooks
  // alone.
  if (gServices) {
    RemoveMessageFilter();
    // Both hooks are lambdas living in this module's code, so Screen must drop them before the
    // module goes.
    if (Screen) {
      Screen->SizeProvider = nullptr;
      Screen->OnCursorChange = nullptr;
    }
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    if (Application) Application->SetServices(nullptr);
    delete gServices;
    gServices = nullptr;
    RemoveTranslation();
    qInstallMessageHandler(gPreviousHandler);
    gPreviousHandler = nullptr;
  }
  // Comes last, as the steps above still use the application. The pointer is null, and the delete
  // does nothing, when the application existed before.
  delete gOwnApp;
  gOwnApp = nullptr;
}
