// Reads an .xls file with Apache POI's HSSF, a strict reader that many
// importing systems are built on, and prints what the tests compare with
// xlrd's reading, as JSON: cells, merges, column widths, row heights and the
// print setup. Every public getter of each sheet and of its print setup is
// called as well, since a reader that fails on one of them fails the import.
// Exits 1 on any exception.
//   java -cp POI_JARS PoiDump.java FILE.xls
import java.io.FileInputStream;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.List;

import org.apache.poi.hssf.usermodel.HSSFCell;
import org.apache.poi.hssf.usermodel.HSSFCellStyle;
import org.apache.poi.hssf.usermodel.HSSFFont;
import org.apache.poi.hssf.usermodel.HSSFPrintSetup;
import org.apache.poi.hssf.usermodel.HSSFRow;
import org.apache.poi.hssf.usermodel.HSSFSheet;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.ss.usermodel.Cell;
import org.apache.poi.ss.usermodel.CellType;
import org.apache.poi.ss.usermodel.Row;
import org.apache.poi.ss.usermodel.Sheet;
import org.apache.poi.ss.util.CellRangeAddress;

public class PoiDump {
  static String quote(String s) {
    StringBuilder b = new StringBuilder("\"");
    for (char c : s.toCharArray()) {
      if (c == '"' || c == '\\') b.append('\\').append(c);
      else if (c < 0x20) b.append(String.format("\\u%04x", (int) c));
      else b.append(c);
    }
    return b.append('"').toString();
  }

  // Calls every public getter without arguments; returns how many.
  static int callGetters(Object o, String what) throws Exception {
    int called = 0;
    for (Method m : o.getClass().getMethods()) {
      String n = m.getName();
      if (m.getParameterCount() != 0 || Modifier.isStatic(m.getModifiers()) || m.getReturnType() == void.class) continue;
      if (!(n.startsWith("get") || n.startsWith("is") || n.startsWith("has"))) continue;
      try {
        m.invoke(o);
      } catch (InvocationTargetException e) {
        throw new Exception(what + "." + n + "() failed: " + e.getCause(), e.getCause());
      }
      ++called;
    }
    return called;
  }

  public static void main(String[] args) throws Exception {
    HSSFWorkbook wb;
    try (FileInputStream in = new FileInputStream(args[0])) {
      wb = new HSSFWorkbook(in);
    }
    StringBuilder out = new StringBuilder("{\"sheets\": [");
    for (int s = 0; s < wb.getNumberOfSheets(); ++s) {
      HSSFSheet sheet = wb.getSheetAt(s);
      HSSFPrintSetup ps = sheet.getPrintSetup();
      int getters = callGetters(sheet, "sheet") + callGetters(ps, "print setup") + callGetters(sheet.getFooter(), "footer");
      if (s > 0) out.append(", ");
      out.append("{\"name\": ").append(quote(sheet.getSheetName()));
      out.append(", \"getters\": ").append(getters);

      List<String> cells = new ArrayList<>();
      List<String> heights = new ArrayList<>();
      int lastCol = 0;
      for (Row row : sheet) {
        HSSFRow r = (HSSFRow) row;
        heights.add(quote(Integer.toString(r.getRowNum())) + ": " + r.getHeight());
        lastCol = Math.max(lastCol, r.getLastCellNum());
        for (Cell cell : row) {
          HSSFCell c = (HSSFCell) cell;
          HSSFCellStyle st = c.getCellStyle();
          HSSFFont f = st.getFont(wb);
          String type, value;
          if (c.getCellType() == CellType.STRING) {
            type = "text";
            value = quote(c.getStringCellValue());
          } else if (c.getCellType() == CellType.NUMERIC) {
            type = "number";
            value = Double.toString(c.getNumericCellValue());
          } else if (c.getCellType() == CellType.BLANK) {
            type = "blank";
            value = "\"\"";
          } else {
            type = c.getCellType().toString();
            value = "null";
          }
          cells.add("{\"r\": " + c.getRowIndex() + ", \"c\": " + c.getColumnIndex() + ", \"type\": \"" + type
              + "\", \"value\": " + value + ", \"format\": " + quote(st.getDataFormatString()) + ", \"font\": "
              + quote(f.getFontName()) + ", \"size\": " + f.getFontHeightInPoints() + ", \"bold\": " + f.getBold()
              + ", \"halign\": " + st.getAlignment().getCode() + ", \"valign\": " + st.getVerticalAlignment().getCode()
              + ", \"wrap\": " + st.getWrapText() + ", \"borders\": [" + st.getBorderLeft().getCode() + ", "
              + st.getBorderTop().getCode() + ", " + st.getBorderRight().getCode() + ", "
              + st.getBorderBottom().getCode() + "], \"fill\": " + st.getFillPattern().getCode() + "}");
        }
      }
      out.append(", \"cells\": [").append(String.join(", ", cells)).append("]");
      out.append(", \"heights\": {").append(String.join(", ", heights)).append("}");

      List<String> widths = new ArrayList<>();
      for (int c = 0; c < lastCol; ++c) widths.add(quote(Integer.toString(c)) + ": " + sheet.getColumnWidth(c));
      out.append(", \"widths\": {").append(String.join(", ", widths)).append("}");

      List<String> merges = new ArrayList<>();
      for (int i = 0; i < sheet.getNumMergedRegions(); ++i) {
        CellRangeAddress m = sheet.getMergedRegion(i);
        // Half-open, as xlrd gives them.
        merges.add("[" + m.getFirstRow() + ", " + (m.getLastRow() + 1) + ", " + m.getFirstColumn() + ", "
            + (m.getLastColumn() + 1) + "]");
      }
      out.append(", \"merges\": [").append(String.join(", ", merges)).append("]");

      CellRangeAddress titles = sheet.getRepeatingRows();
      out.append(", \"print_titles\": ")
          .append(titles == null ? "null" : "[" + titles.getFirstRow() + ", " + (titles.getLastRow() + 1) + "]");
      out.append(", \"print\": {\"paper\": ").append(ps.getPaperSize());
      out.append(", \"landscape\": ").append(ps.getLandscape());
      out.append(", \"fit_width\": ").append(ps.getFitWidth());
      out.append(", \"fit_height\": ").append(ps.getFitHeight());
      out.append(", \"fit_to_page\": ").append(sheet.getFitToPage());
      out.append(", \"centred\": ").append(sheet.getHorizontallyCenter());
      out.append(", \"gridlines\": ").append(sheet.isPrintGridlines());
      out.append(", \"headings\": ").append(sheet.isPrintRowAndColumnHeadings());
      out.append(", \"margins\": [").append(sheet.getMargin(Sheet.LeftMargin)).append(", ")
          .append(sheet.getMargin(Sheet.TopMargin)).append(", ").append(sheet.getMargin(Sheet.RightMargin))
          .append(", ").append(sheet.getMargin(Sheet.BottomMargin)).append("]");
      out.append(", \"footer_margin\": ").append(ps.getFooterMargin());
      out.append(", \"footer\": [").append(quote(sheet.getFooter().getLeft())).append(", ")
          .append(quote(sheet.getFooter().getCenter())).append(", ").append(quote(sheet.getFooter().getRight()))
          .append("]}}");
    }
    out.append("]}");
    wb.close();
    System.out.println(out);
  }
}
