#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/grid/BiffTestSupport.h"
#include "tests/support/grid/TestSupport.h"
#include "platform/grid/BiffRecords.h"
#include "platform/grid/CompoundFile.h"
#include "platform/grid/XlsWriter.h"

using namespace grid;
using namespace gridtest;

namespace {

// The Workbook stream of a file we wrote: its sectors are the first ones, in order.
std::string StreamOf(const std::string& file)
{
  // The header holds the number of the first directory sector at 0x30. Sector n starts at 512 + n
  // * 512, as the header fills the first 512 bytes.
  uint32_t dirSector = U32(file, 0x30);
  std::string dir = file.substr(512 + size_t(dirSector) * 512, 512);
  // Directory entries are 128 bytes long and the first is the root, so the stream is the second.
  // Its size is at byte 120 of the entry and its first sector at 116.
  uint32_t size = U32(dir, 128 + 120);
  EXPECT_EQ(U32(dir, 128 + 116), 0u);
  // The FAT is not followed. This works only while the stream starts at sector 0, checked above,
  // and its sectors lie in a row.
  return file.substr(512, size);
}

TEST(CompoundFile, HeaderAndPadding)
{
  std::string file = BuildCompoundFile(u"Workbook", std::string(100, 'x'));
  EXPECT_EQ(Hex(file.substr(0, 8)), "D0 CF 11 E0 A1 B1 1A E1");
  EXPECT_EQ(U16(file, 0x1A), 3);
  // Streams shorter than this cutoff of 4096 bytes belong in the mini stream.
  EXPECT_EQ(U32(file, 0x38), 0x1000u);
  EXPECT_EQ(U32(file, 0x2C), 1u);
  // 4096 bytes of stream, one FAT sector, one directory sector after the header.
  EXPECT_EQ(file.size(), 512u + 4096 + 512 + 512);
  // The 100 bytes are padded up to the cutoff, and the padded size is the recorded one, so the
  // stream lives in ordinary sectors and needs no mini stream.
  EXPECT_EQ(StreamOf(file).size(), 4096u);
  EXPECT_EQ(StreamOf(file).substr(0, 100), std::string(100, 'x'));
}

class XlsExport : public ::testing::Test {
protected:
  void SetUp() override { gridtest::UseSimpleRowMeasurer(); }
  TTempDir dir;
};

using nlohmann::json;

using gridtest::CellAt;
using gridtest::Contains;

TEST_F(XlsExport, ReadBackByXlrd)
{
  TGridReport report;
  gridtest::FillSummaryLike(report, 25, true);
  report.MergeCells(7, 9, 8, 9);
  report.SetCellText(7, 9, 0, "暂按原渠道拨付");
  std::string path = dir.File("汇总.xls");
  report.ExportToExcel(path);
  json book = gridtest::DumpXls(path);
  json s = book.at("sheets").at(0);
  EXPECT_EQ(s.value("name", std::string()), "汇总表");
  EXPECT_EQ(s.value("ncols", -1), 12);
  EXPECT_EQ(s.value("nrows", -1), report.GetRowCount(0) - 1);
  // Title and headings, shifted to zero-based rows and columns.
  EXPECT_EQ(CellAt(s, 0, 0).value("value", std::string()), "某部门2013年国库集中支付改革范围划分汇总建议表");
  EXPECT_EQ(CellAt(s, 4, 1).value("value", std::string()), "类");
  json heading = CellAt(s, 2, 0);
  EXPECT_EQ(heading.value("font", std::string()), "宋体");
  EXPECT_EQ(heading.value("charset", -1), 134);
  EXPECT_TRUE(heading.value("bold", false));
  EXPECT_EQ(heading.value("halign", -1), 2);
  EXPECT_EQ(heading.value("valign", -1), 1);
  // Amounts stay numbers with their format.
  json amount = CellAt(s, 8, 5);
  EXPECT_EQ(amount.value("type", std::string()), "number");
  EXPECT_DOUBLE_EQ(amount.value("value", 0.0), 1235.5);
  EXPECT_EQ(amount.value("format", std::string()), "#,##0.00");
  EXPECT_EQ(amount.value("halign", -1), 3);
  EXPECT_EQ(amount.value("borders", json()), json::array({1, 1, 1, 1}));
  // Total rows: bold with the light shade.
  json total = CellAt(s, 7, 0);
  EXPECT_EQ(total.value("value", std::string()), "公共财政预算合计");
  EXPECT_TRUE(total.value("bold", false));
  EXPECT_EQ(total.value("fill", -1), 1);
  EXPECT_EQ(total.value("fill_rgb", json()), json::array({0xE6, 0xE6, 0xE6}));
  EXPECT_FALSE(CellAt(s, 8, 0).value("bold", false));
  // Merges (half-open in xlrd) and their borders over the whole area.
  json merges = s.value("merges", json());
  EXPECT_TRUE(Contains(merges, json::array({8, 9, 6, 8})));
  EXPECT_TRUE(Contains(merges, json::array({0, 1, 0, 12})));
  int note1 = report.GetRowCount(0) - 3, note2 = note1 + 1;  // zero-based rows of the notes
  EXPECT_TRUE(Contains(merges, json::array({note1, note1 + 1, 0, 12})));
  EXPECT_EQ(CellAt(s, note1, 0).value("value", std::string()), "1、填报时，按照项级科目汇总。");
  EXPECT_EQ(CellAt(s, note1, 5).value("type", std::string()), "blank");
  EXPECT_EQ(CellAt(s, note1, 5).value("borders", json()),
            json::array({0, 1, 0, 1}));  // top and bottom from the new-row format
  EXPECT_EQ(CellAt(s, note2, 0).value("borders", json()), json::array({1, 1, 0, 1}));
  EXPECT_EQ(CellAt(s, note2, 11).value("borders", json()), json::array({0, 1, 1, 1}));
  // Widths and heights follow the sheet.
  EXPECT_EQ(s.at("widths").value("4", -1), 170 * 256 / 7);  // 170 px with the cell's margins
  EXPECT_EQ(s.at("heights").value("0", -1), 40 * 15);
  EXPECT_EQ(s.value("print_titles", json()), json::array({2, 7}));
}

TEST_F(XlsExport, RecordsStayWithinTheFormatsRules)
{
  TGridReport report;
  gridtest::FillSummaryLike(report, 3000, false);
  std::string path = dir.File("big.xls");
  report.ExportToExcel(path);
  std::ifstream in(path, std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), {});
  std::string stream = StreamOf(file);
  auto recs = Records(stream);
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(recs.front().Id, 0x0809);
  bool window2 = false, footer = false, setup = false;
  size_t merges = 0;
  for (const Rec& r : recs) {
    EXPECT_LE(r.Data.size(), biff::kMaxRecordData) << std::hex << r.Id;
    if (r.Id == 0x0085) {  // BOUNDSHEET points at the sheet's BOF
      uint32_t at = U32(r.Data, 0);
      // The offset counts from the start of the stream. After the 4-byte record header come two
      // bytes of version and then the type, where 0x0010 means a worksheet.
      EXPECT_EQ(U16(stream, at), 0x0809);
      EXPECT_EQ(U16(stream, at + 6), 0x0010);
    }
    if (r.Id == 0x0200) {  // DIMENSIONS, zero-based
      EXPECT_EQ(U32(r.Data, 0), 0u);
      // The upper bounds are one past the last used row and column, so zero-based they equal the
      // numbers of rows and columns.
      EXPECT_EQ(U32(r.Data, 4), static_cast<uint32_t>(report.GetRowCount(0) - 1));
      EXPECT_EQ(U16(r.Data, 10), 12);
    }
    // Merges may be spread over several records, each starting with its own count, so the counts
    // are added up and compared at the end.
    if (r.Id == 0x00E5) merges += U16(r.Data, 0);
    if (r.Id == 0x00FF) {  // EXTSST buckets point at string starts inside SST/CONTINUE
      for (size_t k = 2; k + 8 <= r.Data.size(); k += 8) {
        uint32_t at = U32(r.Data, k);
        uint16_t inRec = U16(r.Data, k + 4);
        // Each bucket holds a stream position and the offset of the same string within its record.
        // Their difference is the record's start, where the id must be SST or CONTINUE.
        uint16_t id = U16(stream, at - inRec);
        EXPECT_TRUE(id == 0x00FC || id == 0x003C) << "bucket " << k / 8;
      }
    }
    window2 |= r.Id == 0x023E;
    if (r.Id == 0x0015) {
      footer = true;
      std::u16string text;
      // Two bytes of length and one flag byte come before the UTF-16 text, so the characters start
      // at byte 3.
      for (size_t k = 3; k + 1 < r.Data.size(); k += 2) text += char16_t(U16(r.Data, k));
      EXPECT_EQ(text, u"&C共&N页第&P页");
    }
    if (r.Id == 0x00A1) {
      setup = true;
      EXPECT_EQ(U16(r.Data, 0), 9);          // A4
      // Bit 0x02 is portrait, 0x04 marks the settings as not valid and 0x40 the orientation as not
      // set; all three must be clear.
      EXPECT_EQ(U16(r.Data, 10) & 0x46, 0);  // landscape, settings valid
    }
  }
  EXPECT_TRUE(window2);
  EXPECT_TRUE(footer);
  EXPECT_TRUE(setup);
  EXPECT_EQ(merges, static_cast<size_t>(report.Workbook().Sheet(0).LiveMergeCount()));
  gridtest::DumpXls(path);  // and xlrd agrees
}

TEST_F(XlsExport, RecordsComeInTheFormatsOrder)
{
  TGridReport report;
  gridtest::FillSummaryLike(report, 40, true);
  report.SetSheetOption(7, 1, 0);  // print titles: SUPBOOK, EXTERNSHEET, NAME
  std::string path = dir.File("order.xls");
  report.ExportToExcel(path);
  std::ifstream in(path, std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), {});
  // The substreams' record ids, each run of one id as one.
  std::vector<std::vector<uint16_t>> subs;
  for (const Rec& r : Records(StreamOf(file))) {
    if (r.Id == 0x0809) subs.emplace_back();
    ASSERT_FALSE(subs.empty());
    if (subs.back().empty() || subs.back().back() != r.Id) subs.back().push_back(r.Id);
  }
  ASSERT_EQ(subs.size(), 2u);
  // BOF CODEPAGE WINDOW1 DATEMODE FONT XF STYLE PALETTE BOUNDSHEET COUNTRY SUPBOOK EXTERNSHEET NAME SST EXTSST EOF
  const std::vector<uint16_t> globals = {0x0809, 0x0042, 0x003D, 0x0022, 0x0031, 0x00E0, 0x0293, 0x0092,
                                         0x0085, 0x008C, 0x01AE, 0x0017, 0x0018, 0x00FC, 0x00FF, 0x000A};
  EXPECT_EQ(subs[0], globals);
  // BOF CALCMODE CALCCOUNT REFMODE ITERATION DELTA SAVERECALC PRINTHEADERS PRINTGRIDLINES GRIDSET GUTS
  // DEFAULTROWHEIGHT WSBOOL HEADER FOOTER HCENTER VCENTER margins SETUP DEFCOLWIDTH COLINFO DIMENSIONS
  const std::vector<uint16_t> head = {0x0809, 0x000D, 0x000C, 0x000F, 0x0011, 0x0010, 0x005F, 0x002A, 0x002B,
                                      0x0082, 0x0080, 0x0225, 0x0081, 0x0014, 0x0015, 0x0083, 0x0084, 0x0026,
                                      0x0027, 0x0028, 0x0029, 0x00A1, 0x0055, 0x007D, 0x0200};
  ASSERT_GT(subs[1].size(), head.size());
  EXPECT_EQ(std::vector<uint16_t>(subs[1].begin(), subs[1].begin() + head.size()), head);
  // ... rows and cells, then WINDOW2 MERGEDCELLS EOF
  const std::vector<uint16_t> tail = {0x023E, 0x00E5, 0x000A};
  EXPECT_EQ(std::vector<uint16_t>(subs[1].end() - 3, subs[1].end()), tail);
}

TEST_F(XlsExport, LargeFileWithDifatSectorsReadsBack)
{
  TGridReport report;
  report.LoadTemplate(gridtest::TemplatePath(gridtest::kSummaryTemplate), "");
  report.SetRowCount(60008, 0);
  for (int r = 8; r < 60008; ++r) {
    report.SetCellText(5, r, 0, "科目" + std::to_string(r));
    for (int c = 6; c <= 12; ++c) report.SetCellNumber(c, r, 0, r + c);
  }
  std::string path = dir.File("big.xls");
  report.ExportToExcel(path);
  // The header has room for 109 FAT sectors. Each maps 128 sectors of 512 bytes, together
  // 7,143,424 bytes, and a larger file needs DIFAT sectors to list the rest.
  EXPECT_GT(std::filesystem::file_size(path), 7200000u);  // past 109 FAT sectors
  std::string out;
  ASSERT_EQ(gridtest::Run("/usr/bin/python3 -c " +
                              gridtest::Quote("import sys, xlrd, olefile\n"
                                              "olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)\n"
                                              "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                              "print(s.nrows, s.cell_value(60006, 4), s.cell_value(60006, 11))") +
                              " " + gridtest::Quote(path),
                          &out),
            0);
  // Zero-based row 60006 is sheet row 60007, and its last column holds 60007 + 12 = 60019.
  EXPECT_EQ(out, "60007 科目60007 60019.0\n");
}

TEST_F(XlsExport, PastTheLimitsFailsAndWritesNothing)
{
  std::string path = dir.File("rows.xls");
  {
    std::ofstream(path) << "keep";
  }
  TGridReport report;
  report.LoadTemplate(gridtest::TemplatePath(gridtest::kSummaryTemplate), "");
  report.SetRowCount(65538, 0);  // 65,537 sheet rows
  try {
    report.ExportToExcel(path);
    ADD_FAILURE() << "65,537 rows accepted";
  } catch (const EGridError& e) {
    EXPECT_EQ(e.Kind(), TGridErrorKind::Limit);
    EXPECT_NE(e.Message().find(".xlsx"), std::string::npos) << e.Message();
  }
  report.SetRowCount(65537, 0);  // exactly 65,536 rows is fine
  EXPECT_NO_THROW(report.ExportToExcel(dir.File("max.xls")));

  TWorkbook wide;
  wide.AddSheet("wide", 258);  // 257 columns
  EXPECT_EQ(gridtest::GridErrorOf([&] { WriteXls(wide, dir.File("cols.xls")); }), TGridErrorKind::Limit);
  std::ifstream in(path);
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "keep");
  std::vector<std::string> entries = dir.Entries();
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"max.xls", "rows.xls"}));
}

TEST_F(XlsExport, UnwritableFolderLeavesNoFile)
{
  std::string notADir = dir.File("plain");
  std::ofstream(notADir) << "x";
  TGridReport report;
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.ExportToExcel(notADir + "/x.xls"); }), TGridErrorKind::Write);
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.ExportToExcel(dir.File("missing/x.xls")); }), TGridErrorKind::Write);
  EXPECT_EQ(gridtest::GridErrorOf([&] { report.ExportToExcel(dir.Path()); }),
            TGridErrorKind::Target);  // a folder, not a file
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"plain"});
}

TEST_F(XlsExport, FullDiskLeavesNoFile)
{
  TGridReport report;
  gridtest::FillSummaryLike(report, 4000, true);
  // A child process with a 4 KB file-size limit stands in for a full disk
  // (both files would be larger: the .xlsx about 8 KB, the .xls 1 MB).
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Without this the signal sent at the size limit would kill the child. Ignored, it lets the
    // write fail with an error that the export can report.
    signal(SIGXFSZ, SIG_IGN);
    // Set in the child only, as the limit would otherwise hold for the tests that follow.
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Test failures recorded in the child would not reach the parent, so the result travels as
    // bits of the exit code; 3 means both faults.
    int code = 0;
    for (const char* name : {"full.xls", "full.xlsx"}) {
      try {
        report.ExportToExcel(dir.File(name));
        code |= 1;  // written despite the limit
      } catch (const EGridError&) {
      }
    }
    if (!dir.Entries().empty()) code |= 2;
    // Ends the child at once, so that it neither returns into the test runner nor runs the exit
    // handlers inherited from the parent.
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a file was written past the limit; 2: something was left behind";
}

}  // namespace
