// The application's services over the Qt event loop: posted calls, message
// boxes, the exception display, the save dialog and the folder browser.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QRegularExpression>
#include <QScreen>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include "platform/forms/Dialogs.h"
#include "platform/qt/QtInternal.h"
#include "platform/qt/QtPlatform.h"

namespace qtr {
namespace {

QWidget* DialogParent()
{
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  return QApplication::activeWindow();
}

// "Text files|*.txt|All (*.*)|*.a;*.b" -> {"Text files (*.txt)", "All (*.a *.b)"}:
// Qt reads the patterns from the parentheses, so a description that shows
// them already gets them once, the ones that apply.
QStringList NameFilters(const std::string& filter)
{
  static const QRegularExpression shownPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
  QStringList parts = Text(filter).split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    QString description = parts[i];
    description.remove(shownPatterns);
    out << description + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')');
  }
  return out;
}

// Qt's file model writes the modification dates in the system's locale
// (the C locale of most sessions: "19 Dec 2024 10:15:19", English and too
// wide for the column); the dialog shows them in the application's.
class TLocalDates final : public QIdentityProxyModel {
public:
  using QIdentityProxyModel::QIdentityProxyModel;
  static constexpr int kDateColumn = 3;

  QVariant data(const QModelIndex& index, int role) const override
  {
    if (role == Qt::DisplayRole && index.column() == kDateColumn)
      if (auto* files = qobject_cast<QFileSystemModel*>(sourceModel()))
        return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
    return QIdentityProxyModel::data(index, role);
  }
};

// The file dialog in the application's language throughout: dates in its
// locale, and the type and date columns wide enough for what they show once
// the folder is read.
void LocaliseFileDialog(QFileDialog& dlg)
{
  dlg.setProxyModel(new TLocalDates(&dlg));
  auto* files = dlg.findChild<QFileSystemModel*>();
  auto* view = dlg.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!files || !view) return;
  const QFontMetrics fm(view->font());
  const int sample = fm.horizontalAdvance(
      QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58)), QLocale::ShortFormat) + QStringLiteral("  "));
  view->header()->resizeSection(TLocalDates::kDateColumn, sample);
  // Names that differ in the middle (控制数, 预算数) must stay apart: what
  // does not fit is cut at the end, never in the middle.
  view->setTextElideMode(Qt::ElideRight);
  QObject::connect(files, &QFileSystemModel::directoryLoaded, view, [view] {
    // The widest of the rows in view (QTreeView's hint), never narrower:
    // the names, the sizes, the types and the dates.
    const QAbstractItemView* rows = view;
    for (int column : {0, 1, 2, TLocalDates::kDateColumn})
      view->header()->resizeSection(column,
                                    std::max(view->header()->sectionSize(column), rows->sizeHintForColumn(column)));
    // The dialog grows (within its screen) until the list shows every column.
    QWidget* dialog = view->window();
    const int over = view->header()->length() - view->viewport()->width();
    if (over <= 0 || !dialog->screen()) return;
    const QRect room = dialog->screen()->availableGeometry();
    QRect frame = dialog->geometry();
    frame.setWidth(std::min(frame.width() + over, room.width()));
    if (frame.right() > room.right()) frame.moveRight(room.right());
    dialog->setGeometry(frame);
  });
}

// Room a window manager takes beside the caption: the window menu and the
// minimise, maximise and close buttons.
constexpr int kCaptionDecoration = 120;

// Qt sizes a message box by its text alone, so a caption longer than the
// text is cut; the box is made wide enough for it.
void FitCaption(QMessageBox& box)
{
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  int need = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + kCaptionDecoration;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(need, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// The folder a file was last saved into in this run; the next save dialog
// starts there (the working folder means nothing to a user).
QString& LastSaveFolder()
{
  static QString folder;
  return folder;
}

QString StartFolder()
{
  if (!LastSaveFolder().isEmpty() && QDir(LastSaveFolder()).exists()) return LastSaveFolder();
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QDir(documents).exists()) return documents;
  return QDir::homePath();
}

// A folder typed into the name field opens that folder; the name field then
// gets back the name it held before, instead of staying empty.
void KeepNameAcrossFolders(QFileDialog& dlg, const QString& proposed)
{
  auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!edit) return;
  auto name = std::make_shared<QString>(proposed);
  QObject::connect(edit, &QLineEdit::textChanged, &dlg, [name, &dlg](const QString& text) {
    // A file name, not a way to a folder.
    if (!text.isEmpty() && !text.contains(QLatin1Char('/')) && !QFileInfo(dlg.directory(), text).isDir()) *name = text;
  });
  auto restore = [name, edit](const QString&) {
    QTimer::singleShot(0, edit, [name, edit] {
      if (edit->text() != *name) edit->setText(*name);
    });
  };
  QObject::connect(&dlg, &QFileDialog::directoryEntered, edit, restore);
  if (auto* files = dlg.findChild<QFileSystemModel*>())
    QObject::connect(files, &QFileSystemModel::rootPathChanged, edit, restore);
}

class TQtServices final : public TApplicationServices {
public:
  void ProcessMessages() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }

  bool HandleMessage() override
  {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return true;
  }

  void Post(std::function<void()> call) override
  {
    QMetaObject::invokeMethod(
        qApp, [call = std::move(call)] { Guard(nullptr, call); }, Qt::QueuedConnection);
  }

  int MessageBox(const std::string& text, const std::string& caption, int flags) override
  {
    QMessageBox box(DialogParent());
    box.setWindowTitle(Text(caption));
    box.setText(Text(text));
    switch (flags & 0xF0) {
      case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    switch (flags & 0xF) {
      case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
      case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
      default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    FitCaption(box);
    switch (box.exec()) {
      case QMessageBox::Ok: return IDOK;
      case QMessageBox::Yes: return IDYES;
      case QMessageBox::No: return IDNO;
      default: return (flags & 0xF) == MB_YESNO ? IDNO : IDCANCEL;
    }
  }

  void ShowException(const std::string& message) override
  {
    QMessageBox box(QMessageBox::Critical, Text(Application ? Application->Title() : std::string()), Text(message),
                    QMessageBox::Ok, DialogParent());
    FitCaption(box);
    box.exec();
  }

  bool ExecuteSaveDialog(TSaveDialog* d) override
  {
    QFileDialog dlg(DialogParent());
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    LocaliseFileDialog(dlg);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    if (!d->Title().empty()) dlg.setWindowTitle(Text(d->Title()));
    QStringList filters = NameFilters(d->Filter());
    if (!filters.isEmpty()) {
      dlg.setNameFilters(filters);
      int i = d->FilterIndex() - 1;
      if (i >= 0 && i < filters.size()) dlg.selectNameFilter(filters[i]);
    }
    if (!d->DefaultExt().empty()) dlg.setDefaultSuffix(Text(d->DefaultExt()));
    // Without ofOverwritePrompt an existing file is taken as it is.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !d->Options().Contains(ofOverwritePrompt));
    QFileInfo current(Text(d->FileName()));
    if (!d->InitialDir().empty()) dlg.setDirectory(Text(d->InitialDir()));
    else if (!d->FileName().empty() && current.dir().exists() && current.fileName() != Text(d->FileName()))
      dlg.setDirectory(current.absolutePath());
    else dlg.setDirectory(StartFolder());
    if (!d->FileName().empty()) dlg.selectFile(current.fileName());
    KeepNameAcrossFolders(dlg, current.fileName());
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    const QString chosenFile = dlg.selectedFiles().first();
    LastSaveFolder() = QFileInfo(chosenFile).absolutePath();
    d->SetFileName(Utf8(QDir::toNativeSeparators(chosenFile)));
    qsizetype chosen = filters.indexOf(dlg.selectedNameFilter());
    if (chosen >= 0) d->SetFilterIndex(int32_t(chosen + 1));
    return true;
  }

  TShiftState KeyboardState() override
  {
    Qt::KeyboardModifiers m;
    if (!DispatchModifiers(m)) m = QGuiApplication::queryKeyboardModifiers();
    TShiftState s;
    if (m & Qt::ShiftModifier) s.Include(ssShift);
    if (m & Qt::AltModifier) s.Include(ssAlt);
    if (m & Qt::ControlModifier) s.Include(ssCtrl);
    return s;
  }

  void ShowHint(TControl* control, const std::string& text, int x, int y) override
  {
    QWidget* client = QtClientWidget(control);
    if (!client) return;
    if (text.empty()) QToolTip::hideText();
    else QToolTip::showText(client->mapToGlobal(QPoint(x, y)), Text(text), client);
  }

  bool SelectDirectory(const std::string& title, std::string& directory) override
  {
    QFileDialog dlg(DialogParent());
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    LocaliseFileDialog(dlg);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    dlg.setWindowTitle(Text(title));
    // Like the save dialog: where the last export went, not the working folder.
    dlg.setDirectory(directory.empty() ? StartFolder() : Text(directory));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    const QString chosen = dlg.selectedFiles().first();
    LastSaveFolder() = QFileInfo(chosen).absoluteFilePath();
    directory = Utf8(QDir::toNativeSeparators(chosen));
    return true;
  }
};

}  // namespace

TApplicationServices* CreateServices() { return new TQtServices; }

}  // namespace qtr
