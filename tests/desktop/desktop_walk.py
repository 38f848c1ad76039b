#!/usr/bin/env python3
"""The host on a real X display, driven by keyboard input as a user would.

Starts its own Xvfb (a small 1366x768 screen, on a free display number) with
openbox, opens the report window from the menu, picks the other budget type,
exports through the save dialog (the proposed name, a typed .xlsx name, the
same name again answering the replace question), previews and pages, cascades,
closes the window with Ctrl+F4 and leaves the host from its menu.

    desktop_walk.py BIN_DIR SOURCE_DIR [PICTURE_DIR]

With PICTURE_DIR, pictures of the screen are written there, read from the X
server's own framebuffer. Exits 77 (skipped) when Xvfb is not installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SCREEN = (1366, 768)
SKIPPED = 77


class Walk:
    def __init__(self, bin_dir, source_dir, pictures):
        self.bin_dir = bin_dir
        self.source_dir = source_dir
        self.pictures = pictures
        self.work = tempfile.mkdtemp(prefix="talvenor-desktop-")
        self.fb = os.path.join(self.work, "fb")
        os.mkdir(self.fb)
        self.procs = []
        self.env = dict(os.environ)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        runtime = os.path.join(self.work, "runtime")
        os.mkdir(runtime, 0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime

    def start(self, args, **kw):
        p = subprocess.Popen(args, env=self.env, **kw)
        self.procs.append(p)
        return p

    def start_display(self):
        r, w = os.pipe()
        self.start(["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp",
                    "-fbdir", self.fb], pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise SystemExit("FAIL: Xvfb did not start")
        self.env["DISPLAY"] = ":" + number
        # Without a window manager the focus falls to the root window after a dialog.
        self.start(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(self.work, ignore_errors=True)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True).stdout

    def keys(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "20", text)

    def window(self, title, timeout=10):
        """The visible top-level window named TITLE, waited for."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            ids = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % title).split()
            if ids:
                time.sleep(0.3)  # mapped; let it take the focus
                return ids[-1]
            time.sleep(0.1)
        return None

    def windows(self):
        """The application's visible top-level windows, popup menus among them."""
        time.sleep(0.7)
        return self.xdotool("search", "--onlyvisible", "--class", "talvenor").split()

    def gone(self, title, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if not self.xdotool("search", "--onlyvisible", "--name", "^%s$" % title).split():
                return True
            time.sleep(0.1)
        return False

    def geometry(self, wid):
        shell = dict(line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell", wid).split())
        return int(shell["WIDTH"]), int(shell["HEIGHT"])

    def picture(self, name):
        if not self.pictures:
            return
        time.sleep(0.5)
        out = os.path.join(self.pictures, name)
        with open(out, "wb") as f:
            pnm = subprocess.run(["xwdtopnm", os.path.join(self.fb, "Xvfb_screen0")], capture_output=True, check=True)
            f.write(subprocess.run(["pnmtopng"], input=pnm.stdout, capture_output=True, check=True).stdout)
        print("picture", out)

    def wait_file(self, path, since=0.0, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if os.path.exists(path) and os.path.getmtime(path) > since and os.path.getsize(path) > 0:
                return True
            time.sleep(0.1)
        return False


failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)
    return ok


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    if not shutil.which("Xvfb"):
        print("skipped: Xvfb is not installed (Debian package xvfb)")
        return SKIPPED
    walk = Walk(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
    try:
        return run(walk)
    finally:
        walk.stop()


def run(w):
    work = w.work
    subprocess.run([os.path.join(w.bin_dir, "talvenor-gen"), "--lines", "2000", "--sqlite",
                    os.path.join(work, "budget.db")], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(work, "host.ini"), "w", encoding="utf-8") as f:
        f.write("[host]\nbudget_year = 2013\ntitle = 财政预算管理系统\nlibrary = %s\n"
                "[user]\nname = 演示用户\nlevel_flag = 1\n[department]\ncode = 101001\n"
                "[connections]\nDef = Provider=SQLite;Data Source=budget.db\n"
                "[sysparams]\n11 = %s/templates/\n[printer]\npdf = printed.pdf\n"
                % (os.path.join(w.bin_dir, "libbTalvenor.so"), w.source_dir))
    w.start_display()
    host = w.start([os.path.join(w.bin_dir, "talvenor-host"), "--config", "host.ini"], cwd=work,
                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    frame = w.window("财政预算管理系统", 20)
    if not check(frame is not None, "the frame window opens"):
        return 1
    # Stored at 1460x960, the frame opens within the screen.
    width, height = w.geometry(frame)
    check(width <= SCREEN[0] and height <= SCREEN[1], "the frame fits the screen (%dx%d)" % (width, height))

    # 报表 -> the report window; the budget type box has the focus: the other type.
    w.keys("alt+r", "p")
    time.sleep(2)
    w.keys("Down")
    time.sleep(1.5)
    w.picture("desktop-report-window.png")

    # Export under the proposed name: it carries the picked budget type.
    w.keys("alt+p", "Down", "Down", "Return")
    save = w.window("另存为")
    if not check(save is not None, "the save dialog opens"):
        return 1
    w.picture("save-dialog.png")
    w.keys("Return")
    proposed = os.path.join(work, "教育局2013年国库集中支付改革预算数汇总范围划分建议表.xls")
    box = w.window("Sorvandt 7.1-提示信息")
    if check(box is not None, "the success message comes"):
        # Cut to 179 pixels before it was made wide enough for its caption.
        box_width = w.geometry(box)[0]
        check(box_width >= 240, "the message box is wide enough for its caption (%d px)" % box_width)
        w.keys("Return")
        w.gone("Sorvandt 7.1-提示信息")
    with open(proposed, "rb") as f:
        check(f.read(8) == bytes.fromhex("d0cf11e0a1b11ae1"), "the proposed name gives an .xls workbook")

    # A typed .xlsx name gives an Office Open XML workbook.
    typed = os.path.join(work, "typed.xlsx")
    w.keys("alt+p", "Down", "Down", "Return")
    check(w.window("另存为") is not None, "the save dialog opens again")
    w.type(typed)
    w.keys("Return")
    if check(w.window("Sorvandt 7.1-提示信息") is not None, "the second export succeeds"):
        w.keys("Return")
        w.gone("Sorvandt 7.1-提示信息")
    check(w.wait_file(typed), "the typed name is written")
    with open(typed, "rb") as f:
        check(f.read(2) == b"PK", "a .xlsx name gives an Office Open XML workbook")

    # The same name again: asked first, answered yes, replaced.
    written = os.path.getmtime(typed)
    time.sleep(1.1)
    w.keys("alt+p", "Down", "Down", "Return")
    w.window("另存为")
    w.type(typed)
    w.keys("Return")
    time.sleep(1)
    w.picture("replace-question.png")
    w.keys("alt+y")
    if check(w.window("Sorvandt 7.1-提示信息") is not None, "replacing after the question succeeds"):
        w.keys("Return")
        w.gone("Sorvandt 7.1-提示信息")
    check(w.wait_file(typed, written), "the existing file is replaced")

    # Preview, a page on, closed again.
    w.keys("alt+p", "Down", "Return")
    preview = w.window("打印预览")
    if check(preview is not None, "the print preview opens"):
        width, height = w.geometry(preview)
        check(width <= SCREEN[0] and height <= SCREEN[1], "the preview fits the screen (%dx%d)" % (width, height))
        w.keys("Next")
        w.picture("desktop-preview.png")
        w.keys("Escape")
        check(w.gone("打印预览"), "the preview closes")

    # 窗口 -> 层叠, then Ctrl+F4 closes the report window: its menu
    # 数据操作(&P), a popup window of its own, no longer opens.
    w.keys("alt+w", "c")
    time.sleep(1)
    w.picture("desktop-cascaded.png")
    shown = len(w.windows())
    w.keys("alt+p")
    check(len(w.windows()) == shown + 1, "the report window's menu opens")
    w.keys("Escape", "Escape")
    time.sleep(0.5)
    w.keys("ctrl+F4")
    time.sleep(1)
    w.keys("alt+p")
    check(len(w.windows()) == shown, "Ctrl+F4 closed the report window")
    w.keys("Escape", "Escape")

    # 系统 -> 退出 ends the host.
    w.keys("Escape", "alt+x", "x")
    try:
        host.wait(15)
    except subprocess.TimeoutExpired:
        host.kill()
    out, err = host.communicate()
    if not check(host.returncode == 0, "the host exits cleanly (status %s)" % host.returncode):
        print(err)
    check("error" not in out, "no errors reported: %r" % out.strip())
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
