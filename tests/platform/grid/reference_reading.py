"""Prints what the independent readers read from a reference workbook, as
text for review: xlrd (with olefile's strict checks) for .xls, openpyxl for
.xlsx. scripts/regenerate-references writes it beside each reference, so that
a change to a reference is reviewed by reading this text's diff.

Fails (exit 1) when the reader reports any defect."""
import json
import os
import subprocess
import sys

path = sys.argv[1]
xlsx = path.lower().endswith(".xlsx")
here = os.path.dirname(os.path.abspath(__file__))
dump = subprocess.run([sys.executable, os.path.join(here, "xlsx_dump.py" if xlsx else "xls_dump.py"), path],
                      stdout=subprocess.PIPE, check=True).stdout
book = json.loads(dump)


def xls_sheet(sh):
    print(f"sheet {sh['name']}: {sh['nrows']} rows, {sh['ncols']} columns, print titles {sh['print_titles']}")
    print("widths", " ".join(f"{c}:{w}" for c, w in sorted(sh["widths"].items(), key=lambda kv: int(kv[0]))))
    print("heights", " ".join(f"{r}:{h}" for r, h in sorted(sh["heights"].items(), key=lambda kv: int(kv[0]))))
    print("merges", " ".join("r%d-%d c%d-%d" % tuple(m) for m in sh["merges"]))
    for c in sh["cells"]:
        if c["type"] == "empty":
            continue
        # The format only where it shows (every cell of the writer has one).
        extra = (f" format {c['format']}" if c["type"] == "number" else "") + (" shaded" if c["fill"] else "")
        style = f"{c['font']} {c['size']:g}{' bold' if c['bold'] else ''} h{c['halign']} v{c['valign']}" \
                f"{' wrap' if c['wrap'] else ''} borders {''.join(map(str, c['borders']))}{extra}"
        print(f"  ({c['r']},{c['c']}) {c['type']} {c['value']!r} [{style}]")


def xlsx_sheet(sh):
    print(f"sheet {sh['name']}: print title rows {sh['print_title_rows']}, footer {sh['footer']!r},"
          f" {sh['orientation']}, paper {sh['paper']}, fit to page {sh['fit_to_page']}")
    print("widths", " ".join(f"{c}:{w:g}" for c, w in sh["widths"].items()))
    print("heights", " ".join(f"{r}:{h:g}" for r, h in sorted(sh["heights"].items(), key=lambda kv: int(kv[0]))))
    print("merges", " ".join(sh["merges"]))
    for c in sh["cells"]:
        kind = {"str": "text", "float": "number", "int": "number", "NoneType": "blank"}.get(c["type"], c["type"])
        extra = (f" format {c['format']}" if kind == "number" else "") + (" shaded" if c["fill"] else "")
        # As the .xls reading writes them: 0 none, 1 thin.
        borders = "".join({None: "0", "thin": "1"}.get(b, f"({b})") for b in c["borders"])
        style = f"{c['font']} {c['size']:g}{' bold' if c['bold'] else ''} h {c['halign']} v {c['valign']}" \
                f" borders {borders}{extra}"
        value = "" if c["value"] is None else c["value"]
        print(f"  ({c['r']},{c['c']}) {kind} {value!r} [{style}]")


for sh in book["sheets"]:
    (xlsx_sheet if xlsx else xls_sheet)(sh)
