// The report window on the form model, signed in to a real host context on
// a SQLite fixture: its stored description, showing, filters, commands,
// progress display, preview, print and export.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QGuiApplication>

#include <cctype>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "platform/forms/Forms.h"
#include "platform/grid/GridReport.h"
#include "platform/grid/SafeFile.h"
#include "data/untDataBase.h"
#include "report/bwnTalvenor.h"
#include "report/untReportLayout.h"
#include "reportcontrol/Cell5.h"
#include "tests/report/ReportFixture.h"
#include "tests/support/PluginUnits.h"

namespace {

namespace fs = std::filesystem;

// The user at the dialogs: answers queued by the test, and every message
// box recorded. Posted calls still run through the services it replaces.
class TUserAnswers final : public TApplicationServices {
public:
  // The wrapped services are borrowed, not owned. The fixture passes in what Application held
  // before this object was installed, so that object must outlive this one.
  explicit TUserAnswers(TApplicationServices* base) : FBase(base) {}
  // Each dialog takes one answer from the front. A test that assigns a new list replaces the
  // leftovers of an earlier step, so an answer no dialog used cannot serve a later one by
  // accident.
  std::deque<std::string> Files, Folders;  // empty: the user cancels
  std::vector<std::string> Messages;       // "CAPTION|TEXT|FLAGS"
  std::vector<std::string> Proposed;       // "FILTER|FILENAME" of each save dialog
  std::vector<std::string> FolderTitles;
  // Runs after the proposal is recorded and before the answer is given, so a test can look at the
  // window in the state it has while the save dialog is open.
  std::function<void()> AtDialog;

  void ProcessMessages() override { FBase->ProcessMessages(); }
  bool HandleMessage() override { return FBase->HandleMessage(); }
  void Post(std::function<void()> call) override { FBase->Post(std::move(call)); }
  void ShowException(const std::string& m) override { FBase->ShowException(m); }
  // Every box is answered with OK. The flags are stored as a decimal number, so a test compares
  // them with std::to_string of the same MB_ constants.
  int MessageBox(const std::string& text, const std::string& caption, int flags) override
  {
    Messages.push_back(caption + "|" + text + "|" + std::to_string(flags));
    return IDOK;
  }
  // The proposal is recorded before the answer is looked up, so a cancelled dialog leaves its
  // trace in Proposed too. On cancel the dialog's file name stays as the window set it.
  bool ExecuteSaveDialog(TSaveDialog* d) override
  {
    Proposed.push_back(d->Filter() + "|" + d->FileName());
    if (AtDialog) AtDialog();
    if (Files.empty()) return false;
    d->SetFileName(Files.front());
    Files.pop_front();
    return true;
  }
  // The title is recorded even when the user cancels. In that case the caller's directory string
  // is left unchanged and only the false result tells of it.
  bool SelectDirectory(const std::string& title, std::string& directory) override
  {
    FolderTitles.push_back(title);
    if (Folders.empty()) return false;
    directory = Folders.front();
    Folders.pop_front();
    return true;
  }

private:
  TApplicationServices* FBase;
};

// Tables measure their rows with real fonts: a GUI application, never destroyed.
void EnsureGui()
{
  // Several tests can run in one process, and Qt allows one application object at a time, so later
  // calls stop here. The argument count and vector are static because QGuiApplication keeps
  // referring to them for as long as it lives.
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_report_window";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

std::string Source() { return std::getenv("TALVENOR_SOURCE_DIR"); }

// Runs a shell command and collects its standard output. The result is the wait status of pclose,
// so 0 means the command ran and exited with 0, while -1 with an empty output means it could not
// be started. Error output is not captured and goes to the test's own.
int Run(const std::string& command, std::string& out)
{
  out.clear();
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  return ::pclose(p);
}

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so it
// closes the word, adds an escaped quote and opens it again: a'b becomes 'a'\''b'. Line breaks
// survive, which the Python scripts passed with -c depend on.
std::string Quote(const std::string& s)
{
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The first sheet of an .xls file, read by an independent reader: one line
// "ROW COL KIND VALUE" per non-empty cell (xlrd's 0-based rows and columns;
// kind 1 text, 2 number).
std::vector<std::string> ReadXls(const std::string& path)
{
  // The value is printed with repr, so texts appear in quotes with line breaks escaped. That keeps
  // one cell on one line, and expectations have to include the quotes, as in: 0 0 1 'title'.
  const char* script =
      "import sys, xlrd\n"
      "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
      "for r in range(s.nrows):\n"
      "  for c in range(s.ncols):\n"
      "    x = s.cell(r, c)\n"
      "    if x.ctype in (1, 2): print(r, c, x.ctype, repr(x.value))\n";
  std::string out;
  EXPECT_EQ(Run("/usr/bin/python3 -c " + Quote(script) + " " + Quote(path), out), 0) << path;
  std::vector<std::string> lines;
  size_t start = 0;
  // Each print ends with a newline, so cutting at newlines yields exactly the printed lines. Text
  // after the last newline would be dropped.
  for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(out.substr(start, nl - start));
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Counts the cells of one kind by the third number of each line. Tests use kind 2 to prove that
// amounts were written as numbers and not as their display text.
int CountKind(const std::vector<std::string>& lines, int kind)
{
  int n = 0;
  for (const std::string& l : lines) {
    int r, c, k;
    if (std::sscanf(l.c_str(), "%d %d %d", &r, &c, &k) == 3 && k == kind) ++n;
  }
  return n;
}

// The -layout option keeps the printed line arrangement and the final dash sends the text to
// standard output. A failed conversion is reported here with the path, and the text found so far
// is still returned.
std::string PdfText(const std::string& path)
{
  std::string out;
  EXPECT_EQ(Run("pdftotext -layout " + Quote(path) + " -", out), 0) << path;
  return out;
}

// Every cell as the grid shows it, row by row.
std::vector<std::string> Shown(TCell5* cll)
{
  // Reads the first sheet from row 1 and column 1 on. A position without a stored cell adds an
  // empty text, so every row has the same number of bars and two grids can be compared row by row.
  // The title is what stands before the first bar of row 0 of the result.
  const grid::TWorkbook& book = cll->Report().Workbook();
  const grid::TSheet& s = book.Sheet(0);
  std::vector<std::string> rows;
  for (int r = 1; r < s.RowCount(); ++r) {
    std::string line;
    for (int c = 1; c < s.ColCount(); ++c) {
      const grid::TCell* cell = s.FindCell(c, r);
      line += (cell ? book.DisplayText(*cell) : std::string()) + "|";
    }
    rows.push_back(line);
  }
  return rows;
}

std::vector<std::string> Items(TComboBox* box)
{
  std::vector<std::string> v;
  for (int i = 0; i < box->Items()->Count(); ++i) v.push_back((*box->Items())[i]);
  return v;
}

// Name of the department 101001 in the fixture data. Titles and proposed file names begin with it.
const std::string kEdu = "教育局机关";
const std::string kAll = "<全部>";
// The save dialog's file types, as the proposal records show them.
const std::string kFilter = "Excel 97-2003 工作簿 (*.xls)|*.xls|Excel 工作簿 (*.xlsx)|*.xlsx|";

class ReportWindowTest : public THostFixture {
protected:
  // The base fixture comes first and the GUI application before any window. The database and the
  // dialog answers are new for each test, so no queued answer or changed row passes from one test
  // to the next.
  void SetUp() override
  {
    THostFixture::SetUp();
    EnsureGui();
    Db = std::make_unique<TReportDb>(TSchemaEngine::SQLite);
    // The services in place are read before they are replaced below, so posted calls and message
    // processing still reach them through the wrapper.
    Answers = std::make_unique<TUserAnswers>(Application->Services());
    Application->SetServices(Answers.get());
    // The process id and the test name make the folder unique, so test processes running side by
    // side do not delete each other's files. The removal below clears what an earlier process with
    // the same id may have left, because some tests count the folder's entries.
    Out = fs::temp_directory_path() / ("report-window-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Out);
    fs::create_directories(Out);
  }
  // The base fixture is torn down while the services, the context and the database still exist.
  // The printer file, the preview hook and the services belong to objects that outlive the test,
  // so they are put back by hand. The context goes before the database it was connected to.
  void TearDown() override
  {
    THostFixture::TearDown();
    Application->Printer().SetPdfFile("");
    grid::TGridReport::SetPreviewHook(nullptr);
    Application->SetServices(nullptr);
    Context.reset();
    Db.reset();
    fs::remove_all(Out);
  }

  // Signs in as CODE (level flag LEVELFLAG) and shows the window; the
  // showing reports no error unless ERRORSALLOWED.
  TbfrmTalvenor* Open(const std::string& code, const std::string& levelFlag = "0", bool errorsAllowed = false)
  {
    // Builds the host settings, signs in, and shows the window by its class name. The database in
    // Db and the parameters in SiteParams are read now, so a test must change them before calling
    // Open.
    THostContextSettings s;
    s.budgetYear = 2013;
    s.departmentCode = code;
    s.levelFlag = levelFlag;
    s.sysParams = {{"11", Source() + "/templates/"}};
    // The site's named parameters come after the template folder, which every test needs for
    // laying out tables.
    s.sysParams.insert(s.sysParams.end(), SiteParams.begin(), SiteParams.end());
    s.connections = {{"Def", Db->ConnectionString()}};
    s.settingsDir = Out.string();
    // The new context is complete before the assignment destroys the previous one. Tests that open
    // several windows free the earlier window first, so that no window is left on a context that
    // goes away.
    Context = std::make_unique<THostContext>(s);
    EXPECT_NE(Context->Department(), nullptr) << Context->DepartmentError();
    Param.PubVariable = Context->PubVariable();
    EXPECT_EQ(Show("TbfrmTalvenor"), 0);
    auto w = Windows();
    // Exactly one window may exist. A test that opens again in a loop therefore has to free the
    // previous window and drain the posted calls, or this expectation fails.
    EXPECT_EQ(w.size(), 1u);
    if (!errorsAllowed) {
      EXPECT_TRUE(Errors.empty()) << Errors.front();
    }
    return w.empty() ? nullptr : static_cast<TbfrmTalvenor*>(w[0]);
  }

  // Works on a connection of its own to the SQLite file, so the data changes without the window
  // taking part. It does not suit the PostgreSQL fixture, whose test opens its own administration
  // connection.
  void Exec(const std::vector<std::string>& sql)
  {
    TADOConnection conn(nullptr);
    conn.SetConnectionString(SqliteConnectionString(Db->SqliteFile()));
    ExecAll(conn, sql);
  }

  // What the layouts alone put into a grid for W's state and ENTRY.
  std::vector<std::string> Expected(TbfrmTalvenor* w, const std::string& mid, const std::string& entry)
  {
    // Lays the table out on a scratch grid to compare with the visible one. An empty MID selects
    // the summary layout, any other the detail layout of that fund nature. Since the window is
    // compared with the same layout functions, this checks that it chose the right state, entry
    // and table, not that the layout itself is right.
    auto* cll = Create<TCell5>(nullptr);
    // A copy, so building the titles for the expected table does not alter the window's own state.
    TReportState state = w->State();
    BuildTitles(state, entry, w->cobBType->Text());
    if (mid.empty()) LayoutSummary(cll, false, state, {});
    else LayoutDetail(cll, mid, false, state, {});
    auto rows = Shown(cll);
    TObject::Free(cll);
    return rows;
  }

  // ACTION as the user's event loop runs it: an error goes to the application's handler.
  void User(TbfrmTalvenor* w, const std::function<void()>& action)
  {
    // Tests that expect an error use this, and the error is then counted in Errors. A command
    // called without it lets the exception reach the test framework and fails the test, which is
    // wanted where no error may occur.
    try {
      action();
    } catch (...) {
      Application->HandleException(w);
    }
  }

  // FAULTYREFILL gives one error holding PART; the refill after it shows EXPECTED.
  void ExpectOneFailedRefill(TbfrmTalvenor* w, const std::function<void()>& faultyRefill, const std::string& part,
                             const std::vector<std::string>& expected)
  {
    // EXPECTED has to be taken before the fault is caused. The refill afterwards calls the change
    // handler of the fund nature list directly, so it runs for the entry already selected. An
    // ASSERT here leaves only this helper, not the test that called it.
    faultyRefill();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("读取报表数据失败："), std::string::npos) << Errors[0];
    EXPECT_NE(Errors[0].find(part), std::string::npos) << Errors[0];
    Errors.clear();
    User(w, [&] { w->cobMidChange(nullptr); });
    EXPECT_TRUE(Errors.empty()) << Errors.front();
    EXPECT_EQ(Shown(w->cllBudget), expected);
  }

  // A continuous export into an empty folder, as the user runs it; the folder.
  fs::path ContinuousExport(TbfrmTalvenor* w)
  {
    // The folder is emptied first, so its listing afterwards is this export's result alone. The
    // continuous box stays checked on return, and errors are left in Errors for the caller to
    // judge.
    const fs::path folder = Out / "out";
    fs::remove_all(folder);
    fs::create_directories(folder);
    w->cbNum->SetChecked(true);
    Answers->Folders = {folder.string()};
    Answers->Messages.clear();
    User(w, [&] { w->tbtnExcel->Click(); });
    return folder;
  }

  // Gives the first column of the first row, read on the connection the window uses. One test
  // saves a view's SQL text this way in order to create the view again later.
  static std::string TextOnDef(const std::string& sql)
  {
    IARQueryPtr q;
    OpenQuery(DefConnection(), sql, q);
    return q->GetQuery()->Fields(0)->AsString();
  }

  // The enabled states in a fixed order: the tool buttons for export, preview and print, then the
  // menu items for export, print and preview. The exit commands are left out because they stay
  // enabled when the others are not.
  static std::vector<bool> Commands(TbfrmTalvenor* w)
  {
    return {w->tbtnExcel->Enabled(), w->tbnPrintView->Enabled(), w->tbnPrint->Enabled(),
            w->EXCEL1->Enabled(),    w->N4->Enabled(),           w->N5->Enabled()};
  }

  // A test may replace the database between two windows. The next Open then connects to the new
  // one.
  std::unique_ptr<TReportDb> Db;
  // Named parameters of the site, handed over with the next Open.
  std::vector<std::pair<std::string, std::string>> SiteParams;
  std::unique_ptr<THostContext> Context;
  std::unique_ptr<TUserAnswers> Answers;
  fs::path Out;
};

// Checks the window as the stored form description builds it, before any user action. Other code
// relies on these values, for instance the list texts, the image indexes and the hidden selectors,
// so a change to the description has to be made here as well.
TEST_F(ReportWindowTest, StoredDescriptionPlacesEveryComponent)
{
  TbfrmTalvenor* w = Open("101001");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Caption(), "支付范围划分建议表汇总打印");
  EXPECT_EQ((std::vector<int>{w->Left(), w->Top(), w->Width(), w->Height()}), (std::vector<int>{592, 192, 829, 613}));
  EXPECT_EQ(w->WindowState(), wsNormal);

  // The tool bar from the left, and what each button does.
  ASSERT_EQ(w->tblChildMain->Images(), w->imgList);
  EXPECT_EQ(w->tblChildMain->ButtonHeight(), 35);
  EXPECT_EQ(w->tblChildMain->ButtonWidth(), 61);
  EXPECT_EQ(w->ctblChild->Bands()->Band(0)->Width(), 817);
  struct TBtn {
    TControl* control;
    const char* caption;
    int image;
    bool separator;
  };
  // In the order of the controls on the bar. The last row is the panel with the selectors, which
  // is no button and is only compared by identity.
  const TBtn buttons[] = {{w->tbtnExcel, "导出excel", 5, false},
                          {w->ToolButton1, "", -1, true},
                          {w->tbnPrintView, " 预览 ", 2, false},
                          {w->tbnPrint, " 打印 ", 1, false},
                          {w->ToolButton4, "", -1, true},
                          {w->tbnExit, " 退出 ", 0, false},
                          {w->pnlType, "", -1, false}};
  ASSERT_EQ(w->tblChildMain->ControlCount(), 7);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(w->tblChildMain->Controls(i), buttons[i].control);
    // Leaves before the cast below, since the panel is not a TToolButton.
    if (i == 6) break;
    auto* b = static_cast<TToolButton*>(buttons[i].control);
    EXPECT_EQ(b->IsSeparator(), buttons[i].separator);
    if (buttons[i].separator) {
      EXPECT_EQ(b->Width(), 8);
      continue;
    }
    EXPECT_EQ(b->Caption(), buttons[i].caption);
    EXPECT_EQ(b->ImageIndex(), buttons[i].image);
    EXPECT_TRUE(b->OnClick);
  }
  EXPECT_EQ((std::vector<int>{w->pnlType->Left(), w->pnlType->Width(), w->pnlType->Height()}),
            (std::vector<int>{222, 245, 35}));
  EXPECT_EQ(w->pnlType->BevelOuter(), bvNone);

  // Selectors.
  for (TControl* c : {static_cast<TControl*>(w->Label2), static_cast<TControl*>(w->cobBType),
                      static_cast<TControl*>(w->Label1), static_cast<TControl*>(w->cobMid)})
    EXPECT_EQ(c->Parent(), w->pnlType);
  // Each list has its accelerator.
  EXPECT_EQ(w->Label2->Caption(), "指标类型(&T)");
  EXPECT_EQ(w->Label2->FocusControl(), w->cobBType);
  EXPECT_EQ(w->Label1->Caption(), "资金性质(&F)");
  EXPECT_EQ(w->Label1->FocusControl(), w->cobMid);
  EXPECT_EQ(Items(w->cobBType), (std::vector<std::string>{"控制数", "预算数"}));
  // The report's own names for them are the form's.
  EXPECT_EQ(Items(w->cobBType), (std::vector<std::string>{kControlFiguresText, kBudgetFiguresText}));
  EXPECT_EQ(w->cobBType->ItemIndex(), 0);
  EXPECT_EQ(w->cobBType->Style(), csDropDownList);
  EXPECT_EQ(w->cobMid->Style(), csDropDown);
  EXPECT_FALSE(w->cobMid->Visible());
  EXPECT_TRUE(w->cobBType->OnChange);
  EXPECT_TRUE(w->cobMid->OnChange);

  // Menus: captions, images, short cuts, visibility, in order.
  struct TItem {
    TMenuItem* item;
    const char* caption;
    int image;
    TShortCut shortCut;
    bool visible, handler;
  };
  const TItem option[] = {{w->N6, "打印设置(&R)", 3, 0, false, false},
                          {w->N7, "-", -1, 0, false, false},
                          {w->N8, "关闭窗口(&X)", 0, 0, true, true}};
  const TItem data[] = {{w->N4, "打印(&P)", 1, TShortCut(scCtrl | 'P'), true, true},
                        {w->N5, "打印预览(&V)", 2, 0, true, true},
                        {w->N1, "-", -1, 0, true, false},
                        {w->EXCEL1, "导出EXCEL(&E)", 5, 0, true, true}};
  // An ASSERT inside the lambda ends only that menu's check, so the second menu is still examined.
  // The handler column asks whether OnClick is set at all, and the hidden print setup item is
  // expected to have none.
  auto check = [](TMenuItem* parent, const TItem* items, int n) {
    ASSERT_EQ(parent->Count(), n);
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(items[i].caption);
      EXPECT_EQ(parent->Items(i), items[i].item);
      EXPECT_EQ(items[i].item->Caption(), items[i].caption);
      EXPECT_EQ(items[i].item->ImageIndex(), items[i].image);
      EXPECT_EQ(items[i].item->ShortCut(), items[i].shortCut);
      EXPECT_EQ(items[i].item->Visible(), items[i].visible);
      EXPECT_EQ(bool(items[i].item->OnClick), items[i].handler);
    }
  };
  check(w->mitemOption, option, 3);
  check(w->mitemDataVind, data, 4);
  EXPECT_EQ(w->mnuChildMain->Images(), w->imgList);
  // Every command of a menu has its own accelerator letter.
  for (TMenuItem* menu : {w->mitemOption, w->mitemDataVind}) {
    // Letters are compared in upper case, and insert reports false for a letter already in the
    // set. The data menu gives P, V and E, the option menu R and X, so hidden items count too.
    // Separators have no letter and are skipped.
    std::set<char> letters;
    for (int i = 0; i < menu->Count(); ++i) {
      const std::string& caption = menu->Items(i)->Caption();
      if (caption == "-") continue;
      const size_t amp = caption.find('&');
      // The ampersand must exist and must not be the last character, because the letter after it
      // is read next.
      ASSERT_TRUE(amp != std::string::npos && amp + 1 < caption.size()) << caption;
      EXPECT_TRUE(letters.insert(char(std::toupper(caption[amp + 1]))).second) << caption;
    }
  }

  // The report area: the left panel and the lower area are hidden.
  EXPECT_FALSE(w->pnlLeft->Visible());
  EXPECT_EQ(w->pnlLeft->Width(), 193);
  EXPECT_EQ(w->Panel1->Parent(), w->pnlLeft);
  EXPECT_EQ(w->Panel2->Parent(), w->pnlLeft);
  EXPECT_EQ(w->Panel1->Align(), alTop);
  EXPECT_EQ(w->Panel2->Align(), alBottom);
  EXPECT_EQ(w->trvList->Images(), w->ImageList1);
  EXPECT_EQ(w->trvList->StateImages(), w->ImageList1);
  EXPECT_FALSE(w->Splitter2->Visible());
  EXPECT_EQ(w->Splitter2->Align(), alBottom);
  EXPECT_EQ(w->pnlBTop->Align(), alClient);
  EXPECT_EQ(w->pnlTopMessage->Align(), alTop);
  EXPECT_EQ(w->pnlTopMessage->Height(), 22);
  EXPECT_EQ(w->pnlBBotton->Align(), alBottom);
  EXPECT_EQ(w->pnlBBotton->Height(), 22);
  EXPECT_FALSE(w->pnlRightBottom->Visible());
  EXPECT_EQ(w->pnlRightBottom->Height(), 0);
  EXPECT_EQ(w->cllBudget->Parent(), w->pnlRightTop);
  EXPECT_EQ(w->cllExpExcel->Parent(), w->pnlRightTop);
  EXPECT_EQ(w->cllBudget->Align(), alClient);
  EXPECT_TRUE(w->cllBudget->Visible());
  EXPECT_FALSE(w->cllExpExcel->Visible());
  EXPECT_EQ(w->cbNum->Parent(), w->pnlTopMessage);
  EXPECT_EQ(w->cbNum->Caption(), "连续打印(&C)");
  EXPECT_FALSE(w->cbNum->Visible());
  EXPECT_FALSE(w->cbNum->Checked());
  EXPECT_EQ(w->cbNum->Font()->Color(), clNavy);
  EXPECT_EQ(w->pnprocess->Parent(), w);
  EXPECT_FALSE(w->pnprocess->Visible());
  EXPECT_EQ((std::vector<int>{w->pnprocess->Width(), w->pnprocess->Height()}), (std::vector<int>{381, 81}));
  EXPECT_EQ(w->Label8->Caption(), "正在提取数据：");
  EXPECT_EQ(w->Label6->Caption(), "进度：");
  EXPECT_EQ(w->ProgressBar1->Parent(), w->pnprocess);
  EXPECT_EQ(w->ProgressBar1->Width(), 350);
  EXPECT_EQ(w->sd->Owner(), w);
  // Replacing an existing file is asked first.
  EXPECT_TRUE(w->sd->Options().Contains(ofOverwritePrompt));
  // The window's own icon, at the four sizes of its pictures.
  ASSERT_EQ(w->Icon()->Images().size(), 4u);
  // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
  EXPECT_EQ(w->Icon()->Images()[0].substr(1, 3), "PNG");

  // The two tree components sit on the hidden tree, idle.
  ASSERT_NE(w->dtrvEid, nullptr);
  EXPECT_EQ(w->dtrvEid->TreeView(), w->trvList);
  EXPECT_FALSE(w->dtrvEid->Active());
  EXPECT_TRUE(w->dtrvEid->LoadAll());
  EXPECT_EQ(w->dtrvEid->AutoExpandKind(), aekFirstLeaf);
  EXPECT_TRUE(w->dtrvEid->SyncDataLoad());
  EXPECT_EQ(w->trvList->Items()->Count(), 0);
  ASSERT_NE(w->ctrvList, nullptr);
  EXPECT_EQ(w->ctrvList->TreeViewWindow(), w->trvList);
  EXPECT_FALSE(w->ctrvList->Active());
  EXPECT_EQ(
      (std::vector<int>{w->ctrvList->StateIdxEmpty(), w->ctrvList->StateIdxChecked(), w->ctrvList->StateIdxGrayed()}),
      (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(w->ctrvList->NodeTextAsHint());

  // Images: six for commands (the fifth unused, so empty), five for the tree.
  ASSERT_EQ(w->imgList->Count(), 6);
  ASSERT_EQ(w->ImageList1->Count(), 5);
  for (TImageList* list : {w->imgList, w->ImageList1}) {
    EXPECT_EQ(list->Width(), 16);
    EXPECT_EQ(list->Height(), 16);
    std::set<std::vector<uint32_t>> distinct;
    for (int i = 0; i < list->Count(); ++i) {
      const auto& px = list->Image(i).Pixels;
      // The top byte of a pixel is its opacity, so a picture counts as drawn when at least one
      // pixel is not fully transparent. Only index 4 of the command images may be empty.
      bool drawn = std::any_of(px.begin(), px.end(), [](uint32_t p) { return (p >> 24) != 0; });
      EXPECT_EQ(drawn, !(list == w->imgList && i == 4)) << i;
      distinct.insert(px);
    }
    // A set drops equal pictures, so equal counts prove that no two images of a list are alike.
    // The single empty image counts as one picture of its own.
    EXPECT_EQ(int(distinct.size()), list->Count());
  }
}

// Opens the window for three kinds of user and checks the state derived from the sign-in, the
// filled list, the enabled commands and the summary table.
TEST_F(ReportWindowTest, ShowingFixesTheStateFillsTheListAndTheSummaryTable)
{
  // A six-character code is cut to its first three characters, which then select the units: 101001
  // gives 101. The three-character code 104 gives an empty prefix and so every unit, and it gets
  // no level name even with the level flag 1.
  struct TCase {
    std::string code, levelFlag, prefix, level;
  } cases[] = {
      {"101001", "1", "101", "部门"},  // a department-level user
      {"101001", "0", "101", ""},
      {"104", "1", "", ""},  // three characters: every unit
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.code + " " + c.levelFlag);
    TbfrmTalvenor* w = Open(c.code, c.levelFlag);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->State().FBType, "0");
    EXPECT_EQ(w->State().FDeptCode, c.prefix);
    EXPECT_EQ(w->State().FLevelName, c.level);
    EXPECT_EQ(w->State().FSubTitle, "（按‘二上’预算数核定）");
    EXPECT_TRUE(w->cllBudget->WorkbookReadonly());
    EXPECT_EQ(w->cobMid->Text(), kAll);
    EXPECT_EQ(w->cobMid->Items()->Count() > 1, true);
    EXPECT_EQ(Commands(w), std::vector<bool>(6, true));
    EXPECT_TRUE(w->tbnExit->Enabled());
    std::vector<std::string> shown = Shown(w->cllBudget);
    EXPECT_EQ(shown, Expected(w, "", kAll));
    ASSERT_FALSE(shown.empty());
    // The title is the first cell, up to the first bar. It starts with the name the host holds for
    // the signed-in department, so a title built from another department would show here.
    EXPECT_EQ(shown[0].substr(0, shown[0].find('|')),
              Context->Department()->GetField(3)->Value().AsText() + "2013年国库集中支付改革范围划分汇总建议表");
    // The window is freed and the posted calls run before the next case, because Open expects to
    // find a single window.
    TObject::Free(w);
    Drain();
  }
}

// The list depends on how it was filled. The first showing takes lines of every status, a change
// of the budget type narrows the choice, so going back to the first type does not bring back the
// first list.
TEST_F(ReportWindowTest, ListFiltersOfTheShowingAndOfABudgetTypeChangeCountDifferentRows)
{
  TbfrmTalvenor* w = Open("101001");
  ASSERT_NE(w, nullptr);
  // The showing counts rows of every status: the status-0 fund nature 51 is there.
  EXPECT_EQ(Items(w->cobMid), (std::vector<std::string>{kAll, "公共财政预算资金", "基金预算资金", "财政专户管理资金",
                                                        "国有资本经营预算资金", "其他'资金"}));
  // Type 1 is picked first and type 0 second. The second step returns to the type of the first
  // showing and must give five entries where that showing gave six: the last fund nature is gone.
  struct TPick {
    int index;
    std::string bType, subTitle;
    std::vector<std::string> list;
  } picks[] = {
      {1, "1", "（按部门预算数核定）", {kAll, "公共财政预算资金", "国有资本经营预算资金"}},
      {0,
       "0",
       "（按‘二上’预算数核定）",
       {kAll, "公共财政预算资金", "基金预算资金", "财政专户管理资金", "国有资本经营预算资金"}},
  };
  for (const TPick& p : picks) {
    SCOPED_TRACE(p.index);
    // Picks the entry as a user would, including the change handler. The state, the list and the
    // grid checked below are all results of that handler.
    w->cobBType->UserSelect(p.index);
    EXPECT_TRUE(Errors.empty()) << Errors.front();
    EXPECT_EQ(w->State().FBType, p.bType);
    EXPECT_EQ(w->State().FSubTitle, p.subTitle);
    EXPECT_EQ(w->State().FDeptCode, "101");
    EXPECT_EQ(Items(w->cobMid), p.list);
    EXPECT_EQ(w->cobMid->Text(), kAll);
    EXPECT_EQ(Shown(w->cllBudget), Expected(w, "", kAll));
  }
}

// Walks one department through a type without lines, one with lines and back. The same reason must
// reach the error, the strip at the bottom and the button hint, and must disappear from the strip
// and the hint once lines are found.
TEST_F(ReportWindowTest, CommandsFollowWhetherTheBudgetTypeFindsFundNaturesAndSayWhyTheyAreDisabled)
{
  // A department whose only line is of budget type 1.
  Exec({"INSERT INTO pubdept (eid, ename, class, leafflag, specialaccount) VALUES ('105001','水务局机关',3,'1','否')",
        "INSERT INTO busibudgetadj (adjid, datayear, eid, mid, bid, iid, pid, IPid, BKid, BType, BTypeChild, status, "
        "deptclass, BudgMoney) VALUES (900,2013,'105001','12','2129901','30201','10','11','21','1','1','1',3,25000)"});
  TbfrmTalvenor* w = Open("105001", "0", true);
  ASSERT_NE(w, nullptr);
  // Common start of both messages: department name, code prefix and year. The message after a pick
  // also names the status, because only then does the list filter on it, so the two texts continue
  // differently.
  const std::string noLines = "部门“水务局机关”（单位编码前缀“105”）2013年没有控制数";
  struct TStep {
    int pick;  // -1: the showing
    std::vector<std::string> list;
    bool enabled;
    std::string reason;  // the start of the error, the hint and the message strip
  } steps[] = {
      {-1, {}, false, noLines + "的预算调整数据"},
      {1, {kAll, "基金预算资金"}, true, ""},
      {0, {}, false, noLines + "（状态为1）的预算调整数据"},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.pick);
    // The change handler raises the error when nothing is found, so the pick goes through User.
    // The value -1 checks the state that Open left behind.
    if (s.pick >= 0) User(w, [&] { w->cobBType->UserSelect(s.pick); });
    EXPECT_EQ(Items(w->cobMid), s.list);
    EXPECT_EQ(w->cobMid->Text(), s.list.empty() ? "" : kAll);
    EXPECT_EQ(Commands(w), std::vector<bool>(6, s.enabled));
    EXPECT_TRUE(w->tbnExit->Enabled());
    EXPECT_TRUE(w->N8->Enabled());
    // The grid shows the summary table either way.
    EXPECT_EQ(Shown(w->cllBudget), Expected(w, "", w->cobMid->Text()));
    if (s.reason.empty()) {
      EXPECT_TRUE(Errors.empty()) << Errors.front();
      EXPECT_EQ(w->pnlBottonMessage->Caption(), "");
      EXPECT_EQ(w->tbnPrint->Hint(), "");
    } else {
      ASSERT_EQ(Errors.size(), 1u);
      // Searching backwards from position 0 can only match at the start, so this tests that the
      // message begins with the reason.
      EXPECT_EQ(Errors[0].rfind(s.reason, 0), 0u) << Errors[0];
      EXPECT_EQ(w->pnlBottonMessage->Caption(), Errors[0]);
      EXPECT_EQ(w->tbnPrint->Hint(), Errors[0]);
    }
    // Each step must start without errors, because the next one expects exactly one or none.
    Errors.clear();
  }

  // Fund natures that the list cannot find at all are named as the cause.
  TObject::Free(w);
  Drain();
  // The list takes fund natures whose leaf flag is not 1. With every row set to 1 nothing can be
  // listed for any department, and the message has to name the table and not the department's
  // lines.
  Exec({"UPDATE pubmoneykind SET leafflag='1'"});
  w = Open("101001", "0", true);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("资金性质表pubmoneykind中没有一级资金性质"), std::string::npos) << Errors[0];
  EXPECT_EQ(Commands(w), std::vector<bool>(6, false));
}

// The code's prefix selects units through a LIKE pattern. In such a pattern an underscore stands
// for any one character and a percent sign for any sequence, so the prefix 1_1 would also find the
// units of 101. The window must refuse such a code and keep its commands disabled.
TEST_F(ReportWindowTest, ADepartmentCodeThatALikePatternReadsAsAWildcardIsRefusedBeforeAnyStatement)
{
  // 1_1001 would match the units of 101 (and %01001 every unit); each is
  // a department of its own, without lines.
  for (const std::string code : {"1_1001", "%01001", "1\\1001", "1[1001"}) {
    SCOPED_TRACE(code);
    // The department really exists under the odd code. The refusal therefore comes from the
    // characters in the code and not from a department that cannot be found.
    Exec({"INSERT INTO pubdept (eid, ename, class, leafflag, specialaccount) VALUES ('" + code +
          "','通配局',2,'1','否')"});
    TakeDefQueryFailure();
    TbfrmTalvenor* w = Open(code, "0", true);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("部门编码“" + code + "”含有字符"), std::string::npos) << Errors[0];
    EXPECT_TRUE(Items(w->cobMid).empty());
    EXPECT_EQ(Commands(w), std::vector<bool>(6, false));
    // No other department's numbers under this title, after a pick either.
    Errors.clear();
    // The refusal has to hold for each later fill as well, not just for the first showing, so a
    // pick gives one more error and still no list.
    User(w, [&] { w->cobBType->UserSelect(1); });
    EXPECT_EQ(Errors.size(), 1u);
    EXPECT_TRUE(Items(w->cobMid).empty());
    for (const std::string& line : Shown(w->cllBudget)) EXPECT_EQ(line.find("教育"), std::string::npos) << line;
    Errors.clear();
    TObject::Free(w);
    Drain();
  }
}

// Uses the cursor as a probe. The window sets the hourglass when a layout starts and restores the
// cursor when it ends, so the handler sees the progress panel at exactly these two moments.
TEST_F(ReportWindowTest, ProgressDisplayRunsCentredWithTheHourglassWhileATableIsLaidOut)
{
  TbfrmTalvenor* w = Open("101001");
  ASSERT_NE(w, nullptr);
  std::vector<std::string> seen;
  // The start record has the form: start VISIBLE LEFT,TOP POSITION/MAX. The end record has the
  // form: end VISIBLE FULL, where FULL is 1 when the bar has reached its maximum.
  Screen->OnCursorChange = [&](TCursor c) {
    if (c == crHourGlass)
      seen.push_back("start " + std::to_string(w->pnprocess->Visible()) + " " + std::to_string(w->pnprocess->Left()) +
                     "," + std::to_string(w->pnprocess->Top()) + " " + std::to_string(w->ProgressBar1->Position()) +
                     "/" + std::to_string(w->ProgressBar1->Max()));
    else
      seen.push_back("end " + std::to_string(w->pnprocess->Visible()) + " " +
                     std::to_string(w->ProgressBar1->Position() == w->ProgressBar1->Max()));
  };
  // A size other than the stored one shows that the panel is centred for the window as it is now.
  // The expected corner is half of the client area left over by the 381 by 81 panel.
  w->SetBounds(w->Left(), w->Top(), 901, 700);
  const int left = (w->ClientWidth() - 381) / 2, top = (w->ClientHeight() - 81) / 2;
  w->cobBType->UserSelect(0);
  // The handler refers to local variables and must be gone before they are.
  Screen->OnCursorChange = nullptr;
  ASSERT_EQ(seen.size(), 2u);
  // The first eight characters say that the panel was visible. The text up to the next blank is
  // its corner, and the part after the last blank begins with 0/, an empty bar. At the end the
  // panel is still visible with a full bar, and it is hidden only after the cursor has changed
  // back.
  EXPECT_EQ(seen[0].substr(0, 8), "start 1 ");
  EXPECT_EQ(seen[0].substr(8, seen[0].find(' ', 8) - 8), std::to_string(left) + "," + std::to_string(top));
  EXPECT_EQ(seen[0].substr(seen[0].rfind(' ') + 1, 2), "0/");
  EXPECT_EQ(seen[1], "end 1 1");
  EXPECT_FALSE(w->pnprocess->Visible());
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

// Button and menu item must both preview the grid on screen itself. The unchanged content version
// and rows prove that no statement was run again for it.
TEST_F(ReportWindowTest, PreviewShowsTheVisibleGridWithPageNumbersWithoutRefillingIt)
{
  TbfrmTalvenor* w = Open("101001");
  ASSERT_NE(w, nullptr);
  // The hook captures nothing, so it can reach only static variables. Such a variable keeps its
  // content between runs of the test in one process and is cleared first.
  static std::vector<const grid::TGridReport*> previews;
  previews.clear();
  grid::TGridReport::SetPreviewHook([](grid::TGridReport& r) { previews.push_back(&r); });
  const uint64_t version = w->cllBudget->ContentVersion();
  const auto shown = Shown(w->cllBudget);
  w->tbnPrintView->Click();
  w->N5->Click();
  ASSERT_EQ(previews.size(), 2u);
  EXPECT_EQ(previews[0], &w->cllBudget->Report());
  EXPECT_EQ(previews[1], &w->cllBudget->Report());
  EXPECT_EQ(w->cllBudget->ContentVersion(), version);
  EXPECT_EQ(Shown(w->cllBudget), shown);
  // The page setup has a left, a centre and a right footer. In the centre text &S stands for the
  // number of pages and &P for the current page, which is printed as 共1页第1页 on a table of one
  // page.
  const grid::TPageSetup& page = w->cllBudget->Report().Workbook().Sheet(0).Page();
  EXPECT_EQ((std::vector<std::string>{page.Footer[0], page.Footer[1], page.Footer[2]}),
            (std::vector<std::string>{"", "共&S页第&P页", ""}));
}

// The preview has a print function of its own. It must use the same printer file as the print
// command, report the job in the same way and return whether it succeeded.
TEST_F(ReportWindowTest, ThePreviewsOwnPrintPrintsWhereThePrintCommandDoesAndSaysWhere)
{
  SiteParams = {{"fund_natures", "visible"}};
  TbfrmTalvenor* w = Open("101001");
  ASSERT_NE(w, nullptr);
  w->cobMid->UserSelect(1);
  const std::string pdf = (Out / "printer.pdf").string();
  Application->Printer().SetPdfFile(pdf);
  std::vector<std::string> printed;
  // Collects the file of each finished job. It refers to a local list, so it is removed as soon as
  // the preview has returned.
  Application->Printer().OnJobPrinted = [&](const std::string& file, const std::string&, int) {
    printed.push_back(file);
  };
  // The clerk presses the preview's print button.
  static bool previewPrinted;
  previewPrinted = false;
  // PreviewPrint gives a callable, which is first checked to be set and then called. Its result is
  // kept in a static variable because the hook cannot capture.
  grid::TGridReport::SetPreviewHook([](grid::TGridReport& r) {
    ASSERT_TRUE(r.PreviewPrint());
    previewPrinted = r.PreviewPrint()();
  });
  w->tbnPrintView->Click();
  Application->Printer().OnJobPrinted = nullptr;
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_TRUE(previewPrinted);
  EXPECT_EQ(printed, (std::vector<std::string>{pdf}));
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("公共财政预算资金范围划分明细建议表"), std::string::npos) << text;
  EXPECT_NE(text.find("共1页第1页"), std::string::npos) << text;
  // A print that fails is the application's error, and the preview stays.
  Application->Printer().SetPdfFile((Out / "no-such-folder" / "printer.pdf").string());
  w->tbnPrintView->Click();
  EXPECT_FALSE(previewPrinted);
  EXPECT_EQ(Errors.size(), 1u);
}

// The print button and the menu item each get a run of their own, and both must print the same
// table without moving the selection in the list.
TEST_F(ReportWindowTest, PrintWritesTheVisibleTableIntoThePrinterPdf)
{
  TbfrmTalvenor* w = Open("101001");
  ASSERT_NE(w, nullptr);
  const std::string pdf = (Out / "printer.pdf").string();
  for (TObject* command : {static_cast<TObject*>(w->tbnPrint), static_cast<TObject*>(w->N4)}) {
    // Without the removal the file of the first command could satisfy the check of the second.
    fs::remove(pdf);
    Application->Printer().SetPdfFile(pdf);  // a run of its own: its one job goes into the file
    if (command == w->tbnPrint) w->tbnPrint->Click();
    else w->N4->Click();
    ASSERT_TRUE(Errors.empty()) << Errors.front();
    std::string text = PdfText(pdf);
    EXPECT_NE(text.find(kEdu + "2013年国库集中支付改革范围划分汇总建议表"), std::string::npos) << text;
    EXPECT_NE(text.find("共1页第1页"), std::string::npos) << text;
  }
  EXPECT_EQ(w->cobMid->Text(), kAll);
}

// The fund nature list, its label and the continuous box are hidden by the form and appear only
// when the site parameter has the value visible. The test then goes the clerk's whole way: pick,
// print, continuous export.
TEST_F(ReportWindowTest, ASiteThatShowsTheFundNaturesLetsTheClerkPickPrintAndExportADetailTable)
{
  // Without the setting, and with another value, the stored form's hiding holds.
  for (const char* value : {"", "hidden"}) {
    SCOPED_TRACE(value);
    SiteParams = {{"fund_natures", value}};
    TbfrmTalvenor* w = Open("101001");
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->cobMid->Visible());
    EXPECT_FALSE(w->cbNum->Visible());
    EXPECT_FALSE(w->pnlLeft->Visible());
    // Closing and then processing messages lets the window go before the next Open, which accepts
    // only one.
    w->Close();
    Application->ProcessMessages();
  }
  SiteParams = {{"fund_natures", "visible"}};
  TbfrmTalvenor* w = Open("101001");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Label1->Visible());
  EXPECT_TRUE(w->cobMid->Visible());
  EXPECT_TRUE(w->cbNum->Visible());
  EXPECT_FALSE(w->pnlLeft->Visible());
  // Both lists on the panel, side by side, inside the tool bar.
  for (TControl* c : {static_cast<TControl*>(w->Label1), static_cast<TControl*>(w->cobMid)}) {
    // The controls must lie within the panel's height, to the right of the budget type list and
    // within the panel's width. The panel has to be widened when they are shown, and it must still
    // fit on the tool bar.
    EXPECT_LE(c->Top() + c->Height(), w->pnlType->Height());
    EXPECT_GE(c->Left(), w->cobBType->Left() + w->cobBType->Width());
    EXPECT_LE(c->Left() + c->Width(), w->pnlType->Width());
  }
  EXPECT_LE(w->pnlType->Left() + w->pnlType->Width(), w->tblChildMain->Width());
  // The clerk picks a fund nature: its table is shown and printed.
  ASSERT_GE(w->cobMid->Items()->Count(), 2);
  ASSERT_EQ((*w->cobMid->Items())[1], "公共财政预算资金");
  w->cobMid->UserSelect(1);
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  // The first fund nature in the list has the code 11, so the detail layout of that code is what
  // the grid must hold.
  EXPECT_EQ(Shown(w->cllBudget), Expected(w, "11", "公共财政预算资金"));
  const std::string pdf = (Out / "printer.pdf").string();
  Application->Printer().SetPdfFile(pdf);
  w->tbnPrint->Click();
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_NE(PdfText(pdf).find("公共财政预算资金范围划分明细建议表"), std::string::npos);
  // Every table in one go, from the window's own box; the host hears of each file.
  std::vector<std::string> exported;
  // Called once for each file written. The handler refers to a local list and is removed right
  // after the export.
  Application->OnFileExported = [&](const std::string& file) { exported.push_back(file); };
  const fs::path folder = ContinuousExport(w);
  Application->OnFileExported = nullptr;
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(exported.size(), size_t(w->cobMid->Items()->Count()));
  // The summary is the list's first entry and is written first. File names of a continuous export
  // begin with the year, while the name proposed for a single export begins with the department.
  EXPECT_EQ(exported.front(), (folder / "2013年国库集中支付改革控制数汇总范围划分建议表.xls").string());
  EXPECT_TRUE(fs::exists(folder / "2013年国库集中支付改革控制数汇总范围划分建议表.xls"));
  EXPECT_TRUE(fs::exists(folder / "2013年国库集中支付改革控制数公共财政预算资金范围划分建议表.xls"));
}

// Continuous print selects and prints each list entry in turn. Unlike the continuous export, it
// leaves the list and the visible grid on the last entry.
TEST_F(ReportWindowTest, ContinuousPrintPrintsEveryEntryAndRestsOnTheLast)
{
  TbfrmTalvenor* w = Open("101001");
  ASSERT_NE(w, nullptr);
  w->cobBType->UserSelect(1);  // <全部>, 公共财政预算资金, 国有资本经营预算资金
  const std::string pdf = (Out / "printer.pdf").string();
  Application->Printer().SetPdfFile(pdf);
  w->cbNum->SetChecked(true);
  // Every job is kept: the first in the printer's file, the others beside it.
  w->tbnPrint->Click();
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(w->cobMid->ItemIndex(), 2);
  EXPECT_EQ(w->cobMid->Text(), "国有资本经营预算资金");
  EXPECT_EQ(Shown(w->cllBudget), Expected(w, "31", "国有资本经营预算资金"));
  const std::string title = kEdu + "2013年国库集中支付改革";
  // The first job takes the printer's file name and the following ones get a running number before
  // the extension. Each file may hold the title of its own table only, which the inner loop checks
  // against the other two titles.
  const std::pair<std::string, std::string> jobs[] = {
      {"printer.pdf", title + "范围划分汇总建议表"},
      {"printer-2.pdf", title + "公共财政预算资金范围划分明细建议表"},
      {"printer-3.pdf", title + "国有资本经营预算资金范围划分明细建议表"},
  };
  for (const auto& [file, table] : jobs) {
    SCOPED_TRACE(file);
    std::string text = PdfText((Out / file).string());
    EXPECT_NE(text.find(table), std::string::npos) << text;
    for (const auto& [other, otherTable] : jobs) {
      if (other == file) continue;
      EXPECT_EQ(text.find(otherTable), std::string::npos) << text;
    }
  }
  // The list has three entries, so a fourth file would mean that an entry was printed twice.
  EXPECT_FALSE(fs::exists(Out / "printer-4.pdf"));
}

// Follows a single export from the proposed name to the written workbook, first from the button
// and then from the menu, with a cancelled dialog and with the newer file format.
TEST_F(ReportWindowTest, ExportAsksForTheFileUnderItsProposedNameAndWritesNumbers)
{
  TbfrmTalvenor* w = Open("101001");
  ASSERT_NE(w, nullptr);
  const fs::path file = Out / "汇总.xls";
  std::vector<bool> readonlyAtDialog;
  // The visible grid is normally read-only. The export lifts this before the dialog opens and
  // restores it afterwards, on success and on cancel, so the recorded value is false while the
  // checks after the clicks expect true.
  Answers->AtDialog = [&] { readonlyAtDialog.push_back(w->cllBudget->WorkbookReadonly()); };
  Answers->Files = {file.string()};
  const uint64_t version = w->cllBudget->ContentVersion();
  w->tbtnExcel->Click();
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(Answers->Proposed,
            (std::vector<std::string>{kFilter + kEdu + "2013年国库集中支付改革控制数汇总范围划分建议表.xls"}));
  EXPECT_EQ(readonlyAtDialog, std::vector<bool>{false});
  EXPECT_TRUE(w->cllBudget->WorkbookReadonly());
  // An unchanged version shows that the export did not refill the grid on screen.
  EXPECT_EQ(w->cllBudget->ContentVersion(), version);
  EXPECT_EQ(Answers->Messages, (std::vector<std::string>{"Sorvandt 7.1-提示信息|数据导出成功。|" +
                                                         std::to_string(MB_OK | MB_ICONINFORMATION)}));
  auto cells = ReadXls(file.string());
  // Row 0, column 0, kind text: the title must stand in the first cell of the sheet.
  EXPECT_TRUE(HasLine(cells, "0 0 1 '" + kEdu + "2013年国库集中支付改革范围划分汇总建议表'")) << cells.size();
  EXPECT_GT(CountKind(cells, 2), 0);  // amounts as numbers
  EXPECT_TRUE(Answers->FolderTitles.empty());

  // The same from the menu, on the budget type 预算数; cancelling writes nothing.
  w->cobBType->UserSelect(1);
  Answers->Messages.clear();
  Answers->Proposed.clear();
  w->EXCEL1->Click();
  EXPECT_EQ(Answers->Proposed,
            (std::vector<std::string>{kFilter + kEdu + "2013年国库集中支付改革预算数汇总范围划分建议表.xls"}));
  EXPECT_TRUE(Answers->Messages.empty());
  EXPECT_TRUE(w->cllBudget->WorkbookReadonly());
  // The output folder holds just the workbook of the first export, so the cancelled dialog created
  // no file, not even a temporary one.
  EXPECT_EQ(std::distance(fs::directory_iterator(Out), fs::directory_iterator()), 1);

  // A name ending in .xlsx (the second file type) gives an Office Open XML workbook.
  const fs::path xlsx = Out / "汇总.xlsx";
  Answers->Files = {xlsx.string()};
  w->EXCEL1->Click();
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  // The messages were cleared before the cancelled export, so this single one belongs to the .xlsx
  // file.
  EXPECT_EQ(Answers->Messages.size(), 1u);
  std::string out;
  const char* script = "import sys, openpyxl\nprint(openpyxl.load_workbook(sys.argv[1]).active['A1'].value)\n";
  // The leading colons choose the helper above. Inside a test body the plain name would find the
  // Run member of the test framework's own class first.
  EXPECT_EQ(::Run("/usr/bin/python3 -c " + Quote(script) + " " + Quote(xlsx.string()), out), 0);
  EXPECT_EQ(out, kEdu + "2013年国库集中支付改革范围划分汇总建议表\n");
}

// A continuous export asks once for a folder and never for a file name. The test covers a
// cancelled choice, a full export and the state of the window after each.
TEST_F(ReportWindowTest, ContinuousExportWritesOneFilePerEntryIntoTheChosenFolder)
{
  // A fund nature whose name holds path separators must stay in the folder.
  Exec({"INSERT INTO pubmoneykind (mid, mname, leafflag) VALUES ('61','../上级/资金','0')",
        "INSERT INTO busibudgetadj (adjid, datayear, eid, mid, bid, iid, pid, IPid, BKid, BType, BTypeChild, status, "
        "deptclass, BudgMoney) VALUES (901,2013,'101001','61','2050201','30101','10','11','21','1','1','1',1,4200)"});
  TbfrmTalvenor* w = Open("101001");
  ASSERT_NE(w, nullptr);
  w->cobBType->UserSelect(1);
  ASSERT_EQ(Items(w->cobMid),
            (std::vector<std::string>{kAll, "公共财政预算资金", "国有资本经营预算资金", "../上级/资金"}));
  const auto shown = Shown(w->cllBudget);
  w->cbNum->SetChecked(true);
  const fs::path folder = Out / "out";
  fs::create_directories(folder);

  // With no queued folder the user cancels. The list must stay on its first entry, since no entry
  // may be visited before a folder is known.
  Answers->Folders = {};  // cancelled: nothing filled or written
  w->tbtnExcel->Click();
  EXPECT_EQ(Answers->FolderTitles, std::vector<std::string>{"请选择保存路径"});
  EXPECT_TRUE(Answers->Messages.empty());
  EXPECT_EQ(w->cobMid->ItemIndex(), 0);

  Answers->Folders = {folder.string()};
  w->tbtnExcel->Click();
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_TRUE(Answers->Proposed.empty());
  EXPECT_EQ(Answers->Messages.size(), 1u);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  const std::string head = "2013年国库集中支付改革预算数";
  // Path separators in a name become underscores while the dots inside the file name stay, so
  // ../上级/资金 appears as .._上级_资金 and the file lands in the chosen folder.
  EXPECT_EQ(names, (std::set<std::string>{head + "汇总范围划分建议表.xls", head + "公共财政预算资金范围划分建议表.xls",
                                          head + "国有资本经营预算资金范围划分建议表.xls",
                                          head + ".._上级_资金范围划分建议表.xls"}));
  // The export folder is the only entry of its parent, so no file was written one level above the
  // chosen folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(Out), fs::directory_iterator()), 1);
  auto detail = ReadXls((folder / (head + "公共财政预算资金范围划分建议表.xls")).string());
  EXPECT_TRUE(HasLine(detail, "0 0 1 '" + kEdu + "2013年国库集中支付改革公共财政预算资金范围划分明细建议表'"));
  EXPECT_GT(CountKind(detail, 2), 0);
  // The list returns to the entry whose table the visible grid keeps.
  EXPECT_EQ(w->cobMid->ItemIndex(), 0);
  EXPECT_EQ(Shown(w->cllBudget), shown);
  EXPECT_TRUE(w->cllBudget->WorkbookReadonly());
}

// Entries are identified by their code and not by their displayed name. Each case makes the names
// hard to tell apart, and both the grid and the exported files must still hold three different
// tables.
TEST_F(ReportWindowTest, EveryEntryIsItsOwnFundNatureWhateverTheNamesAndNoFileReplacesAnother)
{
  const std::string head = "2013年国库集中支付改革预算数", tail = "范围划分建议表.xls";
  const std::string sum = kEdu + "2013年国库集中支付改革范围划分汇总建议表";
  const std::string d11 = kEdu + "2013年国库集中支付改革公共财政预算资金范围划分明细建议表";
  const std::string d31 = kEdu + "2013年国库集中支付改革国有资本经营预算资金范围划分明细建议表";
  // The key is what remains of the file name between the common head and tail. A name used once
  // stands alone. Where two entries would get the same name, the fund nature's code follows in
  // brackets, and the summary keeps its plain name.
  struct TCase {
    const char* what;
    std::vector<std::string> sql;
    std::map<std::string, std::string> files;  // file name part -> the title it holds
  } cases[] = {
      {"a name padded with a blank, as CHAR columns store it",
       {"UPDATE pubmoneykind SET mname = mname || ' ' WHERE mid = '11'"},
       {{"汇总", sum}, {"公共财政预算资金", d11}, {"国有资本经营预算资金", d31}}},
      {"a code padded with a blank, as CHAR columns hand it back",
       {"UPDATE pubmoneykind SET mid = '31 ' WHERE mid = '31'",
        "UPDATE busibudgetadj SET mid = '31 ' WHERE mid = '31'"},
       {{"汇总", sum}, {"公共财政预算资金", d11}, {"国有资本经营预算资金", d31}}},
      {"two fund natures of the same name",
       {"UPDATE pubmoneykind SET mname = '国有资本经营预算资金' WHERE mid = '11'"},
       {{"汇总", sum}, {"国有资本经营预算资金[11]", d11}, {"国有资本经营预算资金[31]", d31}}},
      {"names that one file name stands for",
       {"UPDATE pubmoneykind SET mname = '资金/甲' WHERE mid = '11'",
        "UPDATE pubmoneykind SET mname = '资金_甲' WHERE mid = '31'"},
       {{"汇总", sum}, {"资金_甲[11]", d11}, {"资金_甲[31]", d31}}},
      {"names of the summary's entry and of its file part",
       {"UPDATE pubmoneykind SET mname = '<全部>' WHERE mid = '11'",
        "UPDATE pubmoneykind SET mname = '汇总' WHERE mid = '31'"},
       {{"汇总", sum}, {"_全部_", d11}, {"汇总[31]", d31}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new database for each case, so the name changes of one do not reach the next. The window
    // of the previous case has been freed by then.
    Db = std::make_unique<TReportDb>(TSchemaEngine::SQLite);
    Exec(c.sql);
    TbfrmTalvenor* w = Open("101001");
    ASSERT_NE(w, nullptr);
    w->cobBType->UserSelect(1);
    ASSERT_EQ(w->cobMid->Items()->Count(), 3);
    // The visible grid takes each entry's own table too.
    std::vector<std::string> titles;
    for (int i = 0; i < 3; ++i) {
      w->cobMid->UserSelect(i);
      // A fill of the visible grid for each position in turn. Two entries with equal texts must
      // give different titles, which fails if the entry is looked up by its text.
      titles.push_back(Shown(w->cllBudget)[0].substr(0, Shown(w->cllBudget)[0].find('|')));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{sum, d11, d31}));
    w->cobMid->UserSelect(0);

    const fs::path folder = ContinuousExport(w);
    ASSERT_TRUE(Errors.empty()) << Errors.front();
    EXPECT_EQ(Answers->Messages.size(), 1u);
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) {
      std::string name = e.path().filename().string();
      ASSERT_EQ(name.rfind(head, 0), 0u) << name;
      ASSERT_GT(name.size(), head.size() + tail.size()) << name;
      // Lengths are counted in bytes, which works for UTF-8 because head and tail are complete
      // texts. For the summary the part left over is 汇总.
      const std::string part = name.substr(head.size(), name.size() - head.size() - tail.size());
      const auto cells = ReadXls(e.path().string());
      for (const std::string& line : cells)
        if (line.rfind("0 0 1 '", 0) == 0) files[part] = line.substr(7, line.size() - 8);
      // The state capital's table has a template of its own.
      const bool capital = std::any_of(
          cells.begin(), cells.end(), [](const std::string& l) { return l.find("'资本性支出'") != std::string::npos; });
      EXPECT_EQ(capital, files[part] == d31) << name;
    }
    EXPECT_EQ(files, c.files);
    TObject::Free(w);
    Drain();
  }
}

// File names are worked out for all entries before the first file is written. An entry whose name
// cannot be used therefore stops the whole export, and the folder stays empty instead of holding
// some of the tables.
TEST_F(ReportWindowTest, AContinuousExportWhoseFileNamesCannotAllBeWrittenWritesNone)
{
  struct TCase {
    const char* what;
    std::vector<std::string> sql;
    std::string errorPart;
  } cases[] = {
      {"a name too long for a file name",
       {"UPDATE pubmoneykind SET mname = '" +
        [] {
          // Sixty times two characters of three bytes each make 360 bytes, more than the 255 a
          // file name may have, although it is only 120 characters.
          std::string s;
          for (int i = 0; i < 60; ++i) s += "资金";
          return s;
        }() +
        "' WHERE mid = '31'"},
       "字节，超过文件系统允许的255字节"},
      {"codes that one file name stands for",
       {"UPDATE pubmoneykind SET mname = '甲', mid = '3/1' WHERE mid = '31'",
        "UPDATE busibudgetadj SET mid = '3/1' WHERE mid = '31'",
        "INSERT INTO pubmoneykind (mid, mname, leafflag) VALUES ('3_1','甲','0')",
        "UPDATE busibudgetadj SET mid = '3_1' WHERE mid = '11'"},
       "资金性质“甲”和“甲”的导出文件名相同"},
  };
  // In the second case both fund natures are named 甲, so the code would have to tell them apart.
  // The codes 3/1 and 3_1 become the same text once the slash is replaced, so no distinct names
  // are left and the export must refuse.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Db = std::make_unique<TReportDb>(TSchemaEngine::SQLite);
    Exec(c.sql);
    TbfrmTalvenor* w = Open("101001");
    ASSERT_NE(w, nullptr);
    w->cobBType->UserSelect(1);
    const fs::path folder = ContinuousExport(w);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find(c.errorPart), std::string::npos) << Errors[0];
    Errors.clear();
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(Answers->Messages.empty());
    TObject::Free(w);
    Drain();
  }
}

// Fixed-width columns return codes filled up with blanks. With 101001 and two blanks, both in the
// table and at sign-in, the prefix, the level name and every row must be the same as for the plain
// code.
TEST_F(ReportWindowTest, ADepartmentCodePaddedAsCharColumnsHandItBackMakesTheSameTable)
{
  TbfrmTalvenor* w = Open("101001", "1");
  ASSERT_NE(w, nullptr);
  const auto shown = Shown(w->cllBudget);
  TObject::Free(w);
  Drain();
  Exec({"UPDATE pubdept SET eid = '101001  ' WHERE eid = '101001'"});
  w = Open("101001  ", "1");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->State().FDeptCode, "101");
  EXPECT_EQ(w->State().FLevelName, "部门");
  EXPECT_EQ(Shown(w->cllBudget), shown);
}

// A continuous export visits every entry, so the window might be left showing one table while its
// state describes another. The single export and the print that follow must both give the summary,
// which the grid has shown all along.
TEST_F(ReportWindowTest, AfterAContinuousExportWhatIsShownIsWhatASingleExportAndAPrintMake)
{
  TbfrmTalvenor* w = Open("101001");
  ASSERT_NE(w, nullptr);
  w->cobBType->UserSelect(1);
  const auto shown = Shown(w->cllBudget);
  const std::string pdf = (Out / "printer.pdf").string();
  Application->Printer().SetPdfFile(pdf);
  fs::create_directories(Out / "a");
  // continuous:on export:a/ continuous:off export:b.xls print
  w->cbNum->SetChecked(true);
  Answers->Folders = {(Out / "a").string()};
  w->tbtnExcel->Click();
  // The box has to be cleared, or the next export would ask for a folder and the next print would
  // print every entry.
  w->cbNum->SetChecked(false);
  Answers->Files = {(Out / "b.xls").string()};
  w->tbtnExcel->Click();
  w->tbnPrint->Click();
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(w->cobMid->Text(), kAll);
  EXPECT_EQ(Shown(w->cllBudget), shown);
  const std::string sum = kEdu + "2013年国库集中支付改革范围划分汇总建议表";
  EXPECT_TRUE(HasLine(ReadXls((Out / "b.xls").string()), "0 0 1 '" + sum + "'"));
  EXPECT_NE(PdfText(pdf).find("范围划分汇总建议表"), std::string::npos);
}

// A double ends near 1.8e308, so already the second of the three added lines makes the sum
// infinite. The error must say where it happened, and the value must not appear in the grid.
TEST_F(ReportWindowTest, AnAmountThatIsNotFiniteIsAnErrorNamingTheTableTheRowAndTheColumn)
{
  // Three lines of 1e308 overflow their sum.
  std::vector<std::string> sql;
  // The keys run from 950 to 952 and so stay distinct from each other. The status and the budget
  // type match the table of the first showing.
  for (int i = 0; i < 3; ++i)
    sql.push_back(
        "INSERT INTO busibudgetadj (adjid, datayear, eid, mid, bid, iid, pid, IPid, BKid, BType, BTypeChild, "
        "status, deptclass, BudgMoney) VALUES (" +
        std::to_string(950 + i) + ",2013,'101001','11','2080101','30101','10','11','21','0','0','1',1,1e308)");
  Exec(sql);
  TbfrmTalvenor* w = Open("101001", "0", true);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(Errors.size(), 1u);
  // The grand total comes first in the statement's order.
  for (const char* part :
       {"表格“教育局机关2013年国库集中支付改革范围划分汇总建议表”", "“合计”一行", "金额列summ", "不是有限数（无穷大）"})
    EXPECT_NE(Errors[0].find(part), std::string::npos) << part << " in " << Errors[0];
  for (const std::string& line : Shown(w->cllBudget)) EXPECT_EQ(line.find("INF"), std::string::npos) << line;
  // Preview, print and export refuse the table: nothing is written.
  Errors.clear();
  Application->Printer().SetPdfFile((Out / "p.pdf").string());
  Answers->Files = {(Out / "e.xls").string()};
  // Each of the three commands must refuse with an error of its own. A file name is queued for the
  // export, so an export that went ahead would leave a file and be noticed.
  for (TToolButton* b : {w->tbnPrintView, w->tbnPrint, w->tbtnExcel}) User(w, [&] { b->Click(); });
  EXPECT_EQ(Errors.size(), 3u);
  EXPECT_FALSE(fs::exists(Out / "p.pdf"));
  EXPECT_FALSE(fs::exists(Out / "e.xls"));
  EXPECT_TRUE(Answers->Messages.empty());
}

// The tool button and the menu item must lead to the same end: after the posted calls have run,
// the window no longer exists.
TEST_F(ReportWindowTest, ExitClosesAndFreesTheWindow)
{
  for (int viaMenu : {0, 1}) {
    TbfrmTalvenor* w = Open("101001");
    ASSERT_NE(w, nullptr);
    if (viaMenu) w->N8->Click();
    else w->tbnExit->Click();
    Drain();
    EXPECT_TRUE(Windows().empty()) << viaMenu;
  }
}

// After a failed fill the window remembers that its table is not valid. Every command that would
// pass it on must refuse with the original cause until a later fill succeeds.
TEST_F(ReportWindowTest, AFailedStatementIsAnErrorAndItsTableIsNeitherPreviewedPrintedNorExported)
{
  TbfrmTalvenor* w = Open("101001");
  ASSERT_NE(w, nullptr);
  // The view's text is saved before the view is dropped, so the second half of the test can create
  // it again exactly as it was.
  const std::string view = TextOnDef("select sql from sqlite_master where name='vwbudgetadj'");
  Exec({"DROP VIEW vwbudgetadj"});
  User(w, [&] { w->cobBType->UserSelect(1); });
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("读取报表数据失败："), std::string::npos) << Errors[0];
  EXPECT_NE(Errors[0].find("no such table: vwbudgetadj"), std::string::npos) << Errors[0];

  // Every command that would hand the table on refuses it with that message.
  static int previews;
  previews = 0;
  grid::TGridReport::SetPreviewHook([](grid::TGridReport&) { ++previews; });
  const fs::path pdf = Out / "printer.pdf", file = Out / "汇总.xls", folder = Out / "all";
  fs::create_directories(folder);
  Application->Printer().SetPdfFile(pdf.string());
  struct TCommand {
    const char* name;
    bool continuous;
    TToolButton* button;
  } commands[] = {{"export", false, w->tbtnExcel},
                  {"continuous export", true, w->tbtnExcel},
                  {"print", false, w->tbnPrint},
                  {"continuous print", true, w->tbnPrint},
                  {"preview", false, w->tbnPrintView}};
  for (const TCommand& c : commands) {
    SCOPED_TRACE(c.name);
    Errors.clear();
    // Both kinds of answers are queued anew for each command. A command that wrongly went on would
    // get its file or folder and write there, and the checks after the loop would see it.
    Answers->Files = {file.string()};
    Answers->Folders = {folder.string()};
    w->cbNum->SetChecked(c.continuous);
    User(w, [&] { c.button->Click(); });
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("不能预览、打印或导出"), std::string::npos) << Errors[0];
    EXPECT_NE(Errors[0].find("no such table: vwbudgetadj"), std::string::npos) << Errors[0];
    EXPECT_TRUE(Answers->Messages.empty());
    EXPECT_TRUE(Answers->Proposed.empty());
    // A refusal must leave the grid read-only, also for the export, which lifts this protection
    // while it works.
    EXPECT_TRUE(w->cllBudget->WorkbookReadonly());
  }
  w->cbNum->SetChecked(false);
  EXPECT_EQ(previews, 0);
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::is_empty(folder));

  // Once a fill succeeds the table is good again.
  Errors.clear();
  Exec({view});
  // The fill succeeds again and clears the remembered failure. The export after it shows that the
  // commands are no longer blocked.
  User(w, [&] { w->cobBType->UserSelect(0); });
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(Shown(w->cllBudget), Expected(w, "", kAll));
  Answers->Files = {file.string()};
  User(w, [&] { w->tbtnExcel->Click(); });
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(Answers->Messages.size(), 1u);
}

// Here the table on screen is valid and only the export's own reading fails. The failure has to
// come before the save dialog, so the user is not asked for a file that will not be written.
TEST_F(ReportWindowTest, AnExportWhoseOwnFillFailsWritesNothingAndSaysNoSuccess)
{
  TbfrmTalvenor* w = Open("101001");
  ASSERT_NE(w, nullptr);
  // The shown table is good; the export's statements fail.
  Exec({"DROP VIEW vwbudgetadj"});
  const fs::path file = Out / "汇总.xls";
  Answers->Files = {file.string()};
  User(w, [&] { w->tbtnExcel->Click(); });
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("no such table: vwbudgetadj"), std::string::npos) << Errors[0];
  EXPECT_TRUE(Answers->Proposed.empty());
  EXPECT_TRUE(Answers->Messages.empty());
  EXPECT_FALSE(fs::exists(file));
}

// A second connection holds the whole database. The window's read waits for its busy timeout and
// then fails as one error, and the same refill works once the lock is released.
TEST_F(ReportWindowTest, ADatabaseLockedByAWriterIsAnErrorAfterTheBusyTimeout)
{
  TbfrmTalvenor* w = Open("101001");
  ASSERT_NE(w, nullptr);
  const auto shown = Shown(w->cllBudget);
  TADOConnection writer(nullptr);
  writer.SetConnectionString(SqliteConnectionString(Db->SqliteFile()));
  ExpectOneFailedRefill(
      w,
      [&] {
        // The exclusive transaction blocks readers too. It is rolled back inside the faulty step,
        // before the helper runs the refill that must succeed.
        writer.ExecuteSQL("BEGIN EXCLUSIVE");
        User(w, [&] { w->cobMidChange(nullptr); });
        writer.ExecuteSQL("ROLLBACK");
      },
      "database is locked", shown);
}

// Ends the server process behind the window's connection in the middle of a fill. The window must
// report one error and have a working connection for the next fill. Without a configured server
// the test is skipped.
TEST_F(ReportWindowTest, APostgresBackendEndedDuringAFillIsOneErrorAndTheNextFillWorks)
{
  Db = std::make_unique<TReportDb>(TSchemaEngine::PostgreSQL);
  if (Db->Skipped()) GTEST_SKIP() << "TALVENOR_TEST_PG is not set: no PostgreSQL server for this test";
  TbfrmTalvenor* w = Open("101001");
  ASSERT_NE(w, nullptr);
  const std::string entry = "公共财政预算资金";
  w->cobMid->SetItemIndex(w->cobMid->Items()->IndexOf(entry));
  // Computed now, while the connection still works. The expected rows cannot be read from the
  // grid, because the refill for this entry is the one that will be broken.
  const auto expected = Expected(w, "11", entry);
  // Asked on the window's own connection, so it names the server process that serves the window.
  // The separate administration connection then ends that process and survives itself.
  const std::string pid = std::to_string(int(ScalarOnDef("select pg_backend_pid()")));
  TADOConnection admin(nullptr);
  admin.SetConnectionString(Db->ConnectionString());
  // Once the detail statement is read, while its rows are laid out (each unit
  // row asks about its special account).
  ExpectOneFailedRefill(
      w,
      [&] {
        Screen->OnCursorChange = [&](TCursor c) {
          // The hourglass appears when the layout starts, which gives a fixed point within the
          // fill. The second argument makes the server wait up to 10000 milliseconds for the
          // process to end, so the connection is gone before the layout goes on.
          if (c == crHourGlass) admin.ExecuteSQL("select pg_terminate_backend(" + pid + ", 10000)");
        };
        User(w, [&] { w->cobMidChange(nullptr); });
        // Removed before the helper runs its second refill, whose hourglass would otherwise
        // trigger the handler again.
        Screen->OnCursorChange = nullptr;
      },
      "terminating connection", expected);
}

// Department names go into the proposed file name. Control characters and those that file systems
// reserve become one underscore each, and so does a dash or dot at the start. Dots further inside
// stay.
TEST_F(ReportWindowTest, ExportFileNamesFromDatabaseTextsAreOneVisibleLineEveryFileSystemTakes)
{
  // In the last case the control character takes two bytes in UTF-8 but gives a single underscore,
  // so the replacement works on characters and not on bytes.
  struct TCase {
    std::string ename, proposedHead;
  } cases[] = {
      {"-教育\n局", "_教育_局"},
      {".教:育*局?", "_教_育_局_"},
      {"\"教\"<育>|局\t\x7f", "_教__育__局__"},
      {"教育\u0085局/..\\", "教育_局_.._"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ename);
    Exec({"UPDATE pubdept SET ename='" + c.ename + "' WHERE eid='101001'"});
    TbfrmTalvenor* w = Open("101001");
    ASSERT_NE(w, nullptr);
    Answers->Proposed.clear();
    // No file is queued, so the dialog is cancelled after its proposal has been recorded, and
    // nothing is written.
    User(w, [&] { w->tbtnExcel->Click(); });  // the dialog is cancelled
    ASSERT_TRUE(Errors.empty()) << Errors.front();
    ASSERT_EQ(Answers->Proposed.size(), 1u);
    EXPECT_EQ(Answers->Proposed[0], kFilter + c.proposedHead + "2013年国库集中支付改革控制数汇总范围划分建议表.xls");
    TObject::Free(w);
    Drain();
  }
}

}  // namespace

namespace {

// A table's figures as an independent reader finds them in an .xls file:
// the lines below the row numbered 甲 with a number in the 金额 column, and
// the first of those numbers.
std::pair<int64_t, double> XlsFigures(const std::string& path)
{
  const std::vector<std::string> cells = ReadXls(path);
  // Keyed by row and then column, so the loops below meet the cells from top to bottom and from
  // left to right. The first match is therefore the topmost one.
  std::map<std::pair<int, int>, std::pair<int, std::string>> at;
  for (const std::string& l : cells) {
    int r, c, k, n;
    // The %n stores how many characters were read and does not count in the result, hence the
    // comparison with 3. The blank before it skips the separator, so the rest of the line is the
    // value alone.
    if (std::sscanf(l.c_str(), "%d %d %d %n", &r, &c, &k, &n) == 3) at[{r, c}] = {k, l.substr(n)};
  }
  int numbered = -1, amount = -1;
  for (const auto& [rc, v] : at)
    if (numbered < 0 && rc.second == 0 && v.second == "'甲'") numbered = rc.first;
  // The heading is searched only above the numbered row, so a cell with the same text among the
  // data cannot be taken for it.
  for (const auto& [rc, v] : at)
    if (amount < 0 && rc.first < numbered && v.second == "'金额'") amount = rc.second;
  EXPECT_GE(numbered, 0) << path;
  EXPECT_GE(amount, 0) << path;
  std::pair<int64_t, double> f{0, 0};
  // Counts the numbers in the amount column and keeps the first of them, which is the total.
  // Amounts of 500, 300 and 200 from top to bottom give 3 rows and a total of 500.
  for (const auto& [rc, v] : at)
    if (rc.first > numbered && rc.second == amount && v.first == 2 && f.first++ == 0) f.second = std::stod(v.second);
  return f;
}

// Read in binary mode, so two files compare equal only if every byte is the same.
std::string Bytes(const fs::path& p)
{
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Through the contract every file is an entry's by its position: the events
// name its entry, table, format and figures, which are the file's own (read
// back independently), and its bytes are those of the window's own commands.
namespace {

// Counts the safe file's flushes of single files.
struct TCountedFlushes {
  // Static, because the replaced call is a plain function pointer and cannot carry an object. The
  // real flush is still carried out, only counted on the way.
  static inline int Count = 0;
  static int Sync(int fd)
  {
    ++Count;
    return ::fsync(fd);
  }
};

}  // namespace

TEST_F(ReportWindowTest, UnderTheFolderFlushTheContractsFilesWaitForTheirFolder)
{
  TbfrmTalvenor* w = Open("101001");
  ASSERT_NE(w, nullptr);
  IReportWindow* c = AsReportWindow(w);
  ASSERT_TRUE(c->SelectBudgetType(1).ok());
  std::vector<TReportEntry> entries;
  ASSERT_TRUE(c->Entries(entries).ok());
  ASSERT_FALSE(entries.empty());
  Application->Printer().SetPdfFile((Out / "printed.pdf").string());
  // Starts as a copy of the current calls so that only the flush is replaced. The table is a local
  // variable, so the saved pointer has to be put back before the test ends.
  grid::TFileCalls calls = grid::FileCalls();
  calls.Sync = &TCountedFlushes::Sync;
  const grid::TFileCalls* saved = grid::SetFileCalls(&calls);
  struct TCase {
    TReportFlush flush;
    int flushesPerFile;
  };
  for (const TCase& t : {TCase{TReportFlush::WithFolder, 0}, TCase{TReportFlush::EachFile, 1}}) {
    SCOPED_TRACE(t.flushesPerFile);
    c->SetFlush(t.flush);
    const fs::path folder = Out / ("flush-" + std::to_string(t.flushesPerFile));
    fs::create_directories(folder);
    TCountedFlushes::Count = 0;
    const TReportOutcome all = c->ExportAll(folder.string());
    const TReportOutcome xlsx = c->ExportEntry(0, (folder / "one.xlsx").string());
    const TReportOutcome pdf = c->PrintEntry(0);
    ASSERT_TRUE(all.ok() && xlsx.ok() && pdf.ok()) << all.message << xlsx.message << pdf.message;
    // With three entries the commands write 3, 1 and 1 files. The count must then be 5 when each
    // file is flushed, and 0 under the other policy.
    const int files = static_cast<int>(all.files.size() + xlsx.files.size() + pdf.files.size());
    EXPECT_EQ(TCountedFlushes::Count, t.flushesPerFile * files);
    // The policy was the window's only while it wrote.
    EXPECT_EQ(grid::FlushPolicy(), grid::TFlushPolicy::EachFile);
    EXPECT_TRUE(fs::exists(folder / entries[0].fileName));
  }
  grid::SetFileCalls(saved);
}

// Compares three views of each table: the figures the contract reports, those read back from the
// file, and the bytes written by the window's own commands.
TEST_F(ReportWindowTest, TheContractsEventsSayWhoseTableEachFileHoldsAndItsFigures)
{
  TbfrmTalvenor* w = Open("101001");
  ASSERT_NE(w, nullptr);
  IReportWindow* c = AsReportWindow(w);
  ASSERT_EQ(c, static_cast<IReportWindow*>(w));
  // The lookup gives a null pointer for an object that is no report window, which callers have to
  // test for.
  EXPECT_EQ(AsReportWindow(w->cobMid), nullptr);
  ASSERT_TRUE(c->SelectBudgetType(1).ok());
  EXPECT_EQ(c->BudgetTypes(), Items(w->cobBType));
  std::vector<TReportEntry> entries;
  ASSERT_TRUE(c->Entries(entries).ok());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].code, "");
  EXPECT_EQ(entries[1].code, "11");
  EXPECT_EQ(entries[2].code, "31");

  const fs::path all = Out / "all", own = Out / "own";
  fs::create_directories(all);
  fs::create_directories(own);
  const TReportOutcome exported = c->ExportAll(all.string());
  ASSERT_TRUE(exported.ok()) << exported.message;
  ASSERT_EQ(exported.files.size(), entries.size());
  // The window's own continuous export makes the same files.
  Answers->Folders = {own.string()};
  w->cbNum->SetChecked(true);
  User(w, [&] { w->tbtnExcel->Click(); });
  // Cleared so that the exports in the loop ask for one file each.
  w->cbNum->SetChecked(false);
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  Application->Printer().SetPdfFile((Out / "printed.pdf").string());
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].code);
    const TReportFile& f = exported.files[i];
    EXPECT_EQ(f.path, (all / entries[i].fileName).string());
    EXPECT_EQ(f.entryCode, entries[i].code);
    EXPECT_EQ(f.table, i == 0 ? TReportTable::Summary : TReportTable::FundNature);
    EXPECT_EQ(f.format, TReportFormat::Xls);
    // Figures from the independent reader. The contract's row count and total must equal them
    // exactly, since both come from the same stored numbers.
    const auto [rows, total] = XlsFigures(f.path);
    EXPECT_GT(rows, 0);
    EXPECT_EQ(f.rows, rows);
    EXPECT_EQ(f.total, total);
    // Compared inside EXPECT_TRUE, so a difference does not print the binary content of two
    // workbooks.
    EXPECT_TRUE(Bytes(f.path) == Bytes(own / entries[i].fileName));

    // One entry's .xlsx: the single export's file of that entry, byte for byte.
    const fs::path xlsx = Out / ("entry-" + std::to_string(i) + ".xlsx"), dialog = Out / "dialog.xlsx";
    const TReportOutcome one = c->ExportEntry(static_cast<int>(i), xlsx.string());
    ASSERT_TRUE(one.ok()) << one.message;
    ASSERT_EQ(one.files.size(), 1u);
    EXPECT_EQ(one.files[0].format, TReportFormat::Xlsx);
    EXPECT_EQ(one.files[0].entryCode, entries[i].code);
    EXPECT_EQ(one.files[0].rows, rows);
    EXPECT_EQ(one.files[0].total, total);
    // The dialog export takes the selected entry, so it has to be selected first. The contract's
    // export above gets its entry by position.
    w->cobMid->UserSelect(static_cast<int>(i));
    Answers->Files = {dialog.string()};
    User(w, [&] { w->tbtnExcel->Click(); });
    ASSERT_TRUE(Errors.empty()) << Errors.front();
    EXPECT_TRUE(Bytes(xlsx) == Bytes(dialog));

    // Its print names the file the job went into; the printed amounts are
    // the table's, to the cent.
    const TReportOutcome printed = c->PrintEntry(static_cast<int>(i));
    ASSERT_TRUE(printed.ok()) << printed.message;
    ASSERT_EQ(printed.files.size(), 1u);
    EXPECT_EQ(printed.files[0].format, TReportFormat::Pdf);
    EXPECT_EQ(printed.files[0].entryCode, entries[i].code);
    // Printing an entry also selects it, in contrast to the continuous export, which returns to
    // the entry it started from.
    EXPECT_EQ(c->Entry(), static_cast<int>(i));
    EXPECT_TRUE(fs::exists(printed.files[0].path)) << printed.files[0].path;
    EXPECT_EQ(printed.files[0].rows, rows);
    // Printed amounts are rounded to two decimals, so they may differ from the stored total by up
    // to half a cent.
    EXPECT_NEAR(printed.files[0].total, total, 0.005);
  }
}

// Every fault of the contract has its reason, which the caller tests instead
// of the text.
TEST_F(ReportWindowTest, TheContractsFaultsHaveReasonsTheCallerCanTest)
{
  const std::string longName = [] {
    std::string s;
    for (int i = 0; i < 60; ++i) s += "资金";
    return s;
  }();
  struct TCase {
    const char* what;
    // Run after Open, so the window first opens without error on good data and the fault belongs
    // to the command under test.
    std::vector<std::string> sql;  // run after the window opened
    std::function<TReportOutcome(IReportWindow&, const fs::path&)> command;
    TReportFault fault;
    std::string part;  // of the message
  } cases[] = {
      {"a budget type without lines",
       {"DELETE FROM busibudgetadj WHERE BType='1'"},
       [](IReportWindow& c, const fs::path&) { return c.SelectBudgetType(1); },
       TReportFault::NoLines,
       "的预算调整数据"},
      {"no first-level fund nature",
       {"UPDATE pubmoneykind SET leafflag='1'"},
       [](IReportWindow& c, const fs::path&) { return c.SelectBudgetType(1); },
       TReportFault::NoFundNatures,
       "pubmoneykind"},
      {"a failed statement",
       {"DROP VIEW vwbudgetadj"},
       [](IReportWindow& c, const fs::path&) { return c.SelectBudgetType(1); },
       TReportFault::Statement,
       "no such table: vwbudgetadj"},
      {"a command disabled for a budget type without lines",
       {"DELETE FROM busibudgetadj WHERE BType='1'"},
       [](IReportWindow& c, const fs::path& out) {
         // The result is ignored on purpose, as this selection finds no lines and so disables the
         // commands. The export then has its own fault, Disabled, with the selection's reason as
         // its message.
         c.SelectBudgetType(1);
         return c.ExportAll(out.string());
       },
       TReportFault::Disabled,
       "的预算调整数据"},
      {"a file that cannot be written",
       {},
       [](IReportWindow& c, const fs::path& out) { return c.ExportEntry(1, (out / "none" / "x.xls").string()); },
       TReportFault::Write,
       "none"},
      {"a printer that refuses the job",
       {},
       [](IReportWindow& c, const fs::path& out) {
         // The folder none is never created, so the printer cannot write its file.
         Application->Printer().SetPdfFile((out / "none" / "p.pdf").string());
         return c.PrintEntry(0);
       },
       TReportFault::Print,
       "none"},
      {"no entry at that position",
       {},
       [](IReportWindow& c, const fs::path&) { return c.SelectEntry(9); },
       TReportFault::NoSuchEntry,
       "9"},
      {"file names that cannot be made",
       {"UPDATE pubmoneykind SET mname = '" + longName + "' WHERE mid = '31'"},
       [](IReportWindow& c, const fs::path& out) {
         // Selecting the budget type reads the list again. Without it the export would still use
         // the names read before the SQL above changed one of them.
         c.SelectBudgetType(0);
         return c.ExportAll(out.string());
       },
       TReportFault::FileName,
       "超过文件系统允许的255字节"},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.what);
    Db = std::make_unique<TReportDb>(TSchemaEngine::SQLite);
    TbfrmTalvenor* w = Open("101001");
    ASSERT_NE(w, nullptr);
    Exec(k.sql);
    // The output folder itself is passed as the target. Cases that need a place that cannot be
    // written add a folder to it that does not exist.
    const TReportOutcome o = k.command(*AsReportWindow(w), Out);
    EXPECT_EQ(o.fault, k.fault) << o.message;
    EXPECT_NE(o.message.find(k.part), std::string::npos) << o.message;
    // A failed command reports no files, so a caller never gets a path without a finished file
    // behind it.
    EXPECT_TRUE(o.files.empty());
    // Selections keep their reason for the caller that asks later.
    if (k.fault == TReportFault::NoLines || k.fault == TReportFault::Statement) {
      EXPECT_EQ(w->Status().fault, k.fault);
    }
    // The contract hands its faults back in the outcome. They must not reach the application's
    // error handler as well, or a caller's user would see them twice.
    EXPECT_TRUE(Errors.empty()) << Errors.front();
    Errors.clear();
    // The refusing printer file is taken back, so the next case starts with the printer as it was.
    Application->Printer().SetPdfFile("");
    TObject::Free(w);
    Drain();
  }
}
