// The message filter behind Application->OnMessage, the CJK font mapping,
// and the dialogs of the application's services.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFontInfo>
#include <QGlyphRun>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRawFont>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <map>

#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/StdCtrls.h"
#include "tests/platform/qt/QtTestSupport.h"

namespace {

// One recorded message: the fields of a TMsg that the tests compare, with the point already
// unpacked from LParam.
struct TSeen {
  TControl* control;
  uint32_t message;
  uintptr_t wparam;
  int x, y;
};

// A shown form with the kinds of control the filter has to tell apart: a panel with a window, a
// label without one inside it, a tree whose client area is a viewport, and a button whose click
// can be held back. The OnMessage handler writes what it gets to SEEN, and the tests read it back
// through Of.
class QtMessagesTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    form = Create<TForm>(nullptr);
    form->SetBounds(10, 10, 400, 300);
    panel = Create<TPanel>(form);
    panel->SetParent(form);
    panel->SetBounds(10, 20, 200, 100);
    label = Create<TLabel>(form);
    label->SetParent(panel);
    label->SetBounds(30, 40, 60, 14);
    label->SetCaption("标签");
    tree = Create<TTreeView>(form);
    tree->SetParent(form);
    tree->SetBounds(220, 20, 150, 200);
    tree->Items()->Add(nullptr, "节点");
    button = Create<TButton>(form);
    button->SetParent(form);
    button->SetBounds(10, 150, 80, 25);
    Application->OnMessage = [this](TMsg& m, bool& handled) {
      // Other messages, such as those of painting or timers, are left out, so the counts in the
      // tests depend on the input alone.
      if (m.Message == WM_KEYUP || m.Message == WM_MOUSEMOVE || m.Message == WM_LBUTTONDOWN ||
          m.Message == WM_LBUTTONUP)
        seen.push_back({m.Control, m.Message, m.WParam, LoWordX(m.LParam), HiWordY(m.LParam)});
      // Set for each message that arrives, and true for nothing but a left press while swallowDown
      // is on. Releases and keys always go on to their widget.
      handled = swallowDown && m.Message == WM_LBUTTONDOWN;
    };
    form->Show();
    // Input is sent to a window that is really on the screen; a failure here keeps the test body
    // from running.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(QtNativeWidget(form)));
  }
  void TearDown() override
  {
    // The handler holds a pointer to this fixture, so it goes before the form is freed and Drain
    // is called. The controls are not freed one by one: they were created with the form as their
    // owner.
    Application->OnMessage = nullptr;
    TObject::Free(form);
    Drain();
  }
  // The recorded messages of one kind, as copies in the order they came.
  std::vector<TSeen> Of(uint32_t message) const
  {
    std::vector<TSeen> v;
    for (const TSeen& s : seen)
      if (s.message == message) v.push_back(s);
    return v;
  }
  TForm* form = nullptr;
  TPanel* panel = nullptr;
  TLabel* label = nullptr;
  TTreeView* tree = nullptr;
  TButton* button = nullptr;
  std::vector<TSeen> seen;
  bool swallowDown = false;
};

TEST_F(QtMessagesTest, MouseAndKeyEventsBecomeMessagesInClientCoordinates)
{
  // AT is in the coordinates of the widget that gets the event, CLIENT in those of the control
  // that should receive the message. The label lies at (30, 40) in the panel, so a point at (3, 4)
  // in it is expected at (33, 44) in the panel.
  struct Case {
    const char* where;
    std::function<QWidget*()> widget;
    QPoint at;
    TControl* control;
    QPoint client;
  };
  QWidget* treeWidget = QtNativeWidget(tree);
  const Case cases[] = {
      {"panel", [&] { return QtNativeWidget(panel); }, QPoint(15, 25), panel, QPoint(15, 25)},
      // A label has no window: its windowed parent gets the message.
      {"label", [&] { return QtNativeWidget(label); }, QPoint(3, 4), panel, QPoint(33, 44)},
      // A view's client area is its viewport.
      {"tree viewport", [&] { return qobject_cast<QTreeWidget*>(treeWidget)->viewport(); }, QPoint(7, 8), tree,
       QPoint(7, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    seen.clear();
    QWidget* w = c.widget();
    QTest::mouseMove(w, c.at);
    QTest::mousePress(w, Qt::LeftButton, {}, c.at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, c.at);
    // Moves may come more than once, so the last message of each kind is the one compared. The
    // ASSERT also keeps back() away from an empty list.
    for (uint32_t m : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}) {
      std::vector<TSeen> v = Of(m);
      ASSERT_FALSE(v.empty()) << "message " << m;
      EXPECT_EQ(v.back().control, c.control);
      EXPECT_EQ(QPoint(v.back().x, v.back().y), c.client);
    }
    // One message per event, although it travels on to the parents.
    EXPECT_EQ(Of(WM_LBUTTONDOWN).size(), 1u);
    // Bit 0 of WParam is the left button's flag, MK_LBUTTON in Windows. It must already be set in
    // the message of the press itself.
    EXPECT_EQ(Of(WM_LBUTTONDOWN).back().wparam & 1u, 1u);
  }

  seen.clear();
  treeWidget->setFocus();
  QTest::keyRelease(treeWidget, Qt::Key_Space);
  std::vector<TSeen> keys = Of(WM_KEYUP);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].control, tree);
  // 32 is the Windows virtual key code of the space bar, not Qt's own key value, though for this
  // key the two are the same number.
  EXPECT_EQ(keys[0].wparam, 32u);
}

// Here the input goes to the QWindow instead of a widget, so Qt itself looks for the widget under
// the point. The same press then passes through the application twice, for the window and for the
// widget, and must still count once.
TEST_F(QtMessagesTest, PlatformInputGivesOneMessagePerEvent)
{
  QWidget* window = QtNativeWidget(form);
  QWidget* pw = QtNativeWidget(panel);
  // mapTo adds the offsets between the panel and its window, so the point expected below stays
  // (50, 60) wherever the panel lies.
  QPoint inWindow = pw->mapTo(window, QPoint(50, 60));
  QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, inWindow);
  QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, inWindow);
  ASSERT_EQ(Of(WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(Of(WM_LBUTTONDOWN)[0].control, panel);
  EXPECT_EQ(QPoint(Of(WM_LBUTTONDOWN)[0].x, Of(WM_LBUTTONDOWN)[0].y), QPoint(50, 60));
  EXPECT_EQ(Of(WM_LBUTTONUP).size(), 1u);
}

TEST_F(QtMessagesTest, HandledMessageSwallowsTheEvent)
{
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  auto* bw = qobject_cast<QPushButton*>(QtNativeWidget(button));
  ASSERT_NE(bw, nullptr);
  // Holding back the press is enough: a push button emits its click on a release that follows a
  // press it has seen, and the release alone does nothing.
  swallowDown = true;
  QTest::mouseClick(bw, Qt::LeftButton);
  EXPECT_EQ(clicks, 0);
  // The same click with the filter off must count, which shows that the button works and that the
  // filter caused the 0 above.
  swallowDown = false;
  QTest::mouseClick(bw, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

TEST(QtFontsTest, ChineseCaptionIsDrawnWithRealGlyphs)
{
  ASSERT_FALSE(QtCjkFamily().empty()) << "no CJK font installed";
  TFont font;  // the forms' 宋体, -12
  ASSERT_EQ(font.Name(), "宋体");
  QTextLayout layout(QString::fromUtf8("支付范围划分建议表汇总打印"), QtFont(font));
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  // Qt splits a laid-out line into runs by font. A character the mapped family lacks would be
  // drawn from a fallback font and show up as a run of another family.
  QList<QGlyphRun> runs = layout.glyphRuns();
  ASSERT_FALSE(runs.isEmpty());
  int glyphs = 0;
  for (const QGlyphRun& run : runs) {
    // Compared in lower case, so a difference in the spelling of the family name does not matter.
    EXPECT_EQ(run.rawFont().familyName().toLower().toStdString(),
              QString::fromStdString(QtCjkFamily()).toLower().toStdString());
    for (quint32 g : run.glyphIndexes()) {
      EXPECT_NE(g, 0u) << "a .notdef glyph";
      ++glyphs;
    }
  }
  // The text has 13 characters and each is expected to give one glyph, so none was dropped or
  // merged.
  EXPECT_EQ(glyphs, 13);
  // A negative height, as in Windows, gives the size of the characters in pixels and not in
  // points: -12 must come out as 12 pixels.
  EXPECT_EQ(QFontInfo(QtFont(font)).pixelSize(), 12);
}

// Runs CHECK on the modal dialog once it is up; closes it if it stays.
void OnModal(std::function<void(QWidget*)> check)
{
  // Call this just before opening the dialog: the check is posted now and runs from the dialog's
  // modal loop. CHECK is held by value since it outlives this call, but what it captured by
  // reference must live until the dialog has closed.
  Application->Post([check] {
    QWidget* w = QApplication::activeModalWidget();
    if (w) check(w);
  });
  // A dialog that the check left open would block the test for good. Closed after 5 seconds, it
  // lets the test go on to its expectations.
  QTimer::singleShot(5000, qApp, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
}

TEST(QtDialogsTest, SaveDialogHonoursFilterDefaultExtensionAndFileName)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TSaveDialog dlg(nullptr);
  // Texts and patterns alternate between the bars. A text without its pattern gets it added in
  // brackets, and the semicolon becomes a space: "*.xls;*.xlsx" is shown as "(*.xls *.xlsx)".
  dlg.SetFilter("Excel 文件|*.xls|全部文件|*.xls;*.xlsx");
  dlg.SetDefaultExt("xls");
  dlg.SetFileName((dir.path() + "/汇总").toStdString());
  dlg.SetOptions(TOpenOptions{ofOverwritePrompt});
  QStringList filters;
  QString suffix, selected;
  bool confirms = false;
  OnModal([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    // The comma expression closes the dialog and still returns void, so an unexpected dialog ends
    // as a cancel.
    if (!fd) return w->close(), void();
    filters = fd->nameFilters();
    suffix = fd->defaultSuffix();
    confirms = !fd->testOption(QFileDialog::DontConfirmOverwrite);
    selected = fd->selectedFiles().value(0);
    fd->selectNameFilter(filters.value(1));
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(fd)->accept();
  });
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(filters,
            (QStringList{QString::fromUtf8("Excel 文件 (*.xls)"), QString::fromUtf8("全部文件 (*.xls *.xlsx)")}));
  EXPECT_EQ(suffix, "xls");
  EXPECT_TRUE(confirms);
  // The stored name is offered, with the default extension.
  EXPECT_EQ(selected.toStdString(), (dir.path() + QString::fromUtf8("/汇总.xls")).toStdString());
  EXPECT_EQ(dlg.FileName(), (dir.path() + QString::fromUtf8("/汇总.xls")).toStdString());
  // FilterIndex counts from 1: the filter at position 1 of Qt's list is number 2 here.
  EXPECT_EQ(dlg.FilterIndex(), 2);

  // A cancelled second run must leave the name of the first one in place.
  OnModal([](QWidget* w) { w->close(); });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(dlg.FileName(), (dir.path() + QString::fromUtf8("/汇总.xls")).toStdString());
}

// What a save dialog shows: the filter list, the labels and the buttons.
struct TDialogTexts {
  QStringList filters, labels, buttons;
  QString fileName;
};

// Finds the parts by the object names Qt gives them in its own widget dialog. A missing combo box
// or name field leaves its text empty, but FD must have a button box.
TDialogTexts TextsOf(QFileDialog* fd)
{
  TDialogTexts t;
  if (auto* combo = fd->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
    for (int i = 0; i < combo->count(); ++i) t.filters << combo->itemText(i);
  for (QLabel* l : fd->findChildren<QLabel*>())
    if (l->isVisibleTo(fd) && !l->text().isEmpty()) t.labels << l->text();
  for (QAbstractButton* b : fd->findChildren<QDialogButtonBox*>().value(0)->buttons()) t.buttons << b->text();
  if (auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) t.fileName = edit->text();
  return t;
}

TEST(QtDialogsTest, SaveDialogSpeaksChineseShowsEachFilterOnceAndRenamesForTheChosenOne)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TSaveDialog dlg(nullptr);
  // These texts already carry their patterns, which must not be added a second time as in "(*.xls)
  // (*.xls)".
  dlg.SetFilter("文件类型 (*.xls)|*.xls|文件类型 (*.xlsx)|*.xlsx");
  dlg.SetFileName((dir.path() + QString::fromUtf8("/汇总表.xls")).toStdString());
  TDialogTexts before, after;
  OnModal([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    if (!fd) return w->close(), void();
    before = TextsOf(fd);
    // The texts are read on both sides of this choice within one run, so the new name can come
    // from nothing but the change of filter.
    fd->selectNameFilter(fd->nameFilters().value(1));
    after = TextsOf(fd);
    static_cast<QDialog*>(fd)->accept();
  });
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(before.filters,
            (QStringList{QString::fromUtf8("文件类型 (*.xls)"), QString::fromUtf8("文件类型 (*.xlsx)")}));
  // Qt's own texts come in the application's language.
  EXPECT_EQ(before.labels, (QStringList{QString::fromUtf8("查找范围："), QString::fromUtf8("文件名称(&N)："),
                                        QString::fromUtf8("文件类型：")}));
  EXPECT_EQ(before.buttons, (QStringList{QString::fromUtf8("保存(&S)"), QString::fromUtf8("取消")}));
  EXPECT_EQ(QLocale().name(), "zh_CN");
  EXPECT_EQ(before.fileName, QString::fromUtf8("汇总表.xls"));
  // Picking the other type renames the proposed file to match it.
  EXPECT_EQ(after.fileName, QString::fromUtf8("汇总表.xlsx"));
  EXPECT_EQ(dlg.FileName(), (dir.path() + QString::fromUtf8("/汇总表.xlsx")).toStdString());
  EXPECT_EQ(dlg.FilterIndex(), 2);
}

TEST(QtDialogsTest, SaveDialogListsTypesAndDatesInChineseInColumnsThatHoldThem)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A folder and a file, so that the list shows both kinds of type text and has exactly two rows
  // to wait for. The name proposed below does not exist and adds no row.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromUtf8("历年报表")));
  QFile file(dir.path() + QString::fromUtf8("/汇总表.xls"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const QDateTime stamp(QDate(2013, 12, 19), QTime(10, 15, 19));
  // A fixed time makes the expected date text known. It has to be set while the file is open, and
  // nothing is written afterwards that would change it.
  ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
  file.close();

  // The texts of the list as the dialog's view reads them from its model:
  // name -> {type, date}, and whether each column is as wide as its texts.
  std::map<QString, std::pair<QString, QString>> rows;
  bool typeFits = false, dateFits = false, allShown = false;
  TSaveDialog dlg(nullptr);
  dlg.SetFilter("文件类型 (*.xls)|*.xls");
  dlg.SetFileName((dir.path() + QString::fromUtf8("/新表.xls")).toStdString());
  OnModal([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    auto* view = fd ? fd->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
    if (!view) return w->close(), void();
    // The folder is read in the background, so the rows come some time after the dialog. If they
    // do not come within 3 seconds, ROWS stays empty and the test fails on its size.
    if (!QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 2; }, 3000)) return fd->reject();
    QTest::qWait(50);  // the widths follow the loaded folder
    // Set to true no earlier than here: a check that gave up above leaves them false.
    typeFits = dateFits = true;
    for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r) {
      // Columns of Qt's file model: 0 is the name, 1 the size, 2 the type and 3 the date.
      auto text = [&](int c) { return view->model()->index(r, c, view->rootIndex()).data().toString(); };
      rows[text(0)] = {text(2), text(3)};
      const QFontMetrics fm(view->font());
      // Strictly less, because a text exactly as wide as its column would leave no room for the
      // cell's margins.
      typeFits = typeFits && fm.horizontalAdvance(text(2)) < view->header()->sectionSize(2);
      dateFits = dateFits && fm.horizontalAdvance(text(3)) < view->header()->sectionSize(3);
    }
    // The dialog grew until the list shows every column.
    allShown = view->header()->length() <= view->viewport()->width();
    fd->reject();
  });
  EXPECT_FALSE(dlg.Execute());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[QString::fromUtf8("历年报表")].first.toStdString(), "文件夹");
  const QString date = rows[QString::fromUtf8("汇总表.xls")].second;
  EXPECT_EQ(date.toStdString(),
            QLocale(QLocale::Chinese, QLocale::China).toString(stamp, QLocale::ShortFormat).toStdString());
  // The comparison above follows whatever the locale data say; this one pins the order and the
  // four-digit year.
  EXPECT_TRUE(date.startsWith(QStringLiteral("2013/12/19"))) << date.toStdString();
  EXPECT_TRUE(typeFits);
  EXPECT_TRUE(dateFits);
  EXPECT_TRUE(allShown);
}

// Answers the question Qt's file dialog asks before replacing a file with
// ANSWER, keeping its text; once the dialog is up again, closes it.
void AnswerReplaceQuestion(QMessageBox::StandardButton answer, QString& question)
{
  OnModal([answer, &question](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    if (!fd) return w->close(), void();
    // The question is a modal box of its own, over the file dialog.
    QTimer::singleShot(0, qApp, [answer, &question, fd] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->button(answer)) return;
      // Text and button label are joined with a bar, so the caller can look for the file name in
      // the one and test the end of the string for the other.
      question = box->text() + QLatin1Char('|') + box->button(answer)->text();
      box->button(answer)->click();
      // After No the file dialog stays open and has to be rejected, but later, once accept() has
      // returned to it. After Yes it closes by itself. With FD as context the timer is dropped if
      // the dialog is gone first.
      if (answer == QMessageBox::No) QTimer::singleShot(0, fd, [fd] { fd->reject(); });
    });
    // Qt asks its question from inside accept(), which returns only when the box is answered, so
    // the answer had to be queued before it.
    static_cast<QDialog*>(fd)->accept();
  });
}

TEST(QtDialogsTest, SaveDialogAsksBeforeReplacingAnExistingFile)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.path() + QString::fromUtf8("/汇总表.xls");
  QFile existing(path);
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  TSaveDialog dlg(nullptr);
  dlg.SetFilter("文件类型 (*.xls)|*.xls");
  dlg.SetOptions(TOpenOptions{ofOverwritePrompt});

  struct Case {
    QMessageBox::StandardButton answer;
    bool chosen;
  };
  // One dialog object serves both answers, and a refused replacement must make Execute return
  // false just as a cancel does.
  for (Case c : {Case{QMessageBox::No, false}, Case{QMessageBox::Yes, true}}) {
    // Set again on each pass, so both start from the existing file whatever the last run left
    // behind.
    dlg.SetFileName(path.toStdString());
    QString question;
    AnswerReplaceQuestion(c.answer, question);
    EXPECT_EQ(dlg.Execute(), c.chosen) << question.toStdString();
    EXPECT_TRUE(question.contains(QString::fromUtf8("汇总表.xls"))) << question.toStdString();
    EXPECT_TRUE(
        question.endsWith(c.answer == QMessageBox::Yes ? QString::fromUtf8("|是(&Y)") : QString::fromUtf8("|否(&N)")))
        << question.toStdString();
  }
}

TEST(QtDialogsTest, SaveDialogStartsInTheLastFolderUsedOrTheDocumentsFolderNeverTheWorkingFolder)
{
  QTemporaryDir home, saved;
  ASSERT_TRUE(home.isValid() && saved.isValid());
  ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Documents")));
  // Kept so that the environment can be put back, since it belongs to the whole process and later
  // tests read it too.
  const QByteArray oldHome = qgetenv("HOME"), oldDocs = qgetenv("XDG_DOCUMENTS_DIR");
  qputenv("HOME", home.path().toUtf8());
  qunsetenv("XDG_DOCUMENTS_DIR");
  // Asked for after HOME has changed, because Qt derives the folder from it.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  TSaveDialog dlg(nullptr);
  dlg.SetFilter("Excel 97-2003 工作簿 (*.xls)|*.xls");
  QStringList started;
  auto run = [&](const QString& answer) {
    // Without a folder in the name, the start folder has to come from what the dialogs remember or
    // from the default.
    dlg.SetFileName("汇总表.xls");  // a bare name, as the report window proposes it
    OnModal([&, answer](QWidget* w) {
      auto* fd = qobject_cast<QFileDialog*>(w);
      if (!fd) return w->close(), void();
      started << fd->directory().absolutePath();
      // An empty answer cancels. The start folder is noted before that, so each run adds one entry
      // to STARTED, cancelled or not.
      if (answer.isEmpty()) return fd->reject();
      fd->selectFile(answer);
      static_cast<QDialog*>(fd)->accept();
    });
    return dlg.Execute();
  };
  // Cancelled: no folder was used. Then saved into SAVED: the next starts there,
  // and so does the folder browser of a continuous export.
  EXPECT_FALSE(run(QString()));
  EXPECT_TRUE(run(saved.path() + QStringLiteral("/a.xls")));
  EXPECT_FALSE(run(QString()));
  QString browserStart;
  // The browser is closed unanswered: where it opens is all that counts here, and the call then
  // returns false.
  OnModal([&](QWidget* w) {
    if (auto* fd = qobject_cast<QFileDialog*>(w)) browserStart = fd->directory().absolutePath();
    w->close();
  });
  std::string folder;
  EXPECT_FALSE(Application->Services()->SelectDirectory("请选择保存路径", folder));
  EXPECT_EQ(browserStart, QDir(saved.path()).absolutePath());
  // Put back before the ASSERT below, which would leave the test at once and skip this.
  qputenv("HOME", oldHome);
  if (!oldDocs.isEmpty()) qputenv("XDG_DOCUMENTS_DIR", oldDocs);
  // Guards the indexing that follows: entry 0 is the cancelled run, 1 the save and 2 the run after
  // it.
  ASSERT_EQ(started.size(), 3);
  // The first may follow an earlier test's save; never the working folder.
  EXPECT_NE(started[0], QDir::currentPath());
  // Two starts are accepted: the documents folder, or a folder left by an earlier test. That one
  // cannot lie in HOME, which was created for this test.
  EXPECT_TRUE(started[0] == documents || !started[0].startsWith(home.path())) << started[0].toStdString();
  EXPECT_EQ(started[2], QDir(saved.path()).absolutePath());
}

TEST(QtDialogsTest, SaveDialogShowsLongNamesWholeAndKeepsTheNameWhenAFolderIsTyped)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromUtf8("导出")));
  const QString prefix = QString::fromUtf8("教育局2013年国库集中支付改革");
  const QString tail = QString::fromUtf8("汇总范围划分建议表.xls");
  // The two names differ in three characters near the middle, just what an ellipsis in the middle
  // of the text would hide.
  for (const char* type : {"控制数", "预算数"}) {
    QFile f(dir.path() + "/" + prefix + QString::fromUtf8(type) + tail);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 123456 bytes are about 120 KiB, which gives the size column a text of several digits to
    // hold.
    f.write(QByteArray(123456, 'x'));
  }
  const QString proposed = prefix + QString::fromUtf8("控制数") + tail;
  TSaveDialog dlg(nullptr);
  dlg.SetFilter("Excel 97-2003 工作簿 (*.xls)|*.xls");
  dlg.SetFileName((dir.path() + "/" + proposed).toStdString());
  bool namesFit = false, sizesFit = false;
  // Starts at a value other than the expected one, so a check that never ran is noticed.
  Qt::TextElideMode elide = Qt::ElideMiddle;
  QString afterFolder, folderShown;
  OnModal([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    auto* view = fd ? fd->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
    auto* edit = fd ? fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!view || !edit) return w->close(), void();
    // One folder and two files make the three rows. As the files' sizes and names set the widths,
    // nothing is measured before they are listed.
    if (!QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 3; }, 3000)) return fd->reject();
    QTest::qWait(50);
    elide = view->textElideMode();
    const QFontMetrics fm(view->font());
    namesFit = sizesFit = true;
    for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r) {
      auto text = [&](int c) { return view->model()->index(r, c, view->rootIndex()).data().toString(); };
      // The name beside its 16-pixel icon.
      namesFit = namesFit && fm.horizontalAdvance(text(0)) + 20 <= view->header()->sectionSize(0);
      sizesFit = sizesFit && fm.horizontalAdvance(text(1)) < view->header()->sectionSize(1);
    }
    // The clerk types a folder and presses Return: the dialog goes there
    // and the name field holds the proposed name again.
    edit->setText(dir.path() + QString::fromUtf8("/导出"));
    // Return on an existing folder must open it and not end the dialog: the lines after this one
    // still read from FD.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::qWait(50);
    folderShown = fd->directory().absolutePath();
    afterFolder = edit->text();
    fd->reject();
  });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(elide, Qt::ElideRight);
  EXPECT_TRUE(namesFit);
  EXPECT_TRUE(sizesFit);
  EXPECT_EQ(folderShown, QDir(dir.path() + QString::fromUtf8("/导出")).absolutePath());
  // The bare name, without the folder it was first proposed with: saving now would put it into the
  // folder just opened.
  EXPECT_EQ(afterFolder, proposed);
}

TEST(QtDialogsTest, MessageBoxIsWideEnoughForItsCaptionAndSpeaksChinese)
{
  const QString caption = QString::fromUtf8("Sorvandt 7.1-提示信息");
  int width = 0;
  QString ok;
  OnModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return w->close(), void();
    // Measured while the box is up, since its layout settles the width when it is shown.
    width = box->width();
    ok = box->button(QMessageBox::Ok)->text();
    box->accept();
  });
  Application->MessageBox("数据导出成功。", caption.toStdString(), MB_OK | MB_ICONINFORMATION);
  // Measured in bold, which is usually the wider face, so the bound also holds for title bars that
  // draw their text bold.
  QFont bold = QApplication::font();
  bold.setBold(true);
  // The caption, the window menu and three title buttons of about 24 pixels.
  EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(caption) + 4 * 24);
  EXPECT_EQ(ok, QString::fromUtf8("确定"));
}

TEST(QtDialogsTest, FolderBrowserReturnsTheChosenFolder)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string chosen;
  OnModal([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    if (!fd) return w->close(), void();
    // The dialog stands in the folder and selects that same folder, so the result must be its own
    // path and not that of its parent or of an entry in it.
    fd->setDirectory(dir.path());
    fd->selectFile(dir.path());
    static_cast<QDialog*>(fd)->accept();
  });
  ASSERT_TRUE(SelectDirectory("选择目录", "", chosen));
  EXPECT_EQ(chosen, dir.path().toStdString());
}

TEST(QtDialogsTest, MessageBoxReturnsTheButtonPressed)
{
  struct Case {
    int flags;
    QMessageBox::StandardButton press;
    int expected;
  };
  // The results are the Windows button codes, not Qt's. Some cases carry an icon flag and some do
  // not, and this must make no difference to the button returned.
  const Case cases[] = {{MB_YESNO | MB_ICONQUESTION, QMessageBox::Yes, IDYES},
                        {MB_YESNO, QMessageBox::No, IDNO},
                        {MB_OKCANCEL, QMessageBox::Cancel, IDCANCEL},
                        {MB_OK | MB_ICONERROR, QMessageBox::Ok, IDOK}};
  for (const Case& c : cases) {
    QString text;
    OnModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      // If the wanted button is missing, the box is closed and TEXT stays empty, which fails the
      // second expectation.
      if (!box || !box->button(c.press)) return w->close(), void();
      text = box->text();
      box->button(c.press)->click();
    });
    EXPECT_EQ(Application->MessageBox("确认导出？", "提示", c.flags), c.expected);
    EXPECT_EQ(text, QString::fromUtf8("确认导出？"));
  }
}

TEST(QtDialogsTest, UnhandledExceptionIsShownInAMessageBox)
{
  QString text;
  OnModal([&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) text = box->text();
    w->close();
  });
  try {
    throw Exception("类NoSuchWindow没有进行注册或不存在！");
  } catch (...) {
    // The exception is not passed along, so the call has to stand inside the catch block, where
    // the current exception can still be had.
    Application->HandleException(nullptr);
  }
  EXPECT_EQ(text, QString::fromUtf8("类NoSuchWindow没有进行注册或不存在！"));
}

// ---- tree hit test, modifier keys and hints --------------------------------------

TImageData Solid(const TCustomImageList& list, uint32_t argb)
{
  // One ARGB value for each pixel, sized from the list it will be added to: 0xFFFF0000 is opaque
  // red.
  return TImageData{std::vector<uint32_t>(size_t(list.Width() * list.Height()), argb)};
}

// A shown tree of a root and one child, both with a state image and an ordinary image, so that a
// row has every part the hit test can name. WIDGET is Qt's view of the same tree, which gives the
// drawn positions and takes the keys.
class QtTreeHooksTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    form = Create<TForm>(nullptr);
    form->SetBounds(10, 10, 400, 300);
    states = Create<TImageList>(form);
    for (uint32_t c : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) states->Add(Solid(*states, c));
    images = Create<TImageList>(form);
    images->Add(Solid(*images, 0xFF808080u));
    tree = Create<TTreeView>(form);
    tree->SetParent(form);
    tree->SetBounds(10, 10, 300, 200);
    tree->SetStateImages(states);
    tree->SetImages(images);
    root = tree->Items()->Add(nullptr, "根节点");
    child = tree->Items()->AddChild(root, "子");
    for (TTreeNode* n : {root, child}) {
      n->SetStateIndex(1);
      n->SetImageIndex(0);
    }
    // The child needs a row of its own: RectOf(1) would be empty under a collapsed root.
    root->Expand(false);
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(QtNativeWidget(form)));
    widget = qobject_cast<QTreeWidget*>(QtNativeWidget(tree));
    ASSERT_NE(widget, nullptr);
  }
  void TearDown() override
  {
    // A test's handler may refer to that test's locals, which are gone by now.
    Application->OnMessage = nullptr;
    // A tool tip is a window of its own and could still be up when the next test asks whether one
    // is visible.
    QToolTip::hideText();
    TObject::Free(form);
    Drain();
  }
  // Row 0 is the root, any other number its child. The rectangle is in viewport coordinates and
  // starts right of the indentation, so the expand button lies left of it.
  QRect RectOf(int row) const
  {
    return widget->visualItemRect(row == 0 ? widget->topLevelItem(0) : widget->topLevelItem(0)->child(0));
  }
  TForm* form = nullptr;
  TImageList* states = nullptr;
  TImageList* images = nullptr;
  TTreeView* tree = nullptr;
  TTreeNode* root = nullptr;
  TTreeNode* child = nullptr;
  QTreeWidget* widget = nullptr;
};

TEST_F(QtTreeHooksTest, HitTestNamesThePartsAsDrawn)
{
  QRect r0 = RectOf(0), r1 = RectOf(1);
  // A row is drawn as a 16-pixel state image, a gap of 2, then the 16-pixel image and the label.
  // With the row starting at 20, the image starts at 38, and the points tested are 28 for the
  // state image, 46 for the image and 66 for the label.
  int stateLeft = r0.left(), iconLeft = r0.left() + 16 + 2;
  struct {
    const char* what;
    int x, y;
    TTreeNode* node;
    THitTest part;
  } cases[] = {
      {"state image", stateLeft + 8, r0.center().y(), root, htOnStateIcon},
      {"image", iconLeft + 8, r0.center().y(), root, htOnIcon},
      {"label", iconLeft + 16 + 12, r0.center().y(), root, htOnLabel},
      {"right of label", r0.right() - 3, r0.center().y(), root, htOnRight},
      {"expand button", r0.left() - 4, r0.center().y(), root, htOnButton},
      {"indentation", 2, r1.center().y(), child, htOnIndent},
      {"child's state image", r1.left() + 1, r1.center().y(), child, htOnStateIcon},
      {"below the items", 50, r1.bottom() + 30, nullptr, htNowhere},
      {"right of the window", widget->viewport()->width() + 5, r0.center().y(), nullptr, htToRight},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A point on the button, in the indentation or right of the label still belongs to the node of
    // its row. Below the last row or outside the window there is none.
    EXPECT_EQ(tree->GetNodeAt(c.x, c.y), c.node);
    EXPECT_EQ(tree->GetHitTestInfoAt(c.x, c.y), THitTests{c.part});
  }
}

TEST_F(QtTreeHooksTest, UnrealisedTreeHitsNothing)
{
  // It has an owner but no parent, so it never gets a window. Its node exists, yet it has no place
  // on the screen to be hit.
  TTreeView* hidden = Create<TTreeView>(form);
  hidden->Items()->Add(nullptr, "无窗口");
  EXPECT_EQ(hidden->GetHitTestInfoAt(5, 5), THitTests{htNowhere});
  EXPECT_EQ(hidden->GetNodeAt(5, 5), nullptr);
}

TEST_F(QtTreeHooksTest, KeyboardStateIsTheDispatchedEventsModifiers)
{
  std::vector<TShiftState> states;
  Application->OnMessage = [&](TMsg& m, bool&) {
    // The state is read inside the handler, while the event is being dispatched. QTest also sends
    // a release for the modifier key itself, and the test for 32 leaves that out.
    if (m.Message == WM_KEYUP && m.WParam == 32) states.push_back(Application->KeyboardState());
  };
  struct {
    Qt::KeyboardModifiers held;
    TShiftState expected;
  } cases[] = {{Qt::NoModifier, {}},
               {Qt::ShiftModifier, {ssShift}},
               {Qt::ControlModifier, {ssCtrl}},
               {Qt::AltModifier, {ssAlt}},
               {Qt::ShiftModifier | Qt::ControlModifier, {ssShift, ssCtrl}}};
  for (const auto& c : cases) {
    states.clear();
    QTest::keyClick(widget, Qt::Key_Space, c.held);
    // One entry for each key click, so states[0] is surely that of the space bar's release.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], c.expected);
  }
}

TEST_F(QtTreeHooksTest, ActivateHintShowsTheControlsHintAtTheClientPoint)
{
  tree->SetHint("树的提示");
  // The hint text is set for both calls, so ShowHint alone decides whether anything appears.
  tree->SetShowHint(false);
  Application->ActivateHint(tree, 20, 20);
  EXPECT_FALSE(QToolTip::isVisible());
  tree->SetShowHint(true);
  Application->ActivateHint(tree, 20, 20);
  // The tool tip may come up after the call has returned, so its text is read only once it is
  // visible.
  ASSERT_TRUE(WaitUntil([] { return QToolTip::isVisible(); }));
  EXPECT_EQ(QToolTip::text(), QString::fromUtf8("树的提示"));
}

}  // namespace
