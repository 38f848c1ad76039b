"""Unzips an .xlsx file and prints its parts in archive order, as JSON: [[name, text], ...].

Fails (exit 1) when the archive is damaged or a part is not UTF-8 text (our
exports hold XML parts only)."""
import json
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad:
        sys.exit(f"{sys.argv[1]}: damaged part {bad}")
    parts = []
    for info in z.infolist():
        try:
            parts.append([info.filename, z.read(info).decode("utf-8")])
        except UnicodeDecodeError:
            sys.exit(f"{sys.argv[1]}: part {info.filename} is not UTF-8 text")
print(json.dumps(parts, ensure_ascii=False))
