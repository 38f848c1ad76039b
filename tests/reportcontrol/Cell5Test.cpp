// TCell5 as the system drives it: every operation reaches the engine, the
// workbook it writes reads back with an independent reader, and a stored
// form description can hold the control.
#include <QJsonArray>
#include <QJsonObject>

#include "Cell5TestSupport.h"
#include "platform/classes/ClassInfo.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/gridpaint/GridPaint.h"

namespace cell5test {

// Subtracts one from both numbers to match the dump, so (6,8) looks for c 5 and r 7. A cell the
// dump lacks gives an empty object whose fields read as "" or 0, so the caller's comparison fails
// rather than the lookup.
QJsonObject XlsCell(const QJsonObject& sheet, int col, int row)
{
  for (const QJsonValue& v : sheet["cells"].toArray()) {
    QJsonObject o = v.toObject();
    if (o["r"].toInt() == row - 1 && o["c"].toInt() == col - 1) return o;
  }
  return {};
}

// Images of different size give the area of the first plus one, more than a real comparison could
// count: 101 for a 10 by 10 image. The mask drops the alpha byte, so pixels that differ only in
// opacity count as equal.
int DiffPixels(const QImage& a, const QImage& b)
{
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) ++n;
  return n;
}

// Counts by weighted grey value, strictly below 160, so coloured text and lines count too once
// they are dark enough.
int InkPixels(const QImage& image)
{
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 160) ++n;
  return n;
}

}  // namespace cell5test

namespace {

using namespace cell5test;

// A window holding the two controls on a panel, as the report window does.
class TCell5Form : public TForm {
  T_CLASS(TCell5Form, TForm)
public:
  using TForm::TForm;
  // These start null and are set by loading a description whose object names match the field
  // names.
  TPanel* pnlRightTop = nullptr;
  TCell5* cllBudget = nullptr;
  TCell5* cllExpExcel = nullptr;
};
constexpr TFieldInfo kCell5FormFields[] = {T_FIELD(TCell5Form, pnlRightTop), T_FIELD(TCell5Form, cllBudget),
                                           T_FIELD(TCell5Form, cllExpExcel)};
// constinit has the class record built at compile time, so it doesn't depend on the order in which
// static objects start.
constinit const TClassInfo TCell5Form::ClassInfo_ = ComponentClass<TCell5Form>("TCell5Form", {}, kCell5FormFields);

// Brings the units up once before the first test and takes them down in reverse order, so that a
// unit can still use the ones started before it.
class TCell5Environment : public ::testing::Environment {
public:
  void SetUp() override
  {
    FormsInitialization();
    QtInitialization(true);
    QtGridInitialization();
    GridPaintInitialization();
    reportcontrolInitialization();
  }
  void TearDown() override
  {
    GridPaintFinalization();
    QtGridFinalization();
    QtFinalization();
    FormsFinalization();
    ClassesFinalization();
  }
};
// Registration happens while statics are initialised, before the tests run. GoogleTest owns the
// environment and deletes it.
const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TCell5Environment);

class Cell5Test : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Created without an owner, so TearDown has to free it.
    cell = Create<TCell5>(nullptr);
    cell->LoadTemplate(gridtest::TemplatePath(gridtest::kSummaryTemplate), "");
  }
  void TearDown() override { TObject::Free(cell); }
  // Fetched anew on each call, so no reference is kept across a template load.
  const grid::TSheet& Sheet() { return cell->Report().Workbook().Sheet(0); }
  TCell5* cell = nullptr;
};

TEST_F(Cell5Test, HoldsTheTemplateAndAppendsRows)
{
  // The template's last row is row 7; row 0 is the header row.
  EXPECT_EQ(cell->GetRowCount(0), 8);
  // The count includes row 0: 8 means rows 0 to 7, and growing it to 9 makes row 8 the new last
  // row.
  cell->SetRowCount(cell->GetRowCount(0) + 1, 0);
  EXPECT_EQ(cell->GetRowCount(0), 9);
  EXPECT_EQ(Sheet().FindCell(1, 8)->Kind, grid::TCellKind::Empty);
  EXPECT_EQ(cell->Report().TemplatePath(), gridtest::TemplatePath(gridtest::kSummaryTemplate));
}

TEST_F(Cell5Test, EveryOperationReachesTheWorkbookThatIsExported)
{
  // The template has rows up to 7, and the writes below to rows 8 and 9 need these to exist first.
  cell->SetRowCount(10, 0);  // rows 8 and 9 appended
  cell->SetCellText(1, 1, 0, "某部门2013年国库集中支付改革范围划分汇总建议表");
  cell->SetCellText(5, 8, 0, "行政运行");
  cell->SetCellNumber(6, 8, 0, 1234.5);
  // The codes are checked by what the file holds: 34 comes back as right and middle, 33 as left.
  cell->SetCellAlignment(6, 8, 0, 34);
  cell->SetCellAlignment(5, 8, 0, 33);
  // Set before the text, so the bold found in the export also shows that writing text keeps the
  // cell's style.
  cell->SetCellStyle(1, 9, 0, 2);
  cell->SetCellText(1, 9, 0, "合计");
  cell->SetCellBorder(5, 8, 0, 3, 1);
  cell->MergeCells(1, 9, 5, 9);
  cell->SetRowHeight(1, 30, 8, 0);
  cell->SetSheetOption(7, 1, 0);
  cell->SetRowRangeOption(9, 9);
  cell->SetPageNumbering("", "共&S页第&P页", "");

  // Must outlive the read-back, since the exported file lies in it.
  gridtest::TTempDir dir;
  const std::string path = dir.File("汇总.xls");
  EXPECT_EQ(cell->ExportToExcel(path), 1);
  QJsonObject book = gridtest::QtDumpXls(path);
  QJsonObject s = book["sheets"].toArray()[0].toObject();
  // Ten rows less row 0, which is not exported.
  EXPECT_EQ(s["nrows"].toInt(), 9);
  EXPECT_EQ(XlsCell(s, 1, 1)["value"].toString(), "某部门2013年国库集中支付改革范围划分汇总建议表");
  QJsonObject amount = XlsCell(s, 6, 8);
  // The type matters as well as the value: an amount written as text would not add up in a
  // spreadsheet.
  EXPECT_EQ(amount["type"].toString(), "number");
  EXPECT_DOUBLE_EQ(amount["value"].toDouble(), 1234.5);
  EXPECT_EQ(amount["halign"].toInt(), 3);  // right
  EXPECT_EQ(amount["valign"].toInt(), 1);  // middle
  QJsonObject name = XlsCell(s, 5, 8);
  EXPECT_EQ(name["value"].toString(), "行政运行");
  EXPECT_EQ(name["halign"].toInt(), 1);                // left
  EXPECT_EQ(name["borders"].toArray()[3].toInt(), 1);  // thin bottom line
  QJsonObject total = XlsCell(s, 1, 9);
  EXPECT_EQ(total["value"].toString(), "合计");
  EXPECT_TRUE(total["bold"].toBool());
  bool merged = false;
  // Searched rather than indexed, since the order of merges in the file is not part of the check.
  // (1,9)-(5,9) becomes 8, 9, 0, 5: starts drop by one, exclusive ends stay.
  for (const QJsonValue& m : s["merges"].toArray()) {
    QJsonArray a = m.toArray();  // rlo, rhi, clo, chi (exclusive ends)
    if (a[0].toInt() == 8 && a[1].toInt() == 9 && a[2].toInt() == 0 && a[3].toInt() == 5) merged = true;
  }
  EXPECT_TRUE(merged) << "merge of (1,9)-(5,9) missing";
  // Heights are keyed by the row counted from 0, so row 8 is "7".
  EXPECT_EQ(s["heights"].toObject()["7"].toInt(), 30 * 15);  // 30 px = 22.5 pt, in twips
  EXPECT_FALSE(s["print_titles"].isNull());

  // What the export cannot show: pages and footer.
  EXPECT_TRUE(Sheet().RepeatHeader());
  EXPECT_EQ(Sheet().KeepFirst(), 9);
  EXPECT_EQ(Sheet().KeepLast(), 9);
  EXPECT_EQ(Sheet().Page().Footer[1], "共&S页第&P页");
  EXPECT_EQ(Sheet().Page().Footer[0], "");
}

TEST_F(Cell5Test, RowFitHeightFollowsTheText)
{
  cell->SetRowCount(9, 0);
  // Measured while the row is still empty, as the baseline. The test asks only for a greater
  // height because the exact one depends on the font.
  const int empty = cell->GetRowFitHeight(8);
  cell->SetCellText(5, 8, 0, std::string(20, 'x') + "很长的科目名称需要换行才能放下很长的科目名称需要换行才能放下");
  EXPECT_GT(cell->GetRowFitHeight(8), empty);
}

struct TBadCall {
  const char* what;
  std::function<void(TCell5&)> call;
};

TEST_F(Cell5Test, ErrorsOfTheEngineReachTheCaller)
{
  // Each case breaks a limit, such as row 99 on a sheet ending at row 7, sheet 1 where only sheet
  // 0 is loaded, or side 4 past the bottom side 3. The control is a parameter because the table
  // holds no cell of its own.
  const TBadCall calls[] = {
      {"text outside the sheet", [](TCell5& c) { c.SetCellText(1, 99, 0, "x"); }},
      {"second sheet", [](TCell5& c) { c.SetCellNumber(1, 1, 1, 1.0); }},
      {"unknown alignment", [](TCell5& c) { c.SetCellAlignment(1, 1, 0, 3); }},
      {"unknown style", [](TCell5& c) { c.SetCellStyle(1, 1, 0, 5); }},
      {"border side", [](TCell5& c) { c.SetCellBorder(1, 1, 0, 4, 1); }},
      {"overlapping merge", [](TCell5& c) { c.MergeCells(1, 1, 2, 2); }},
      {"row height mode", [](TCell5& c) { c.SetRowHeight(2, 20, 1, 0); }},
      {"preview arguments", [](TCell5& c) { c.ShowPreview(1, 0); }},
      {"missing template", [](TCell5& c) { c.LoadTemplate("/nonexistent/x.cll", ""); }},
      {"unwritable export", [](TCell5& c) { c.ExportToExcel("/nonexistent/x.xls"); }},
  };
  for (const TBadCall& b : calls) {
    // Names the failing case, as all of them share the one assertion below.
    SCOPED_TRACE(b.what);
    EXPECT_THROW(b.call(*cell), grid::EGridError);
  }
  // A failed template load keeps the workbook that was there.
  EXPECT_EQ(cell->GetRowCount(0), 8);
}

TEST_F(Cell5Test, WorkbookReadonlyReachesTheEngine)
{
  EXPECT_FALSE(cell->WorkbookReadonly());
  cell->SetWorkbookReadonly(true);
  EXPECT_TRUE(cell->Report().WorkbookReadonly());
  cell->SetWorkbookReadonly(false);
  EXPECT_FALSE(cell->Report().WorkbookReadonly());
}

TEST(Cell5Form, AStoredDescriptionHoldsTheControls)
{
  // Only cllBudget sets WorkbookReadonly and only cllExpExcel sets Visible, so a value landing on
  // the wrong control would show.
  const char* const text = R"(object F: TCell5Form
  Left = 0
  Top = 0
  Width = 600
  Height = 400
  object pnlRightTop: TPanel
    Align = alClient
    TabOrder = 0
    object cllBudget: TCell5
      Left = 1
      Top = 1
      Width = 200
      Height = 100
      Align = alClient
      TabOrder = 0
      WorkbookReadonly = True
    end
    object cllExpExcel: TCell5
      Left = 1
      Top = 1
      Width = 200
      Height = 100
      Align = alClient
      TabOrder = 1
      Visible = False
    end
  end
end
)";
  auto* form = Create<TCell5Form>(nullptr);
  LoadFormDescription(form, text, "cell5.dfm");
  TCell5* budget = form->cllBudget;
  TCell5* exp = form->cllExpExcel;
  // ASSERT rather than EXPECT, as the lines below dereference both pointers.
  ASSERT_NE(budget, nullptr);
  ASSERT_NE(exp, nullptr);
  EXPECT_TRUE(budget->WorkbookReadonly());
  EXPECT_FALSE(exp->WorkbookReadonly());
  EXPECT_EQ(budget->Align(), alClient);
  EXPECT_FALSE(exp->Visible());
  // The parent comes from the nesting in the text: both controls stand inside the panel's block.
  EXPECT_EQ(budget->Parent(), form->pnlRightTop);
  EXPECT_EQ(exp->Parent(), form->pnlRightTop);
  EXPECT_EQ(budget->TabOrder(), 0);
  EXPECT_EQ(exp->TabOrder(), 1);

  // An unknown property is an error naming the file and the line.
  auto* bad = Create<TCell5Form>(nullptr);
  // Readonly stands on the third line of the text, hence "bad.dfm:3". Reaching ADD_FAILURE means
  // that the load accepted it.
  try {
    LoadFormDescription(bad, "object F: TCell5Form\n  object cllBudget: TCell5\n    Readonly = True\n  end\nend\n",
                        "bad.dfm");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("bad.dfm:3"), std::string::npos) << e.Message();
  }
  // The failed load leaves the form with the caller, and neither form has an owner, so both are
  // freed by hand.
  TObject::Free(bad);
  TObject::Free(form);
}

}  // namespace
