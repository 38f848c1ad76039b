#!/usr/bin/env python3
"""The host started from the desktop without a settings file: a message box
on a real X display says so, and OK ends the host with status 2.

    startup_message.py BIN_DIR

Exits 77 (skipped) when Xvfb is not installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from desktop_walk import EXIT, SKIPPED, Walk


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    if not shutil.which("Xvfb"):
        return SKIPPED
    w = Walk(sys.argv[1], None, None, (1366, 768), 1.0)
    try:
        home = tempfile.mkdtemp(prefix="home-", dir=w.work)
        w.env["HOME"] = home
        w.env.pop("XDG_CONFIG_HOME", None)
        w.start_display()
        host = w.start([os.path.join(w.bin_dir, "talvenor-host")], stderr=subprocess.PIPE, text=True)
        box = w.window("talvenor-host", timeout=20)
        if not box:
            print("FAIL no message box")
            return 1
        w.xdotool("windowactivate", "--sync", box)
        w.keys("Return")
        try:
            _, err = host.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            print("FAIL the host did not end after the message box")
            return 1
        missing = os.path.join(home, ".config", "talvenor", "host.ini")
        if host.returncode != EXIT["kExitUsage"] or missing not in err:
            print("FAIL status %d, stderr %r" % (host.returncode, err))
            return 1
        print("ok   message box, then status %d naming" % host.returncode, missing)
        return 0
    finally:
        w.stop()


if __name__ == "__main__":
    sys.exit(main())
