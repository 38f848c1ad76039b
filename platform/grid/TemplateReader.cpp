/*
 * Turns the text of a report template into a TWorkbook, or throws an EGridError that names the
 * file and line of the first mistake. The text is read line by line in one pass: each line is
 * split into tokens, and its first word picks the statement that changes the workbook. The state
 * carried between lines is the current sheet, its last row, and the fonts and formats named so
 * far, so a name or sheet must be defined before the line that uses it. Sheet state starts afresh
 * at each 'sheet' line, while font and format names hold for the whole template.
 */
#include "platform/grid/TemplateReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/rtl/Utf.h"
#include "platform/rtl/FormatFloat.h"

namespace grid {

namespace {

// Bounds that keep a template a template (and the fuzzer fast).
const int kMaxTemplateCols = 256;
// With the column bound this limits a sheet to 256 * 1000 = 256,000 addressable cells, which also
// bounds the loops of 'fill' and 'merge'.
const int kMaxTemplateRows = 1000;

// Quoted keeps "5" apart from 5 once the quotes are gone: a cell takes the first as text and the
// second as a number, and Int refuses the first.
struct Token {
  std::string Text;
  bool Quoted = false;
};

// Good for one Run: the line counter and the name tables are not reset, and the workbook is moved
// out at the end. FText is only a view, so the caller's text must outlive the reader.
class Reader {
public:
  Reader(std::string_view text, std::string fileName) : FText(text), FFile(std::move(fileName)) {}

  std::unique_ptr<TWorkbook> Run()
  {
    FBook = std::make_unique<TWorkbook>();
    size_t pos = 0;
    bool sawMagic = false;
    while (pos <= FText.size()) {
      size_t end = FText.find('\n', pos);
      if (end == std::string_view::npos) end = FText.size();
      std::string_view line = FText.substr(pos, end - pos);
      ++FLine;
      pos = end + 1;
      // Lines may end in CR LF. The CR has to go before tokenizing, which would take it for a
      // control character or for part of the last word.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (FLine == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
      Tokenize(line);
      if (FTokens.empty()) {
        if (end == FText.size()) break;
        continue;
      }
      // Blank and comment lines do not get here, so trailing ones do not move the line that errors
      // at the end of the text refer to.
      FLastContentLine = FLine;
      // The version line is checked before anything else, so a file of another kind fails on its
      // first line with content. Comments and blank lines may precede it.
      if (!sawMagic) {
        if (Word(0) != "cll-template") Fail("the first line must be 'cll-template 1'");
        if (FTokens.size() != 2 || Word(1) != "1") Fail("unsupported template version (this reader knows version 1)");
        sawMagic = true;
      } else if (FEnded) {
        Fail("nothing but comments may follow 'end'");
      } else if (Word(0) == "end") {
        Need(1, "end");
        FEnded = true;
      } else {
        Statement();
      }
      if (end == FText.size()) break;
    }
    // Errors found at the end name the last line that said something.
    FLine = std::max(1, FLastContentLine);
    if (!sawMagic) Fail("empty template: the first line must be 'cll-template 1'");
    // A file cut short at a line boundary reads like a whole one but for this.
    if (!FEnded) Fail("the template ends without its 'end' line: the file is incomplete");
    if (FBook->SheetCount() == 0) Fail("the template has no sheet");
    // Earlier sheets were checked when the next 'sheet' line came; the last one has no successor
    // and is checked here.
    FinishSheet();
    // A member is not moved implicitly on return, and a unique_ptr cannot be copied, hence the
    // explicit move.
    return std::move(FBook);
  }

private:
  [[noreturn]] void Fail(const std::string& what) const
  {
    throw EGridError(TGridErrorKind::Template, FFile + ":" + std::to_string(FLine) + ": " + what);
  }

  // Replaces FTokens with the tokens of one line. A word also ends at a quote or '#', so
  // numfmt="0.00" gives the word numfmt= and the quoted token 0.00, which FormatLine joins again.
  // Inside quotes '#' is plain text. A quoted empty string still makes a token and counts as an
  // argument.
  void Tokenize(std::string_view line)
  {
    FTokens.clear();
    size_t i = 0;
    while (i < line.size()) {
      char c = line[i];
      if (c == ' ' || c == '\t') {
        ++i;
      } else if (c == '#') {
        break;
      } else if (c == '"') {
        Token t;
        t.Quoted = true;
        ++i;
        bool closed = false;
        while (i < line.size()) {
          char d = line[i++];
          if (d == '"') {
            closed = true;
            break;
          }
          if (d == '\\') {
            // A backslash as the last character leaves closed false, so the line is refused as an
            // unclosed string.
            if (i >= line.size()) break;
            char e = line[i++];
            if (e == 'n') t.Text += '\n';
            else if (e == '"' || e == '\\') t.Text += e;
            else Fail(std::string("unknown escape '\\") + e + "' in a string");
          } else {
            t.Text += d;
          }
        }
        if (!closed) Fail("a string is not closed");
        if (!ValidUtf8(t.Text)) Fail("a string is not valid UTF-8");
        if (t.Text.size() > 32767) Fail("a string is longer than 32767 bytes");
        FTokens.push_back(std::move(t));
      } else if (static_cast<unsigned char>(c) < 0x20) {
        Fail("control character in a line");
      } else {
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '"' && line[i] != '#') ++i;
        Token t;
        t.Text = std::string(line.substr(start, i - start));
        if (!ValidUtf8(t.Text)) Fail("a word is not valid UTF-8");
        FTokens.push_back(std::move(t));
      }
    }
  }

  // Does not check the index: callers compare the token count first. The reference stays valid
  // until the next Tokenize.
  const std::string& Word(size_t i) const { return FTokens[i].Text; }

  void Need(size_t n, const char* usage) const
  {
    if (FTokens.size() != n) Fail(std::string("expected: ") + usage);
  }

  // The number must fill the whole unquoted token: "12x" stops at x and is refused, as is "+5",
  // because from_chars takes no plus sign. A value too large for int sets ec and gets the same
  // message.
  int Int(size_t i, int lo, int hi, const char* what) const
  {
    const std::string& s = Word(i);
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (FTokens[i].Quoted || ec != std::errc() || p != s.data() + s.size())
      Fail(std::string(what) + " '" + s + "' is not a whole number");
    if (v < lo || v > hi)
      Fail(std::string(what) + " " + s + " is out of range (" + std::to_string(lo) + ".." + std::to_string(hi) + ")");
    return v;
  }

  double Real(const std::string& s, double lo, double hi, const char* what) const
  {
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also accepts "inf" and "nan". NaN has to be caught here, since both range
    // comparisons below are false for it.
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v))
      Fail(std::string(what) + " '" + s + "' is not a number");
    if (v < lo || v > hi) Fail(std::string(what) + " " + s + " is out of range");
    return v;
  }

  TSheet& Sheet() const
  {
    if (!FSheet) Fail("'" + Word(0) + "' before any 'sheet' line");
    return *FSheet;
  }

  // Columns count from 1. A sheet is added with one column more than the template states, so
  // 'columns 5' creates 6; index 0 is out of reach of the statements, and the bound here takes the
  // extra one off again.
  int Col(size_t i) const { return Int(i, 1, Sheet().ColCount() - 1, "column"); }
  int Row(size_t i) const
  {
    // Zero means that the current sheet has had no 'rows' line; 'rows' itself accepts nothing
    // below 1, so the two cannot be confused.
    if (FLastRow == 0) Fail("'" + Word(0) + "' before the sheet's 'rows' line");
    return Int(i, 1, FLastRow, "row");
  }

  uint32_t FormatRef(size_t i) const
  {
    auto it = FFormats.find(Word(i));
    if (it == FFormats.end()) Fail("unknown format '" + Word(i) + "'");
    return it->second;
  }

  void FinishSheet()
  {
    if (FSheet && FLastRow == 0) Fail("sheet '" + FSheet->Name() + "' has no 'rows' line");
  }

  // Each branch checks its token count before it reads arguments. An error may leave the workbook
  // half changed, which does no harm: Fail throws and the workbook goes with the reader.
  void Statement()
  {
    const std::string& kw = Word(0);
    if (kw == "sheet") {
      Need(4, "sheet \"NAME\" columns N");
      if (Word(2) != "columns") Fail("expected: sheet \"NAME\" columns N");
      // Must run while FSheet and FLastRow still describe the previous sheet; both are overwritten
      // below.
      FinishSheet();
      std::string name = Word(1);
      if (name.empty() || name.size() > 93) Fail("a sheet name must have 1 to 31 characters");
      for (char c : name)
        if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos)
          Fail("sheet name '" + name + "' has a character spreadsheets refuse");
      for (int i = 0; i < FBook->SheetCount(); ++i)
        if (FBook->Sheet(i).Name() == name) Fail("sheet '" + name + "' is defined twice");
      int cols = Int(3, 1, kMaxTemplateCols, "column count");
      FSheet = &FBook->AddSheet(name, cols + 1);
      // Without this reset, the row bound of the previous sheet would apply to the new one and its
      // 'rows' line would be refused as a repeat.
      FLastRow = 0;
    } else if (kw == "rows") {
      Need(2, "rows LAST");
      if (FLastRow != 0) Fail("'rows' given twice for this sheet");
      FLastRow = Int(1, 1, kMaxTemplateRows, "last row");
      Sheet().SetRowCount(FLastRow + 1);
    } else if (kw == "default-row-height") {
      Need(2, "default-row-height PX");
      if (FLastRow != 0) Fail("'default-row-height' must come before 'rows'");
      Sheet().SetDefaultRowHeight(Int(1, 4, 545, "row height"));
    } else if (kw == "widths") {
      if (FTokens.size() < 2) Fail("expected: widths PX PX ...");
      if (FTokens.size() - 1 > static_cast<size_t>(Sheet().ColCount() - 1)) Fail("more widths than columns");
      // Token 0 is the keyword, so token i holds the width of column i. A shorter list leaves the
      // remaining columns as they are.
      for (size_t i = 1; i < FTokens.size(); ++i)
        Sheet().SetColWidth(static_cast<int>(i), Int(i, 0, 2000, "column width"));
    } else if (kw == "width") {
      Need(3, "width COL PX");
      Sheet().SetColWidth(Col(1), Int(2, 0, 2000, "column width"));
    } else if (kw == "height") {
      Need(3, "height ROW PX");
      Sheet().SetRowHeight(Row(1), Int(2, 0, 545, "row height"));
    } else if (kw == "font") {
      FontLine();
    } else if (kw == "format") {
      FormatLine();
    } else if (kw == "cell") {
      CellLine();
    } else if (kw == "fill") {
      Need(6, "fill COL1 ROW1 COL2 ROW2 FORMAT");
      int c1 = Col(1), r1 = Row(2), c2 = Col(3), r2 = Row(4);
      if (c2 < c1 || r2 < r1) Fail("the range is reversed");
      uint32_t f = FormatRef(5);
      // Only the format is written, so text or numbers from earlier 'cell' lines stay. Where
      // 'fill' and 'cell' meet, the later line decides the format.
      for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) Sheet().CellAt(c, r, "fill").Format = f;
    } else if (kw == "merge") {
      Need(5, "merge COL1 ROW1 COL2 ROW2");
      int c1 = Col(1), r1 = Row(2), c2 = Col(3), r2 = Row(4);
      if (c2 < c1 || r2 < r1) Fail("the range is reversed");
      // The whole range is checked before Merge is called. A Merge field of 0 or more marks a cell
      // that already belongs to a merge.
      for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c)
          if (Sheet().FindCell(c, r)->Merge >= 0) Fail("this merge overlaps an earlier one");
      if (c1 == c2 && r1 == r2) Fail("a merge needs more than one cell");
      Sheet().Merge(c1, r1, c2, r2);
    } else if (kw == "new-row") {
      Need(4, "new-row COL1 COL2 FORMAT");
      int c1 = Col(1), c2 = Col(2);
      if (c2 < c1) Fail("the range is reversed");
      uint32_t f = FormatRef(3);
      for (int c = c1; c <= c2; ++c) Sheet().SetNewRowFormat(c, f);
    } else if (kw == "header-rows") {
      if (FTokens.size() != 3 && FTokens.size() != 4) Fail("expected: header-rows FIRST LAST [repeat]");
      int first = Row(1), last = Row(2);
      if (last < first) Fail("the header rows are reversed");
      bool repeat = false;
      if (FTokens.size() == 4) {
        if (Word(3) != "repeat") Fail("expected 'repeat' after the header rows");
        repeat = true;
      }
      Sheet().SetHeaderRows(first, last);
      // Set on every 'header-rows' line, so a later one without 'repeat' switches the repetition
      // off again.
      Sheet().SetRepeatHeader(repeat);
    } else if (kw == "keep-rows") {
      Need(3, "keep-rows FIRST LAST");
      int first = Row(1), last = Row(2);
      if (last < first) Fail("the kept rows are reversed");
      Sheet().SetKeepTogether(first, last);
    } else if (kw == "page") {
      Need(3, "page A4|A3|Letter portrait|landscape");
      const std::string& paper = Word(1);
      if (paper != "A4" && paper != "A3" && paper != "Letter") Fail("unknown paper '" + paper + "' (A4, A3 or Letter)");
      Sheet().Page().Paper = paper;
      if (Word(2) == "portrait") Sheet().Page().Orientation = TOrientation::Portrait;
      else if (Word(2) == "landscape") Sheet().Page().Orientation = TOrientation::Landscape;
      else Fail("unknown orientation '" + Word(2) + "' (portrait or landscape)");
    } else if (kw == "margins") {
      Need(5, "margins LEFT TOP RIGHT BOTTOM (mm)");
      TPageSetup& p = Sheet().Page();
      p.MarginLeftMm = Real(Word(1), 0, 100, "margin");
      p.MarginTopMm = Real(Word(2), 0, 100, "margin");
      p.MarginRightMm = Real(Word(3), 0, 100, "margin");
      p.MarginBottomMm = Real(Word(4), 0, 100, "margin");
    } else if (kw == "footer") {
      Need(4, "footer \"LEFT\" \"CENTRE\" \"RIGHT\"");
      for (int i = 0; i < 3; ++i) {
        // An unwanted part is written as "", which holds its place: footer "" "" "x" sets the
        // right text only.
        if (!FTokens[i + 1].Quoted) Fail("footer texts must be quoted");
        if (Word(i + 1).size() > 255) Fail("a footer text is longer than 255 bytes");
        Sheet().Page().Footer[i] = Word(i + 1);
      }
    } else {
      Fail("unknown statement '" + kw + "'");
    }
  }

  void FontLine()
  {
    if (FTokens.size() < 4 || FTokens.size() > 6) Fail("expected: font NAME \"FAMILY\" SIZE [bold] [italic]");
    const std::string& name = Word(1);
    if (FFonts.count(name)) Fail("font '" + name + "' is defined twice");
    TFontSpec f;
    if (!FTokens[2].Quoted || Word(2).empty()) Fail("the font family must be a quoted name");
    f.Family = Word(2);
    f.SizePt = Real(Word(3), 4, 72, "font size");
    for (size_t i = 4; i < FTokens.size(); ++i) {
      if (Word(i) == "bold") f.Bold = true;
      else if (Word(i) == "italic") f.Italic = true;
      else Fail("unknown font attribute '" + Word(i) + "'");
    }
    FFonts[name] = FBook->InternFont(f);
  }

  // Builds the format from a default one, applying the keys from left to right, and records the
  // name only at the end. A format therefore cannot refer to itself through 'from', and chains of
  // 'from' cannot form a loop.
  void FormatLine()
  {
    if (FTokens.size() < 2) Fail("expected: format NAME key=value ...");
    const std::string& name = Word(1);
    if (FFormats.count(name)) Fail("format '" + name + "' is defined twice");
    TCellFormat f;
    for (size_t i = 2; i < FTokens.size(); ++i) {
      const std::string& kv = Word(i);
      size_t eq = kv.find('=');
      std::string key = kv.substr(0, eq);
      std::string value;
      if (eq == std::string::npos) {
        // For numfmt= followed by a quoted 0.00, '=' is at 6 and the word has 7 characters, so the
        // value is the next token, and ++i keeps the loop from reading that token as a key. This
        // is how a value can contain spaces or '#'.
        Fail("expected key=value, not '" + kv + "'");
      } else if (eq + 1 == kv.size() && i + 1 < FTokens.size() && FTokens[i + 1].Quoted) {
        value = Word(++i);  // key= "quoted value"
      } else {
        value = kv.substr(eq + 1);
      }
      if (key == "from") {
        auto it = FFormats.find(value);
        if (it == FFormats.end()) Fail("unknown format '" + value + "'");
        // Replaces the whole format, including keys already read on this line: 'from=a wrap=yes'
        // wraps, whereas 'wrap=yes from=a' takes the wrapping of a.
        f = FBook->Format(it->second);
      } else if (key == "font") {
        auto it = FFonts.find(value);
        if (it == FFonts.end()) Fail("unknown font '" + value + "'");
        f.Font = it->second;
      } else if (key == "align") {
        int code = -1;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), code);
        if (ec != std::errc() || p != value.data() + value.size() || !IsValidAlignment(code))
          Fail("alignment '" + value + "' is not a valid code");
        // The cast comes after the range and validity tests, so a code that is not an alignment is
        // reported instead of being cut down to eight bits.
        f.Align = static_cast<uint8_t>(code);
      } else if (key == "style") {
        if (value == "0") f.Style = StylePlain;
        else if (value == "2") f.Style = StyleTotal;
        else Fail("unknown style '" + value + "' (0 or 2)");
      } else if (key == "border") {
        // All four sides start without a line and are copied together, so each 'border' key
        // replaces the borders inherited through 'from': border=lt leaves thin lines at the left
        // and top only.
        uint8_t b[4] = {0, 0, 0, 0};
        if (value == "all") {
          b[0] = b[1] = b[2] = b[3] = LineThin;
        } else if (value != "none") {
          for (char c : value) {
            int side = c == 'l' ? SideLeft : c == 't' ? SideTop : c == 'r' ? SideRight : c == 'b' ? SideBottom : -1;
            if (side < 0) Fail("border '" + value + "': sides are l, t, r, b, or all, none");
            b[side] = LineThin;
          }
        }
        std::copy(b, b + 4, f.Border);
      } else if (key == "numfmt") {
        try {
          // A trial run whose result is dropped: a pattern that FormatFloat rejects is reported
          // with its template line, before it is stored in the workbook.
          FormatFloat(value, 0);
        } catch (const Exception& e) {
          Fail(e.Message());
        }
        f.NumFmt = FBook->InternNumFormat(value);
      } else if (key == "wrap") {
        if (value == "yes") f.Wrap = true;
        else if (value == "no") f.Wrap = false;
        else Fail("wrap must be yes or no");
      } else {
        Fail("unknown format key '" + key + "'");
      }
    }
    FFormats[name] = FBook->InternFormat(f);
  }

  // With four tokens only the format changes, and content from an earlier line stays. A fifth
  // token sets the content: quoted means text, unquoted means a number.
  void CellLine()
  {
    if (FTokens.size() < 4 || FTokens.size() > 5) Fail("expected: cell COL ROW FORMAT [\"TEXT\" | NUMBER]");
    int c = Col(1), r = Row(2);
    TCell& cell = Sheet().CellAt(c, r, "cell");
    // Within a merge only the position that MergeAt answers for can be written; the others are
    // hidden under it. Only merges on earlier lines count here.
    if (cell.Merge >= 0 && !Sheet().MergeAt(c, r)) Fail("the cell is covered by a merge");
    cell.Format = FormatRef(3);
    if (FTokens.size() == 5) {
      if (FTokens[4].Quoted) {
        cell.Kind = Word(4).empty() ? TCellKind::Empty : TCellKind::Text;
        cell.Text = Word(4);
      } else {
        cell.Kind = TCellKind::Number;
        cell.Number = Real(Word(4), -1e300, 1e300, "number");
      }
    }
  }

  std::string_view FText;
  std::string FFile;
  int FLine = 0;
  int FLastContentLine = 0;
  bool FEnded = false;
  std::vector<Token> FTokens;
  std::unique_ptr<TWorkbook> FBook;
  // Points into FBook and owns nothing; null until the first 'sheet' line.
  TSheet* FSheet = nullptr;
  int FLastRow = 0;
  std::map<std::string, uint16_t> FFonts;
  std::map<std::string, uint32_t> FFormats;
};

}  // namespace

std::unique_ptr<TWorkbook> ReadTemplate(std::string_view text, const std::string& fileName)
{
  return Reader(text, fileName).Run();
}

std::unique_ptr<TWorkbook> ReadTemplateFile(const std::string& path)
{
  // Binary mode passes the bytes on unchanged; Run deals with CR and the byte order mark itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EGridError(TGridErrorKind::Template, path + ": cannot open the template file");
  std::ostringstream ss;
  ss << in.rdbuf();
  // An empty file is no read error: it sets the fail bit of ss, not the bad bit of in, and goes on
  // to ReadTemplate, which reports an empty template.
  if (in.bad()) throw EGridError(TGridErrorKind::Template, path + ": cannot read the template file");
  std::string text = ss.str();
  if (text.size() > (16u << 20))
    throw EGridError(TGridErrorKind::Template, path + ": the template file is larger than 16 MB");
  // The reader only views text, but its tokens are copies, and reading ends before this local
  // string is destroyed.
  return ReadTemplate(text, path);
}

}  // namespace grid
