#!/usr/bin/python3
"""Checks an office run's output folder against its manifest.json: every
line's file is there with that SHA-256, listed once, and every file under
the folder but the manifest and the folders' records is listed. Prints
"true" or what is wrong (exit status 1)."""
import hashlib
import json
import os
import sys


def main(out):
    with open(os.path.join(out, "manifest.json"), encoding="utf-8") as f:
        lines = json.load(f)["lines"]
    listed, wrong = set(), []
    for line in lines:
        rel = line["file"]
        if not rel:
            continue
        if rel in listed:
            wrong.append("listed twice: " + rel)
        listed.add(rel)
        path = os.path.join(out, rel)
        if not os.path.isfile(path):
            wrong.append("missing: " + rel)
            continue
        with open(path, "rb") as f:
            if hashlib.sha256(f.read()).hexdigest() != line["sha256"]:
                wrong.append("another SHA-256: " + rel)
    there = set()
    for folder, _, files in os.walk(out):
        for name in files:
            rel = os.path.relpath(os.path.join(folder, name), out)
            if rel not in ("manifest.csv", "manifest.json") and name != ".talvenor-office-record.json":
                there.add(rel)
    wrong += ["not listed: " + rel for rel in sorted(there - listed)]
    print("\n".join(wrong) if wrong else "true")
    return 1 if wrong else 0


sys.exit(main(sys.argv[1]))
