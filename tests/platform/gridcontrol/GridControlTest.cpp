// The grid as a control of the form model: its content version, what its
// realisation is told, the read-only flag handed to the engine, and printing
// on the application's printer (the painter installed, no window system).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/classes/FormLoader.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Realisation.h"
#include "platform/gridcontrol/GridControl.h"
#include "tests/support/gridpaint/PaintTestSupport.h"

namespace {

// Stands where a window system's realisation stands: realises grids only and
// records every change they are told of.
class TRecordingRealisation final : public TRealisation {
public:
  std::vector<TChange> Changes;

  TControlHandle* Realise(TControl* control) override
  {
    if (!control->InheritsFrom(ClassOf<TCustomGrid>())) return nullptr;
    return new THandle(Changes);
  }

private:
  class THandle final : public TControlHandle {
  public:
    explicit THandle(std::vector<TChange>& log) : FLog(log) {}
    void Changed(TChange what) override { FLog.push_back(what); }
    void* Native() override { return nullptr; }

  private:
    std::vector<TChange>& FLog;
  };
};

class GridControlTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    gridtest::EnsureGui();  // the painter, for printing
    FormsInitialization();
  }
  static void TearDownTestSuite()
  {
    FormsFinalization();
    ClassesFinalization();
  }
  void SetUp() override { FGrid = Create<TCustomGrid>(nullptr); }
  void TearDown() override
  {
    TObject::Free(FGrid);
    SetRealisation(nullptr);
    Application->Printer().SetPdfFile("");
  }
  // Installs the recording realisation and realises the grid with it.
  TRecordingRealisation& Realised()
  {
    SetRealisation(&FRealisation);
    FGrid->HandleNeeded();
    EXPECT_TRUE(FGrid->HandleAllocated());
    return FRealisation;
  }
  static std::string PdfText(const std::string& pdf)
  {
    std::string text;
    EXPECT_EQ(gridtest::Run("pdftotext " + gridtest::Quote(pdf) + " -", &text), 0) << pdf;
    return text;
  }

  TCustomGrid* FGrid = nullptr;
  TRecordingRealisation FRealisation;
};

TEST_F(GridControlTest, EveryContentChangeCountsOnceAndNothingElseCounts)
{
  const uint64_t start = FGrid->ContentVersion();
  FGrid->Report().LoadTemplate(gridtest::TemplatePath(gridtest::kSummaryTemplate), "");
  FGrid->ContentChanged();
  FGrid->Report().SetCellText(1, 1, 0, "标题");
  FGrid->ContentChanged();
  EXPECT_EQ(FGrid->ContentVersion(), start + 2);
  // Neither the read-only flag nor reading the content is a content change.
  FGrid->SetWorkbookReadonly(true);
  gridtest::TTempDir dir;
  FGrid->Report().ExportToExcel(dir.File("a.xls"));
  EXPECT_EQ(FGrid->ContentVersion(), start + 2);
  // Each grid counts its own changes.
  TCustomGrid* other = Create<TCustomGrid>(nullptr);
  other->ContentChanged();
  EXPECT_EQ(FGrid->ContentVersion(), start + 2);
  TObject::Free(other);
}

TEST_F(GridControlTest, AContentChangeReachesTheRealisation)
{
  // Unrealised, the model works alone.
  FGrid->ContentChanged();
  TRecordingRealisation& r = Realised();
  r.Changes.clear();
  const uint64_t before = FGrid->ContentVersion();
  FGrid->ContentChanged();
  FGrid->ContentChanged();
  EXPECT_EQ(r.Changes, (std::vector<TChange>{TChange::Content, TChange::Content}));
  // The version a view compares with has moved by the time it is told.
  EXPECT_EQ(FGrid->ContentVersion(), before + 2);
}

TEST_F(GridControlTest, WorkbookReadonlyReachesTheEngineAndChangesTheStyleOnlyWhenItChanges)
{
  TRecordingRealisation& r = Realised();
  EXPECT_FALSE(FGrid->WorkbookReadonly());
  struct TStep {
    bool value;
    bool styleChange;
  };
  const TStep steps[] = {{true, true}, {true, false}, {false, true}, {false, false}, {true, true}};
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.value);
    r.Changes.clear();
    FGrid->SetWorkbookReadonly(s.value);
    EXPECT_EQ(FGrid->WorkbookReadonly(), s.value);
    EXPECT_EQ(FGrid->Report().WorkbookReadonly(), s.value);
    EXPECT_EQ(r.Changes, s.styleChange ? std::vector<TChange>{TChange::Style} : std::vector<TChange>{});
  }
}

TEST_F(GridControlTest, PrintSheetSendsEachJobIntoThePrintersJobFileAndCountsIt)
{
  gridtest::TTempDir dir;
  TPrinter& printer = Application->Printer();
  printer.SetPdfFile(dir.File("打印.pdf"));
  FGrid->Report().LoadTemplate(gridtest::TemplatePath(gridtest::kSummaryTemplate), "");
  const char* tables[] = {"第一张表", "第二张表"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(tables[i]);
    FGrid->Report().SetCellText(1, 1, 0, tables[i]);
    const std::string file = printer.JobFile();
    FGrid->PrintSheet(0, 0);
    EXPECT_EQ(printer.JobCount(), i + 1);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_NE(PdfText(file).find(tables[i]), std::string::npos);
  }
}

TEST_F(GridControlTest, PrintSheetUsesThePrinterOfTheApplicationAtTheTimeOfPrinting)
{
  // As a plug-in does once it has adopted the host's application.
  gridtest::TTempDir dir;
  Application->Printer().SetPdfFile(dir.File("own.pdf"));
  TApplication* own = Application;
  TApplication* host = Create<TApplication>(nullptr);
  host->Printer().SetPdfFile(dir.File("host.pdf"));
  const std::string file = host->Printer().JobFile();
  FGrid->Report().LoadTemplate(gridtest::TemplatePath(gridtest::kSummaryTemplate), "");
  Application = host;
  try {
    FGrid->PrintSheet(0, 0);
  } catch (...) {
    Application = own;
    TObject::Free(host);
    throw;
  }
  Application = own;
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(host->Printer().JobCount(), 1);
  EXPECT_EQ(own->Printer().JobCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("own.pdf")));
  TObject::Free(host);
}

TEST_F(GridControlTest, AJobThatFailsIsNotCounted)
{
  gridtest::TTempDir dir;
  TPrinter& printer = Application->Printer();
  const std::string pdf = dir.File("p.pdf");
  printer.SetPdfFile(pdf);
  FGrid->Report().LoadTemplate(gridtest::TemplatePath(gridtest::kSummaryTemplate), "");
  struct TCase {
    const char* what;
    int a;
    bool folderInTheWay;
  };
  const TCase cases[] = {
      {"arguments the engine refuses", 1, false},
      {"a folder where the PDF file goes", 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.folderInTheWay) std::filesystem::create_directory(printer.JobFile());
    EXPECT_THROW(FGrid->PrintSheet(c.a, 0), grid::EGridError);
    EXPECT_EQ(printer.JobCount(), 0);
  }
  // Nothing but the folder in the way was left behind.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"p.pdf"});
  EXPECT_TRUE(std::filesystem::is_directory(pdf));
}

}  // namespace
