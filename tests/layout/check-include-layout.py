#!/usr/bin/env python3
"""Compiles one include at a time with the flags a source file of the build
is compiled with (compile_commands.json): a header of a folder the file's
target links is found, one of a folder it does not link is not, and no
target names the source tree itself as an include directory.

  check-include-layout.py BUILD_DIR SOURCE_DIR
"""
import json
import os
import shlex
import subprocess
import sys

# (source file whose flags are taken, header, found)
CASES = [
    ("data/SqlEngines.cpp", "data/untSqlDialect.h", True),
    ("data/SqlEngines.cpp", "db/Schema.h", True),
    ("data/SqlEngines.cpp", "report/untReportSql.h", False),
    ("data/SqlEngines.cpp", "host/Host.h", False),
    ("platform/grid/Workbook.cpp", "platform/rtl/SysUtils.h", True),
    ("platform/grid/Workbook.cpp", "platform/gridpaint/GridPaint.h", False),
    ("platform/grid/Workbook.cpp", "platform/classes/Strings.h", False),
    ("plugin/untClassRegist.cpp", "plugin/untClassRegist.h", True),
    ("plugin/untClassRegist.cpp", "data/untDataBase.h", False),
    ("tests/platform/grid/BiffRecordsTest.cpp", "tests/support/grid/BiffTestSupport.h", True),
    ("tests/platform/grid/BiffRecordsTest.cpp", "tests/support/grid/TestSupport.h", False),
]


def main():
    build, source = (os.path.realpath(p) for p in sys.argv[1:3])
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = {os.path.realpath(e["file"]): e for e in json.load(f)}
    failures = []
    for entry in commands.values():
        for arg in shlex.split(entry["command"]):
            if arg.startswith("-I"):
                path = os.path.realpath(arg[2:])
                if (path + "/").startswith(source + "/") and not (path + "/").startswith(build + "/"):
                    failures.append(f"{entry['file']}: -I{path} is in the source tree")
    for file, header, found in CASES:
        entry = commands.get(os.path.join(source, file))
        if entry is None:
            failures.append(f"{file}: not in the build")
            continue
        args = shlex.split(entry["command"])
        flags = [a for a in args[1:] if a.startswith(("-I", "-isystem", "-D", "-std="))]
        # -isystem takes its folder as the next argument.
        for i, a in enumerate(args[1:-1], start=1):
            if a == "-isystem":
                flags.append(args[i + 1])
        result = subprocess.run([args[0], *flags, "-fsyntax-only", "-x", "c++", "-"],
                                input=f'#include "{header}"\n', text=True, capture_output=True,
                                cwd=entry["directory"])
        missing = "No such file or directory" in result.stderr
        if found and result.returncode != 0:
            failures.append(f"{file}: {header} should compile:\n{result.stderr}")
        if not found and not (result.returncode != 0 and missing):
            failures.append(f"{file}: {header} should not be found")
    for f in failures:
        print(f)
    print(f"{len(CASES)} includes checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
