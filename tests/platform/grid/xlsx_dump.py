"""Reads an .xlsx file with openpyxl and prints what the tests check, as JSON."""
import json
import sys
import warnings

import openpyxl

with warnings.catch_warnings():
    warnings.simplefilter("error")
    wb = openpyxl.load_workbook(sys.argv[1])
    # openpyxl keeps only the borders of the cells a merge covers; their own
    # styles, as the file stores them, come from a read-only pass.
    raw = openpyxl.load_workbook(sys.argv[1], read_only=True)
out = {"sheets": []}
for ws, raw_ws in zip(wb.worksheets, raw.worksheets):
    raw_cells = {(c.row, c.column): c for row in raw_ws.iter_rows() for c in row if hasattr(c, "row")}
    cells = []
    for row in ws.iter_rows():
        for cell in row:
            # A covered cell's style as stored (its borders as openpyxl gives them).
            st = raw_cells.get((cell.row, cell.column), cell) if type(cell).__name__ == "MergedCell" else cell
            if cell.value is None and not cell.has_style and not st.has_style:
                continue
            b = cell.border
            cells.append({
                "r": cell.row - 1, "c": cell.column - 1,
                "value": cell.value, "type": type(cell.value).__name__,
                "format": st.number_format, "font": st.font.name, "size": st.font.sz,
                "bold": bool(st.font.b), "charset": st.font.charset,
                "halign": st.alignment.horizontal, "valign": st.alignment.vertical,
                "borders": [s.style for s in (b.left, b.top, b.right, b.bottom)],
                "fill": st.fill.fill_type, "fill_rgb": st.fill.fgColor.rgb if st.fill.fill_type else None,
            })
    out["sheets"].append({
        "name": ws.title,
        "merges": sorted(str(m) for m in ws.merged_cells.ranges),
        "widths": {k: v.width for k, v in ws.column_dimensions.items() if v.width},
        "heights": {str(k): v.height for k, v in ws.row_dimensions.items() if v.height},
        "print_title_rows": ws.print_title_rows,
        "footer": ws.oddFooter.center.text,
        "orientation": ws.page_setup.orientation, "paper": ws.page_setup.paperSize,
        "fit_width": ws.page_setup.fitToWidth,
        "fit_to_page": bool(ws.sheet_properties.pageSetUpPr and ws.sheet_properties.pageSetUpPr.fitToPage),
        "cells": cells,
    })
raw.close()
print(json.dumps(out, ensure_ascii=False, default=str))
