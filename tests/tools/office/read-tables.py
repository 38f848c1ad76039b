#!/usr/bin/python3
"""Reads every workbook under a folder (.xls with xlrd, .xlsx with openpyxl)
and prints, as JSON, per file (relative to the folder): the lines below the
heading row numbered 甲 that carry an amount in the 金额 column, the first of
those amounts, the title in the first row, and the file's SHA-256; for a
.pdf, its text as pdftotext reads it."""
import hashlib
import json
import os
import subprocess
import sys

import openpyxl
import xlrd


def figures(path):
    sheet = xlrd.open_workbook(path, logfile=sys.stderr).sheet_by_index(0)
    numbered = next(r for r in range(sheet.nrows) if sheet.cell_value(r, 0) == "甲")
    amount = next(c for r in range(numbered) for c in range(sheet.ncols) if sheet.cell_value(r, c) == "金额")
    amounts = [sheet.cell_value(r, amount) for r in range(numbered + 1, sheet.nrows)
               if sheet.cell_type(r, amount) == xlrd.XL_CELL_NUMBER]
    return {"rows": len(amounts), "total": amounts[0] if amounts else 0.0, "title": sheet.cell_value(0, 0)}


def xlsx_figures(path):
    ws = openpyxl.load_workbook(path).worksheets[0]
    rows = [[c.value for c in r] for r in ws.iter_rows()]
    numbered = next(r for r in range(len(rows)) if rows[r] and rows[r][0] == "甲")
    amount = next(c for r in range(numbered) for c in range(len(rows[r])) if rows[r][c] == "金额")
    amounts = [rows[r][amount] for r in range(numbered + 1, len(rows))
               if amount < len(rows[r]) and isinstance(rows[r][amount], (int, float))]
    return {"rows": len(amounts), "total": float(amounts[0]) if amounts else 0.0, "title": rows[0][0]}


def main(root):
    out = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            with open(path, "rb") as f:
                entry = {"sha256": hashlib.sha256(f.read()).hexdigest()}
            if name.endswith(".xls"):
                try:
                    entry.update(figures(path))
                except xlrd.biffh.XLRDError:
                    pass  # not a workbook: a user's file
            elif name.endswith(".xlsx"):
                entry.update(xlsx_figures(path))
            elif name.endswith(".pdf"):
                entry["text"] = subprocess.run(["pdftotext", "-layout", path, "-"], check=True,
                                               capture_output=True, text=True).stdout
            out[rel] = entry
    json.dump(out, sys.stdout, ensure_ascii=False)


main(sys.argv[1])
