/*
 * Support shared by the layout tests: it fills and signs in to a fixture database, runs a layout
 * on a real grid control and checks the exported result. A test creates a TLayoutDb from its
 * lines, signs in, passes State and a control to a layout, then exports the grid and compares it
 * through ExpectRows or ExpectCell. Signing in comes before State, which derives its department
 * prefix from the stored code. Rows and columns are given from 1 and converted to the export's
 * 0-based positions here.
 */
#include "tests/report/LayoutTestSupport.h"

#include <cmath>

#include "data/untDataBase.h"
#include "platform/classes/FormLoader.h"
#include "platform/forms/Forms.h"
#include "platform/gridpaint/GridPaint.h"
#include "platform/qt/QtPlatform.h"
#include "plugin/PubVariableState.h"
#include "report/untSumLayout.h"
#include "tests/support/gridpaint/PaintTestSupport.h"

namespace layouttest {

namespace {

class TLayoutEnvironment : public ::testing::Environment {
public:
  // Brings up the platform parts the grid control relies on, once for the whole test program.
  // TearDown takes down painting, Qt and forms in the reverse order.
  void SetUp() override
  {
    FormsInitialization();
    QtInitialization(true);
    GridPaintInitialization();
    reportcontrolInitialization();
  }
  void TearDown() override
  {
    GridPaintFinalization();
    QtFinalization();
    FormsFinalization();
    ClassesFinalization();
  }
};
// Registration happens while static objects are initialized, so linking this file is enough.
// GoogleTest takes ownership of the environment and deletes it.
const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TLayoutEnvironment);

// Two decimals with thousands grouped, for the fixtures' plain values (none
// lies on a rounding tie).
std::string Money(double v)
{
  char buf[64];
  snprintf(buf, sizeof buf, "%.2f", std::fabs(v));
  std::string s = buf;
  // Commas go in from the right, so earlier positions stay valid: 1234567.50 has its point at 7,
  // which gives insertions at 4 and then 1. Stopping at 0 keeps 123.00 from getting a leading
  // comma.
  for (int i = static_cast<int>(s.find('.')) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
  // A negative value that rounds to zero loses its sign: -0.001 gives 0.00.
  return (v < 0 && s != "0.00" ? "-" : "") + s;
}

}  // namespace

TFixLine ToFix(const TLine& l)
{
  // The three constants are the same for every fixture line, so TLine does not carry them.
  return {l.year, l.eid, l.mid, l.bid, l.iid, l.pid, l.ipid, "21", "0", "0", l.status, l.deptclass, l.money};
}

std::vector<TFixLine> ToFix(const std::vector<TLine>& lines)
{
  std::vector<TFixLine> out;
  for (const TLine& l : lines) out.push_back(ToFix(l));
  return out;
}

TLayoutDb::TLayoutDb(const std::vector<TLine>& lines) : FDb(TSchemaEngine::SQLite, false)
{
  TADOConnection conn(nullptr);
  conn.SetConnectionString(SqliteConnectionString(FDb.SqliteFile()));
  ExecAll(conn, FixtureInserts(ToFix(lines)));
}

void TLayoutDb::SignIn(const std::string& code, const std::string& levelFlag, const std::string& templateFolder,
                       int year)
{
  // The old context is destroyed before the new one is built. Assignment alone would build the new
  // one first and destroy the old one after it.
  FCtx.reset();
  FCtx = FDb.SignIn(code, levelFlag, year);
  FCtx->SysParams()->Params()->Add("11=" + templateFolder);
  FCode = code;
}

void TLayoutDb::Exec(const std::string& sql)
{
  // A connection of its own, separate from the signed-in context, so a test can change the
  // database between signing in and running a layout.
  TADOConnection conn(nullptr);
  conn.SetConnectionString(SqliteConnectionString(FDb.SqliteFile()));
  ExecAll(conn, {sql});
}

TReportState TLayoutDb::State(const std::string& levelName) const
{
  TReportState st;
  st.FBType = "0";
  st.FDeptCode = DeptCodePrefix(FCode);
  st.FLevelName = levelName;
  st.FSumTitle = "汇总标题";
  st.FDetailTitle = "明细标题";
  st.FSubTitle = "（按‘二上’预算数核定）";
  return st;
}

std::string TemplateFolder() { return gridtest::SourceDir() + "/templates/"; }

TLayoutProgress TProgressLog::Hooks()
{
  // The hooks hold a pointer to this log, so the log must outlive the layout call they are passed
  // to.
  return {[this](int n) { calls.push_back("Start " + std::to_string(n)); }, [this] { calls.push_back("Step"); },
          [this] { calls.push_back("End"); }};
}

std::vector<std::string> TProgressLog::Expected(int rows) const
{
  std::vector<std::string> out{"Start " + std::to_string(rows)};
  out.insert(out.end(), rows, "Step");
  out.push_back("End");
  return out;
}

TLayoutControl::TLayoutControl() : FCell(Create<TCell5>(nullptr)) {}
// The control is created without an owner, so it has to be freed here.
TLayoutControl::~TLayoutControl() { TObject::Free(FCell); }

QJsonObject TLayoutControl::Export()
{
  // The grid is checked through a real .xls file, which covers the export as well as the layout.
  // The folder must last until the file has been read back.
  gridtest::TTempDir dir;
  const std::string path = dir.File("layout.xls");
  EXPECT_EQ(FCell->ExportToExcel(path), 1);
  QJsonObject book = gridtest::QtDumpXls(path);
  return book["sheets"].toArray().at(0).toObject();
}

QJsonObject Cell(const QJsonObject& sheet, int col, int row)
{
  for (const QJsonValue& v : sheet["cells"].toArray()) {
    QJsonObject o = v.toObject();
    if (o["r"].toInt() == row - 1 && o["c"].toInt() == col - 1) return o;
  }
  // An absent cell comes back as an empty object, which ExpectCell accepts where it wants an empty
  // cell.
  return {};
}

bool Merged(const QJsonObject& sheet, int row, int c1, int c2)
{
  for (const QJsonValue& v : sheet["merges"].toArray()) {
    QJsonArray m = v.toArray();  // rlo, rhi, clo, chi: 0-based, high ends exclusive
    // Columns 11 and 12 of row 8 are stored as 7, 8, 10, 12: the exclusive high ends equal the
    // 1-based last row and column.
    if (m[0].toInt() == row - 1 && m[1].toInt() == row && m[2].toInt() == c1 - 1 && m[3].toInt() == c2) return true;
  }
  return false;
}

bool MergeAt(const QJsonObject& sheet, int col, int row)
{
  for (const QJsonValue& v : sheet["merges"].toArray()) {
    QJsonArray m = v.toArray();
    // Looks at the top left corner alone; a cell covered by a merge that starts elsewhere gives
    // false.
    if (m[0].toInt() == row - 1 && m[2].toInt() == col - 1) return true;
  }
  return false;
}

void ExpectCell(const QJsonObject& sheet, int col, int row, const TWant& want, bool asNumbers)
{
  const QJsonObject c = Cell(sheet, col, row);
  const std::string where = "cell (" + std::to_string(col) + "," + std::to_string(row) + ")";
  const std::string type = c["type"].toString().toStdString();
  switch (want.kind) {
    case TWant::Empty:
      EXPECT_TRUE(type == "empty" || type == "blank" || (type == "text" && c["value"].toString().isEmpty()) ||
                  c.isEmpty())
          << where << " holds " << type << " " << c["value"].toVariant().toString().toStdString();
      break;
    case TWant::Text:
      EXPECT_EQ(type, "text") << where;
      EXPECT_EQ(c["value"].toString().toStdString(), want.text) << where;
      break;
    case TWant::Amount:
      if (asNumbers) {
        EXPECT_EQ(type, "number") << where;
        // The tolerance grows with the amount but does not fall below 1e-9, so an expected 0 can
        // still be compared.
        EXPECT_NEAR(c["value"].toDouble(), want.amount, 1e-9 * std::max(1.0, std::fabs(want.amount))) << where;
      } else {
        EXPECT_EQ(type, "text") << where;
        EXPECT_EQ(c["value"].toString().toStdString(), Money(want.amount)) << where;
      }
      break;
  }
}

void ExpectRows(const QJsonObject& sheet, const std::vector<TRowWant>& rows, bool asNumbers, int columns)
{
  for (const TRowWant& w : rows) {
    SCOPED_TRACE("row " + std::to_string(w.row));
    for (int c = 1; c <= columns; ++c) {
      const bool paid = std::find(w.paidAt.begin(), w.paidAt.end(), c) != w.paidAt.end();
      // The column after a paid text is the covered half of its merge. Its content is not checked,
      // but its style is.
      const bool paidTail = std::find(w.paidAt.begin(), w.paidAt.end(), c - 1) != w.paidAt.end();
      if (paid) {
        ExpectCell(sheet, c, w.row, Txt(kPaidText), asNumbers);
        EXPECT_TRUE(Merged(sheet, w.row, c, c + 1)) << "column " << c;
      } else if (!paidTail) {
        auto it = w.cells.find(c);
        ExpectCell(sheet, c, w.row, it == w.cells.end() ? TWant{} : it->second, asNumbers);
        EXPECT_FALSE(MergeAt(sheet, c, w.row)) << "column " << c;
      }
      // Bold and fill are checked in all columns, empty ones included, so a total row that is
      // shaded in part fails.
      const QJsonObject cell = Cell(sheet, c, w.row);
      EXPECT_EQ(cell["bold"].toBool(), w.style == 2) << "column " << c;
      EXPECT_EQ(cell["fill"].toInt() != 0, w.style == 2) << "column " << c;
    }
  }
}

std::map<int, TWant> With(std::map<int, TWant> a, const std::map<int, TWant>& b)
{
  // Where both maps have a column, the entry from b replaces the one from a.
  for (const auto& [k, v] : b) a[k] = v;
  return a;
}

}  // namespace layouttest
