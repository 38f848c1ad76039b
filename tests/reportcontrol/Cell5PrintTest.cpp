// Printing: no printer and no setting is a clear error; the application's
// printer sends the pages into a PDF file, in this module and in another one
// that has its own engine and adopts this module's application, as the
// plug-in does.
#include <dlfcn.h>

#include <QPrinterInfo>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Cell5TestSupport.h"
#include "host/HostSettings.h"

namespace {

using namespace cell5test;

// Each test starts and ends on the default printer.
class Cell5PrintTest : public ::testing::Test {
protected:
  void TearDown() override
  {
    Application->Printer().SetPdfFile("");
    Application->Printer().OnJobPrinted = nullptr;
  }
  // Collects in TOLD where the application's printer says its jobs went.
  void Listen()
  {
    Application->Printer().OnJobPrinted = [this](const std::string& file, const std::string& queue, int job) {
      told.push_back(file + "|" + queue + "|" + std::to_string(job));
    };
  }
  std::vector<std::string> told;
  static std::string PdfText(const std::string& pdf)
  {
    std::string text;
    EXPECT_EQ(gridtest::Run("pdftotext -layout " + gridtest::Quote(pdf) + " -", &text), 0);
    return text;
  }
};

TEST_F(Cell5PrintTest, NoPrinterAndNoSettingIsAClearError)
{
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "this machine has a printer";
  TCell5* cell = Create<TCell5>(nullptr);
  cell->LoadTemplate(gridtest::TemplatePath(gridtest::kSummaryTemplate), "");
  try {
    cell->PrintReport(0, 0);
    ADD_FAILURE() << "printing without a printer succeeded";
  } catch (const grid::EGridError& e) {
    EXPECT_EQ(e.Kind(), grid::TGridErrorKind::Printer);
    EXPECT_NE(e.Message().find("no printer"), std::string::npos) << e.Message();
  }
  TObject::Free(cell);
}

TEST_F(Cell5PrintTest, TheSettingSendsThePagesIntoAPdf)
{
  gridtest::TTempDir dir;
  const std::string pdf = dir.File("打印.pdf");
  Application->Printer().SetPdfFile(pdf);
  TCell5* cell = Create<TCell5>(nullptr);
  gridtest::FillSummaryLike(cell->Report(), 60, false);
  cell->SetPageNumbering("", "共&S页第&P页", "");
  cell->PrintReport(0, 0);
  TObject::Free(cell);
  ASSERT_TRUE(std::filesystem::exists(pdf));
  std::string text = PdfText(pdf);
  EXPECT_NE(text.find("某部门2013年国库集中支付改革范围划分汇总建议表"), std::string::npos);
  EXPECT_NE(text.find("第1页"), std::string::npos);
  EXPECT_NE(text.find("第2页"), std::string::npos);
}

TEST_F(Cell5PrintTest, EveryJobOfARunIsKeptInItsOwnFileAndNoOtherFileIsTouched)
{
  gridtest::TTempDir dir;
  // The user's own files and an earlier run's: all kept as they are.
  const char* others[] = {"P-2.PDF", "P-3.PDF", "P-5.PDF", "P-17.PDF"};
  for (const char* other : others) std::ofstream(dir.File(other)) << "theirs";
  TCell5* cell = Create<TCell5>(nullptr);
  cell->LoadTemplate(gridtest::TemplatePath(gridtest::kSummaryTemplate), "");
  // Each run's first job goes into the file itself, later ones into the
  // first free numbers above the run's last.
  const std::vector<std::vector<std::string>> runs = {{"P.PDF", "P-4.PDF", "P-6.PDF"}, {"P.PDF", "P-7.PDF"}};
  for (const std::vector<std::string>& files : runs) {
    Application->Printer().SetPdfFile(dir.File("P.PDF"));
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(Application->Printer().JobFile(), dir.File(files[i]));
      cell->SetCellText(1, 1, 0, "第" + std::to_string(i + 1) + "张表");
      cell->PrintReport(0, 0);
    }
    EXPECT_EQ(Application->Printer().JobCount(), static_cast<int>(files.size()));
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i]);
      std::string text = PdfText(dir.File(files[i]));
      for (size_t k = 0; k < files.size(); ++k)
        EXPECT_EQ(text.find("第" + std::to_string(k + 1) + "张表") != std::string::npos, k == i) << text;
    }
  }
  TObject::Free(cell);
  for (const char* other : others) {
    std::ifstream in(dir.File(other));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs") << other;
  }
  EXPECT_EQ(dir.Entries().size(), 4u + 4u);  // theirs, and P, P-4, P-6, P-7
}

TEST_F(Cell5PrintTest, APrinterFileThatIsNoPdfIsRefused)
{
  EXPECT_THROW(Application->Printer().SetPdfFile("/tmp/printed.txt"), Exception);
  EXPECT_EQ(Application->Printer().PdfFile(), "");
}

TEST_F(Cell5PrintTest, TheHostsSettingReachesAModuleWithItsOwnEngine)
{
  gridtest::TTempDir dir;
  THostSettings settings;
  settings.directory = dir.Path();
  settings.printerPdf = "printed.pdf";  // relative to the settings' folder
  ApplyPrinterSetting(settings, Application->Printer());
  Listen();
  void* module = dlopen(CELL5_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  using TPrint = int (*)(TApplication*, const char*, const char*, char*, int);
  auto print = reinterpret_cast<TPrint>(dlsym(module, "Cell5ModulePrint"));
  ASSERT_NE(print, nullptr);
  char error[512] = "";
  EXPECT_EQ(print(Application, gridtest::TemplatePath(gridtest::kSummaryTemplate).c_str(), "另一个模块打印的表", error,
                  sizeof error),
            0)
      << error;
  const std::string pdf = dir.File("printed.pdf");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_NE(PdfText(pdf).find("另一个模块打印的表"), std::string::npos);
  // The other module's print tells this one's listener where it went.
  EXPECT_EQ(told, (std::vector<std::string>{pdf + "||0"}));

  // Settings without a PDF restore the default printer.
  ApplyPrinterSetting(THostSettings{}, Application->Printer());
  EXPECT_EQ(Application->Printer().PdfFile(), "");
  dlclose(module);
}

TEST(HostPrinterSetting, ReadFromTheSettingsFile)
{
  gridtest::TTempDir dir;
  struct TCase {
    const char* value;
    bool ok;
    std::string path;
  };
  const TCase cases[] = {
      {"out/p.pdf", true, dir.File("out/p.pdf")},
      {"/abs/P.PDF", true, "/abs/P.PDF"},
      {"", true, ""},
      {"p.txt", false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string file = dir.File("host.ini");
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "[host]\nbudget_year = 2013\n[printer]\npdf = %s\n", c.value);
    std::fclose(f);
    if (!c.ok) {
      EXPECT_THROW(ReadHostSettings(file), Exception);
      continue;
    }
    THostSettings s = ReadHostSettings(file);
    EXPECT_EQ(PrinterPdfPath(s), c.path);
  }
}

}  // namespace
