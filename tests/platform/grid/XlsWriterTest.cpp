#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/grid/BiffRecords.h"
#include "platform/grid/CompoundFile.h"
#include "platform/grid/XlsWriter.h"

using namespace grid;
using gridtest::TTempDir;

namespace {

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

uint16_t U16(const std::string& s, size_t at) { return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8; }
uint32_t U32(const std::string& s, size_t at) { return U16(s, at) | uint32_t(U16(s, at + 2)) << 16; }

struct Rec {
  uint16_t Id;
  size_t Pos;  // of the header in the stream
  std::string Data;
};

// The Workbook stream of a file we wrote: its sectors are the first ones, in order.
std::string StreamOf(const std::string& file) {
  uint32_t dirSector = U32(file, 0x30);
  std::string dir = file.substr(512 + size_t(dirSector) * 512, 512);
  uint32_t size = U32(dir, 128 + 120);
  EXPECT_EQ(U32(dir, 128 + 116), 0u);
  return file.substr(512, size);
}

std::vector<Rec> Records(const std::string& stream) {
  std::vector<Rec> out;
  size_t pos = 0;
  while (pos + 4 <= stream.size()) {
    uint16_t id = U16(stream, pos), len = U16(stream, pos + 2);
    if (id == 0 && len == 0) break;  // padding
    out.push_back({id, pos, stream.substr(pos + 4, len)});
    pos += 4 + len;
  }
  return out;
}

TEST(BiffRecords, ByteLayouts) {
  using namespace biff;
  TBuffer b;
  Bof(b, TBofKind::Globals);
  EXPECT_EQ(Hex(b.Data()), "09 08 10 00 00 06 05 00 BB 0D CC 07 00 00 00 00 06 00 00 00");

  b = TBuffer();
  TFontRecord f;
  f.Name = u"宋体";
  f.HeightTwips = 200;
  f.Bold = true;
  Font(b, f);
  // height, bold bit, colour, weight 700, no escapement, underline, family, GB2312, 0, then 2 UTF-16 chars
  EXPECT_EQ(Hex(b.Data()), "31 00 14 00 C8 00 01 00 FF 7F BC 02 00 00 00 00 86 00 02 01 8B 5B 53 4F");

  b = TBuffer();
  TXfRecord xf;
  xf.Font = 5;
  xf.NumFmt = 4;
  xf.UsedAttribs = 0xFC;
  xf.HAlign = 3;
  xf.VAlign = 1;
  xf.Wrap = true;
  xf.Line[0] = xf.Line[1] = xf.Line[2] = xf.Line[3] = 1;
  xf.FillColour = 0x16;
  Xf(b, xf);
  EXPECT_EQ(Hex(b.Data()), "E0 00 14 00 05 00 04 00 01 00 1B 00 00 FC 11 11 40 20 40 20 00 04 96 20");

  b = TBuffer();
  LabelSst(b, 7, 2, 16, 0x10203);
  EXPECT_EQ(Hex(b.Data()), "FD 00 0A 00 07 00 02 00 10 00 03 02 01 00");

  b = TBuffer();
  Row(b, 9, 0, 12, 330, true);
  EXPECT_EQ(Hex(b.Data()), "08 02 10 00 09 00 00 00 0C 00 4A 01 00 00 00 00 40 01 0F 00");

  b = TBuffer();
  NamePrintTitles(b, 0, 2, 6);
  EXPECT_EQ(Hex(b.Data()), "18 00 1B 00 20 00 00 01 0B 00 00 00 01 00 00 00 00 00 00 07 3B 00 00 02 00 06 00 00 00 FF 00");

  b = TBuffer();
  Footer(b, u"&C共&N页第&P页");
  EXPECT_EQ(Hex(b.Data().substr(0, 9)), "15 00 17 00 0A 00 01 26 00");
}

TEST(BiffRecords, MergesSplitAt1026PerRecord) {
  using namespace biff;
  std::vector<TMergeRange> ranges;
  for (uint16_t i = 0; i < 2000; ++i) ranges.push_back({i, i, 0, 1});
  TBuffer b;
  MergedCells(b, ranges);
  auto recs = Records(b.Data());
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(U16(recs[0].Data, 0), 1026);
  EXPECT_EQ(U16(recs[1].Data, 0), 974);
  EXPECT_EQ(recs[0].Data.size(), 2u + 1026 * 8);
  EXPECT_EQ(U16(recs[1].Data, 2), 1026);  // first row of the second record
}

TEST(BiffRecords, SharedStringsSplitOnlyBetweenCharacters) {
  using namespace biff;
  std::vector<std::u16string> strings;
  strings.push_back(u"abc");
  std::u16string cjk;
  for (int i = 0; i < 6000; ++i) cjk += u'国';
  strings.push_back(cjk);
  std::u16string pairs;  // surrogate pairs placed to straddle a record end
  for (int i = 0; i < 3000; ++i) pairs += u"\U0002000B";
  strings.push_back(pairs);
  strings.push_back(u"latin");
  TBuffer b;
  SharedStrings(b, 100, strings, 9);
  auto recs = Records(b.Data());
  ASSERT_GE(recs.size(), 4u);
  EXPECT_EQ(recs[0].Id, 0x00FC);
  EXPECT_EQ(U32(recs[0].Data, 0), 9u);
  EXPECT_EQ(U32(recs[0].Data, 4), 4u);
  // Re-read the strings the way a reader must: each CONTINUE inside a string
  // restates the flags byte.
  std::string data = recs[0].Data.substr(8);
  std::vector<size_t> boundaries;
  size_t i = 1;
  for (; i < recs.size() && recs[i].Id == 0x003C; ++i) {
    EXPECT_LE(recs[i].Data.size(), kMaxRecordData);
    boundaries.push_back(data.size());
    data += recs[i].Data;
  }
  ASSERT_LT(i, recs.size());
  EXPECT_EQ(recs[i].Id, 0x00FF);
  size_t pos = 0, b2 = 0;
  std::vector<std::u16string> read;
  for (size_t k = 0; k < strings.size(); ++k) {
    uint16_t len = U16(data, pos);
    bool wide = data[pos + 2] & 1;
    pos += 3;
    std::u16string s;
    while (s.size() < len) {
      while (b2 < boundaries.size() && boundaries[b2] < pos) ++b2;
      if (b2 < boundaries.size() && boundaries[b2] == pos && !s.empty()) {
        wide = data[pos] & 1;  // restated flags
        ++pos;
        ++b2;
      }
      if (wide) {
        s += char16_t(U16(data, pos));
        pos += 2;
      } else {
        s += char16_t(uint8_t(data[pos]));
        pos += 1;
      }
    }
    read.push_back(s);
  }
  EXPECT_EQ(read, strings);
  // No record ends between the two halves of a pair.
  for (size_t k = 1; k + 1 < recs.size(); ++k) {
    const std::string& prev = recs[k - 1].Data;
    uint16_t last = U16(prev, prev.size() - 2);
    EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF) << "record " << k - 1 << " ends inside a surrogate pair";
  }
}

TEST(CompoundFile, HeaderAndPadding) {
  std::string file = BuildCompoundFile(u"Workbook", std::string(100, 'x'));
  EXPECT_EQ(Hex(file.substr(0, 8)), "D0 CF 11 E0 A1 B1 1A E1");
  EXPECT_EQ(U16(file, 0x1A), 3);
  EXPECT_EQ(U32(file, 0x38), 0x1000u);
  EXPECT_EQ(U32(file, 0x2C), 1u);
  // 4096 bytes of stream, one FAT sector, one directory sector after the header.
  EXPECT_EQ(file.size(), 512u + 4096 + 512 + 512);
  EXPECT_EQ(StreamOf(file).size(), 4096u);
  EXPECT_EQ(StreamOf(file).substr(0, 100), std::string(100, 'x'));
}

class XlsExport : public ::testing::Test {
protected:
  void SetUp() override { gridtest::EnsureGui(); }
  TTempDir dir;
};

QJsonObject CellAt(const QJsonObject& sheet, int r, int c) {
  for (const auto& v : sheet["cells"].toArray()) {
    QJsonObject o = v.toObject();
    if (o["r"].toInt() == r && o["c"].toInt() == c) return o;
  }
  return {};
}

TEST_F(XlsExport, ReadBackByXlrd) {
  TGridReport report;
  gridtest::FillSummaryLike(report, 25, true);
  report.MergeCells(7, 9, 8, 9);
  report.SetCellText(7, 9, 0, "暂按原渠道拨付");
  std::string path = dir.File("汇总.xls");
  report.ExportToExcel(path);
  QJsonObject book = gridtest::DumpXls(path);
  QJsonObject s = book["sheets"].toArray()[0].toObject();
  EXPECT_EQ(s["name"].toString(), "汇总表");
  EXPECT_EQ(s["ncols"].toInt(), 12);
  EXPECT_EQ(s["nrows"].toInt(), report.GetRowCount(0) - 1);
  // Title and headings, shifted to zero-based rows and columns.
  EXPECT_EQ(CellAt(s, 0, 0)["value"].toString(), "某部门2013年国库集中支付改革范围划分汇总建议表");
  EXPECT_EQ(CellAt(s, 4, 1)["value"].toString(), "类");
  QJsonObject heading = CellAt(s, 2, 0);
  EXPECT_EQ(heading["font"].toString(), "宋体");
  EXPECT_EQ(heading["charset"].toInt(), 134);
  EXPECT_TRUE(heading["bold"].toBool());
  EXPECT_EQ(heading["halign"].toInt(), 2);
  EXPECT_EQ(heading["valign"].toInt(), 1);
  // Amounts stay numbers with their format.
  QJsonObject amount = CellAt(s, 8, 5);
  EXPECT_EQ(amount["type"].toString(), "number");
  EXPECT_DOUBLE_EQ(amount["value"].toDouble(), 1235.5);
  EXPECT_EQ(amount["format"].toString(), "#,##0.00");
  EXPECT_EQ(amount["halign"].toInt(), 3);
  EXPECT_EQ(amount["borders"].toArray(), (QJsonArray{1, 1, 1, 1}));
  // Total rows: bold with the light shade.
  QJsonObject total = CellAt(s, 7, 0);
  EXPECT_EQ(total["value"].toString(), "公共财政预算合计");
  EXPECT_TRUE(total["bold"].toBool());
  EXPECT_EQ(total["fill"].toInt(), 1);
  EXPECT_EQ(total["fill_rgb"].toArray(), (QJsonArray{0xE6, 0xE6, 0xE6}));
  EXPECT_FALSE(CellAt(s, 8, 0)["bold"].toBool());
  // Merges (half-open in xlrd) and their borders over the whole area.
  QJsonArray merges = s["merges"].toArray();
  EXPECT_TRUE(merges.contains(QJsonArray{8, 9, 6, 8}));
  EXPECT_TRUE(merges.contains(QJsonArray{0, 1, 0, 12}));
  int note1 = report.GetRowCount(0) - 3, note2 = note1 + 1;  // zero-based rows of the notes
  EXPECT_TRUE(merges.contains(QJsonArray{note1, note1 + 1, 0, 12}));
  EXPECT_EQ(CellAt(s, note1, 0)["value"].toString(), "1、填报时，按照项级科目汇总。");
  EXPECT_EQ(CellAt(s, note1, 5)["type"].toString(), "blank");
  EXPECT_EQ(CellAt(s, note1, 5)["borders"].toArray(), (QJsonArray{0, 1, 0, 1}));  // top and bottom from the new-row format
  EXPECT_EQ(CellAt(s, note2, 0)["borders"].toArray(), (QJsonArray{1, 1, 0, 1}));
  EXPECT_EQ(CellAt(s, note2, 11)["borders"].toArray(), (QJsonArray{0, 1, 1, 1}));
  // Widths and heights follow the sheet.
  EXPECT_EQ(s["widths"].toObject()["4"].toInt(), static_cast<int>(std::lround((170 - 5) / 7.0 * 256)));
  EXPECT_EQ(s["heights"].toObject()["0"].toInt(), 40 * 15);
  EXPECT_EQ(s["print_titles"].toArray(), (QJsonArray{2, 7}));
}

TEST_F(XlsExport, RecordsStayWithinTheFormatsRules) {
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
      EXPECT_EQ(U16(stream, at), 0x0809);
      EXPECT_EQ(U16(stream, at + 6), 0x0010);
    }
    if (r.Id == 0x0200) {  // DIMENSIONS, zero-based
      EXPECT_EQ(U32(r.Data, 0), 0u);
      EXPECT_EQ(U32(r.Data, 4), static_cast<uint32_t>(report.GetRowCount(0) - 1));
      EXPECT_EQ(U16(r.Data, 10), 12);
    }
    if (r.Id == 0x00E5) merges += U16(r.Data, 0);
    if (r.Id == 0x00FF) {  // EXTSST buckets point at string starts inside SST/CONTINUE
      for (size_t k = 2; k + 8 <= r.Data.size(); k += 8) {
        uint32_t at = U32(r.Data, k);
        uint16_t inRec = U16(r.Data, k + 4);
        uint16_t id = U16(stream, at - inRec);
        EXPECT_TRUE(id == 0x00FC || id == 0x003C) << "bucket " << k / 8;
      }
    }
    window2 |= r.Id == 0x023E;
    if (r.Id == 0x0015) {
      footer = true;
      std::u16string text;
      for (size_t k = 3; k + 1 < r.Data.size(); k += 2) text += char16_t(U16(r.Data, k));
      EXPECT_EQ(text, u"&C共&N页第&P页");
    }
    if (r.Id == 0x00A1) {
      setup = true;
      EXPECT_EQ(U16(r.Data, 0), 9);           // A4
      EXPECT_EQ(U16(r.Data, 10) & 0x46, 0);   // landscape, settings valid
    }
  }
  EXPECT_TRUE(window2);
  EXPECT_TRUE(footer);
  EXPECT_TRUE(setup);
  EXPECT_EQ(merges, static_cast<size_t>(report.Workbook().Sheet(0).LiveMergeCount()));
  gridtest::DumpXls(path);  // and xlrd agrees
}

TEST_F(XlsExport, LargeFileWithDifatSectorsReadsBack) {
  TGridReport report;
  report.LoadTemplate(gridtest::TemplatePath(gridtest::kSummaryTemplate), "");
  report.SetRowCount(60008, 0);
  for (int r = 8; r < 60008; ++r) {
    report.SetCellText(5, r, 0, "科目" + std::to_string(r));
    for (int c = 6; c <= 12; ++c) report.SetCellNumber(c, r, 0, r + c);
  }
  std::string path = dir.File("big.xls");
  report.ExportToExcel(path);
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
  EXPECT_EQ(out, "60007 科目60007 60019.0\n");
}

TEST_F(XlsExport, PastTheLimitsFailsAndWritesNothing) {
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
    EXPECT_NE(e.Message().find(".xlsx"), std::string::npos) << e.Message();
  }
  report.SetRowCount(65537, 0);  // exactly 65,536 rows is fine
  EXPECT_NO_THROW(report.ExportToExcel(dir.File("max.xls")));

  TWorkbook wide;
  wide.AddSheet("wide", 258);  // 257 columns
  EXPECT_THROW(WriteXls(wide, dir.File("cols.xls")), EGridError);
  std::ifstream in(path);
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "keep");
  std::vector<std::string> entries = dir.Entries();
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"max.xls", "rows.xls"}));
}

TEST_F(XlsExport, UnwritableFolderLeavesNoFile) {
  std::string notADir = dir.File("plain");
  std::ofstream(notADir) << "x";
  TGridReport report;
  EXPECT_THROW(report.ExportToExcel(notADir + "/x.xls"), EGridError);
  EXPECT_THROW(report.ExportToExcel(dir.File("missing/x.xls")), EGridError);
  EXPECT_THROW(report.ExportToExcel(dir.Path()), EGridError);  // a folder, not a file
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"plain"});
}

TEST_F(XlsExport, FullDiskLeavesNoFile) {
  TGridReport report;
  gridtest::FillSummaryLike(report, 4000, true);
  // A child process with a 4 KB file-size limit stands in for a full disk
  // (both files would be larger: the .xlsx about 8 KB, the .xls 1 MB).
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    int code = 0;
    for (const char* name : {"full.xls", "full.xlsx"}) {
      try {
        report.ExportToExcel(dir.File(name));
        code |= 1;  // written despite the limit
      } catch (const EGridError&) {
      }
    }
    if (!dir.Entries().empty()) code |= 2;
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a file was written past the limit; 2: something was left behind";
}

}  // namespace
