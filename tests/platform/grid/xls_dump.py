"""Reads an .xls file with independent readers and prints what the tests check, as JSON.

Fails (exit 1) when olefile's strict mode or xlrd reports any defect."""
import io
import json
import sys

import olefile
import xlrd

path = sys.argv[1]
olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT).close()
log = io.StringIO()
bk = xlrd.open_workbook(path, formatting_info=True, verbosity=1, logfile=log)
problems = [l for l in log.getvalue().splitlines() if 'WARNING' in l or 'NOTE' in l or '***' in l]
if problems:
    print("\n".join(problems), file=sys.stderr)
    sys.exit(1)

out = {"sheets": []}
for sh in bk.sheets():
    cells = []
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            xf = bk.xf_list[cell.xf_index]
            font = bk.font_list[xf.font_index]
            b = xf.border
            cells.append({
                "r": r, "c": c,
                "type": {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number",
                         xlrd.XL_CELL_BLANK: "blank", xlrd.XL_CELL_EMPTY: "empty"}.get(cell.ctype, str(cell.ctype)),
                "value": cell.value,
                "format": bk.format_map[xf.format_key].format_str,
                "font": font.name, "size": font.height / 20.0, "bold": bool(font.bold), "charset": font.character_set,
                "halign": xf.alignment.hor_align, "valign": xf.alignment.vert_align, "wrap": xf.alignment.text_wrapped,
                "borders": [b.left_line_style, b.top_line_style, b.right_line_style, b.bottom_line_style],
                "fill": xf.background.fill_pattern,
                "fill_rgb": bk.colour_map.get(xf.background.pattern_colour_index),
            })
    titles = None
    for name in bk.name_obj_list:
        if name.name.lower() == "print_titles" and name.scope == bk.sheets().index(sh):
            _, rlo, rhi, clo, chi = name.area2d()
            titles = [rlo, rhi]
    out["sheets"].append({
        "name": sh.name, "nrows": sh.nrows, "ncols": sh.ncols,
        "merges": [list(m) for m in sh.merged_cells],
        "widths": {str(c): info.width for c, info in sh.colinfo_map.items()},
        "heights": {str(r): info.height for r, info in sh.rowinfo_map.items()},
        "print_titles": titles,
        "cells": cells,
    })
print(json.dumps(out, ensure_ascii=False))
