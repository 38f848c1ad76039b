"""Reads an .xlsx file with openpyxl and prints what the tests check, as JSON."""
import json
import sys
import warnings

import openpyxl

with warnings.catch_warnings():
    warnings.simplefilter("error")
    wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": []}
for ws in wb.worksheets:
    cells = []
    for row in ws.iter_rows():
        for cell in row:
            if cell.value is None and not cell.has_style:
                continue
            b = cell.border
            cells.append({
                "r": cell.row - 1, "c": cell.column - 1,
                "value": cell.value, "type": type(cell.value).__name__,
                "format": cell.number_format, "font": cell.font.name, "size": cell.font.sz,
                "bold": bool(cell.font.b), "charset": cell.font.charset,
                "halign": cell.alignment.horizontal, "valign": cell.alignment.vertical,
                "borders": [s.style for s in (b.left, b.top, b.right, b.bottom)],
                "fill": cell.fill.fill_type, "fill_rgb": cell.fill.fgColor.rgb if cell.fill.fill_type else None,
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
print(json.dumps(out, ensure_ascii=False, default=str))
