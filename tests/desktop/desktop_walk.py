#!/usr/bin/env python3
"""The host on a real X display, driven by keyboard input as a user would.

Starts its own Xvfb (a small 1366x768 screen unless told otherwise, on a free
display number) with openbox, opens the report window from the menu, picks
the other budget type, walks the grid with the spreadsheet keys (the title
and heading rows stay while the body scrolls to its bottom), exports through
the save dialog (the proposed name, a typed .xlsx name, the same name again
answering the replace question), prints and reads where the print went in
the status bar, previews (filling the screen) with its page setup, pages,
cascades, closes the window with Ctrl+F4 and leaves the host from its menu.

What the screen shows is read through the accessibility bus (AT-SPI on a
private D-Bus session bus): the grid's current cell and the rows in view,
the status bar's message, the save dialog's list, the page setup's margins.
Without dbus-daemon, at-spi2-core or python3-dbus those checks are skipped.

    desktop_walk.py BIN_DIR SOURCE_DIR [PICTURE_DIR] [--screen WxH] [--scale F]

With PICTURE_DIR, pictures of the screen are written there, read from the X
server's own framebuffer. Exits 77 (skipped) when Xvfb is not installed.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77


def exit_statuses():
    """The programs' exit statuses, by name, from platform/rtl/ExitStatus.h."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "rtl", "ExitStatus.h")
    with open(header, encoding="utf-8") as f:
        return {m.group(1): int(m.group(2)) for m in re.finditer(r"inline constexpr int (kExit\w+) = (\d+);", f.read())}


EXIT = exit_statuses()


class Accessibility:
    """The accessible objects of the applications on a session bus."""

    def __init__(self, address):
        import dbus
        self.dbus = dbus
        session = dbus.bus.BusConnection(address)
        bus = dbus.Interface(session.get_object("org.a11y.Bus", "/org/a11y/bus"), "org.a11y.Bus")
        self.bus = dbus.bus.BusConnection(str(bus.GetAddress()))

    def _get(self, node, prop):
        obj = self.bus.get_object(*node)
        return obj.Get("org.a11y.atspi.Accessible", prop, dbus_interface="org.freedesktop.DBus.Properties")

    def nodes(self, within=None):
        """Every accessible object below WITHIN (the desktop): (node, role, name, description)."""
        out = []
        stack = [within or ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")]
        while stack:
            node = stack.pop()
            try:
                obj = self.bus.get_object(*node)
                acc = self.dbus.Interface(obj, "org.a11y.atspi.Accessible")
                out.append((node, str(acc.GetRoleName()), str(self._get(node, "Name")),
                            str(self._get(node, "Description"))))
                stack.extend((str(n), str(p)) for n, p in reversed(acc.GetChildren()))
            except self.dbus.DBusException:
                continue  # gone while we looked
        return out

    def find(self, test, timeout=5):
        """The first (node, role, name, description) that TEST accepts, waited for."""
        deadline = time.time() + timeout
        while True:
            for item in self.nodes():
                if test(*item[1:]):
                    return item
            if time.time() > deadline:
                return None
            time.sleep(0.2)

    def extents(self, node):
        obj = self.bus.get_object(*node)
        x, y, w, h = obj.GetExtents(self.dbus.UInt32(0), dbus_interface="org.a11y.atspi.Component")
        return int(x), int(y), int(w), int(h)

    def value(self, node):
        obj = self.bus.get_object(*node)
        return float(obj.Get("org.a11y.atspi.Value", "CurrentValue", dbus_interface="org.freedesktop.DBus.Properties"))


class Walk:
    def __init__(self, bin_dir, source_dir, pictures, screen, scale):
        self.bin_dir = bin_dir
        self.source_dir = source_dir
        self.pictures = pictures
        self.screen = screen
        self.scale = scale
        self.work = tempfile.mkdtemp(prefix="talvenor-desktop-")
        self.fb = os.path.join(self.work, "fb")
        os.mkdir(self.fb)
        self.procs = []
        self.bus_pid = None
        self.a11y = None
        self.env = dict(os.environ)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        if scale != 1:
            self.env["QT_SCALE_FACTOR"] = str(scale)
        runtime = os.path.join(self.work, "runtime")
        os.mkdir(runtime, 0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        # A home of its own: the save dialog starts in its documents folder.
        self.home = os.path.join(self.work, "home")
        self.documents = os.path.join(self.home, "Documents")
        os.makedirs(self.documents)
        self.env["HOME"] = self.home
        self.env.pop("XDG_DOCUMENTS_DIR", None)
        self.env.pop("XDG_CONFIG_HOME", None)

    def start(self, args, **kw):
        p = subprocess.Popen(args, env=self.env, **kw)
        self.procs.append(p)
        return p

    def start_display(self):
        r, w = os.pipe()
        self.start(["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % self.screen, "-nolisten", "tcp",
                    "-fbdir", self.fb], pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise SystemExit("FAIL: Xvfb did not start")
        self.env["DISPLAY"] = ":" + number
        # Without a window manager the focus falls to the root window after a dialog.
        self.start(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.start_accessibility()
        time.sleep(1)

    def start_accessibility(self):
        """A session bus of our own, on which Qt offers its accessible objects."""
        try:
            import dbus  # noqa: F401
        except ImportError:
            print("note: python3-dbus is not installed; the accessibility checks are skipped")
            return
        if not shutil.which("dbus-daemon") or not os.path.exists("/usr/share/dbus-1/services/org.a11y.Bus.service"):
            print("note: dbus-daemon or at-spi2-core is not installed; the accessibility checks are skipped")
            return
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             env=self.env, capture_output=True, text=True, check=True).stdout.split()
        self.env["DBUS_SESSION_BUS_ADDRESS"], self.bus_pid = out[0], int(out[1])
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.a11y = Accessibility(out[0])

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        if self.bus_pid:
            # The accessibility bus it started ends with it.
            try:
                os.kill(self.bus_pid, 15)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.work, ignore_errors=True)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True).stdout

    def keys(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "20", text)

    def click(self, x, y):
        self.xdotool("mousemove", str(x), str(y), "click", "1")

    def extents(self, node):
        """Where an accessible object is on the screen: Qt tells it in its own,
        scaled, pixels."""
        return tuple(int(v * self.scale) for v in self.a11y.extents(node))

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

    def screen_bytes(self):
        """The X server's framebuffer as it stands."""
        with open(os.path.join(self.fb, "Xvfb_screen0"), "rb") as f:
            return f.read()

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


def options(argv):
    args, screen, scale = [], (1366, 768), 1.0
    i = 1
    while i < len(argv):
        if argv[i] == "--screen" and i + 1 < len(argv):
            screen = tuple(int(n) for n in argv[i + 1].split("x"))
            i += 2
        elif argv[i] == "--scale" and i + 1 < len(argv):
            scale = float(argv[i + 1])
            i += 2
        else:
            args.append(argv[i])
            i += 1
    return args, screen, scale


def main():
    args, screen, scale = options(sys.argv)
    if len(args) < 2:
        raise SystemExit(__doc__)
    if not shutil.which("Xvfb"):
        print("skipped: Xvfb is not installed (Debian package xvfb)")
        return SKIPPED
    walk = Walk(args[0], args[1], args[2] if len(args) > 2 else None, screen, scale)
    try:
        return run(walk)
    finally:
        walk.stop()


# What the grid says of itself: "当前单元格 A8：TEXT；显示第 8 至 20 行，第 1 至 7 行固定".
GRID_STATE = re.compile(r"当前单元格 ([A-Z]+)(\d+)(?:：.*)?；显示第 (\d+) 至 (\d+) 行(?:，第 1 至 (\d+) 行固定)?$")


def grid_state(w):
    """(cell, first row in view, last row in view, frozen rows) of the report's grid, or None."""
    found = w.a11y.find(lambda role, name, desc: GRID_STATE.match(desc) is not None, timeout=2)
    if not found:
        return None
    m = GRID_STATE.match(found[3])
    return m.group(1) + m.group(2), int(m.group(3)), int(m.group(4)), int(m.group(5) or 0)


def walk_grid(w):
    """The spreadsheet keys in the grid, its headings frozen above the body."""
    grid = w.a11y.find(lambda role, name, desc: GRID_STATE.match(desc) is not None)
    if not check(grid is not None, "the grid describes its current cell"):
        return
    start = grid_state(w)
    # The title and heading rows stay while they leave the body half the
    # view (not so at scale 1.5 on a small screen): the first cell below them.
    frozen = start[3]
    home = frozen + 1
    check(frozen in (0, 7), "the grid keeps its seven title and heading rows, or none in a low view (%d)" % frozen)
    check(start[0] == "A%d" % home and start[1] == home,
          "the grid starts at A%d, the first row below the frozen ones (%s, rows %d-%d)" % ((home,) + start[:3]))
    x, y, width, height = w.extents(grid[0])
    # Into the body, a cell near its bottom: it becomes current.
    w.click(x + 100, y + height - 60)
    time.sleep(0.5)
    clicked = grid_state(w)
    check(int(clicked[0][1:]) > home, "a click makes a body cell current (%s)" % clicked[0])
    w.keys("ctrl+End")
    time.sleep(0.5)
    bottom = grid_state(w)
    if check(bottom is not None, "the grid answers after Ctrl+End"):
        check(bottom[1] > 20 and bottom[3] == frozen,
              "at the bottom the body shows rows %d-%d under the %d frozen rows" % (bottom[1], bottom[2], bottom[3]))
        check(bottom[0] == "A%d" % bottom[2], "Ctrl+End makes the last row's cell current (%s)" % bottom[0])
    w.picture("desktop-grid-bottom.png")
    steps = [("ctrl+Home", "A", 0), ("End", "L", 0), ("Home", "A", 0), ("Down", "A", 1), ("Up", "A", 0),
             ("Right", "B", 0)]
    if not frozen:  # row 1, the title, is one cell across the table
        steps = [step for step in steps if step[0] not in ("End", "Right")]
    for key, col, down in steps:
        w.keys(key)
        time.sleep(0.3)
        state = grid_state(w)
        cell = "%s%d" % (col, home + down)
        check(state is not None and state[0] == cell and state[1] == home,
              "%s makes %s current, row %d first in view (%s)" % (key, cell, home, state))
    w.keys("Next")
    time.sleep(0.3)
    down = grid_state(w)
    check(down is not None and down[1] > home and int(down[0][1:]) == down[1],
          "Page Down shows the next rows and the cell at their top (%s)" % (down,))
    w.keys("Prior", "ctrl+Home")
    # Shift with the arrows selects a range; Ctrl+C puts it on the clipboard
    # as tab-separated cells, the amounts as plain numbers.
    if shutil.which("xclip"):
        w.keys("End", "shift+Left", "shift+Down", "ctrl+c")
        time.sleep(0.5)
        pasted = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=w.env, capture_output=True,
                                text=True, timeout=10).stdout
        rows = [line.split("\t") for line in pasted.splitlines()]
        check(len(rows) == 2 and all(len(r) == 2 and all(re.match(r"^(-?\d+(\.\d+)?)?$", v) for v in r) for r in rows)
              and any(v for r in rows for v in r),
              "Shift+arrows and Ctrl+C copy two rows of two amounts as numbers (%r)" % pasted)
        w.keys("ctrl+Home")
    w.xdotool("mousemove", "0", str(w.screen[1] - 1))  # out of the pictures' way


def run(w):
    work = w.work
    subprocess.run([os.path.join(w.bin_dir, "talvenor-gen"), "--lines", "2000", "--sqlite",
                    os.path.join(work, "budget.db")], check=True, stdout=subprocess.DEVNULL)
    # A documents folder as a clerk's: a folder and an earlier workbook.
    os.mkdir(os.path.join(w.documents, "历年报表"))
    with open(os.path.join(w.documents, "2012年汇总表.xls"), "wb") as f:
        f.write(b"\0" * 4096)
    with open(os.path.join(work, "host.ini"), "w", encoding="utf-8") as f:
        f.write("[host]\nbudget_year = 2013\ntitle = 财政预算管理系统\nlibrary = %s\n"
                "[user]\nname = 演示用户\nlevel_flag = 1\n[department]\ncode = 101001\n"
                "[connections]\nDef = Provider=SQLite;Data Source=budget.db\n"
                "[sysparams]\n11 = %s/templates/\n[printer]\npdf = printed.pdf\n"
                "[report]\nfund_natures = visible\n"
                % (os.path.join(w.bin_dir, "libbTalvenor.so"), w.source_dir))
    w.start_display()
    host = w.start([os.path.join(w.bin_dir, "talvenor-host"), "--config", "host.ini"], cwd=work,
                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    frame = w.window("财政预算管理系统", 20)
    if not check(frame is not None, "the frame window opens"):
        return 1
    # Stored at 1460x960, the frame opens within the screen.
    width, height = w.geometry(frame)
    check(width <= w.screen[0] and height <= w.screen[1], "the frame fits the screen (%dx%d)" % (width, height))

    # 报表 -> the report window; the budget type box has the focus: the other type.
    w.keys("alt+r", "p")
    time.sleep(2)
    w.keys("Down")
    time.sleep(1.5)
    w.picture("desktop-report-window.png")
    if w.a11y:
        walk_grid(w)

    # Export under the proposed name (数据操作 -> 导出EXCEL by its letter): it
    # carries the picked budget type.
    w.keys("alt+p", "e")
    save = w.window("另存为")
    if not check(save is not None, "the save dialog opens"):
        return 1
    w.picture("save-dialog.png")
    if w.a11y:
        # The list's texts in Chinese: a folder's type and the dates.
        listed = [name for _, role, name, _ in w.a11y.nodes() if role in ("table cell", "tree item", "list item")]
        check("文件夹" in listed, "the save dialog calls a folder 文件夹")
        dates = [n for n in listed if re.match(r"^\d{4}/\d{1,2}/\d{1,2} \d{1,2}:\d{2}$", n)]
        check(len(dates) >= 2, "the save dialog writes its dates the Chinese way (%s)" % dates[:2])
    w.keys("Return")
    # Into the documents folder: the dialog never starts in the working folder.
    proposed = os.path.join(w.documents, "教育局2013年国库集中支付改革预算数汇总范围划分建议表.xls")
    box = w.window("Sorvandt 7.1-提示信息")
    if check(box is not None, "the success message comes"):
        # Cut to 179 pixels before it was made wide enough for its caption.
        box_width = w.geometry(box)[0]
        check(box_width >= 240, "the message box is wide enough for its caption (%d px)" % box_width)
        w.keys("Return")
        w.gone("Sorvandt 7.1-提示信息")
    check(w.wait_file(proposed), "the proposed name is written into the documents folder")
    with open(proposed, "rb") as f:
        check(f.read(8) == bytes.fromhex("d0cf11e0a1b11ae1"), "the proposed name gives an .xls workbook")
    if w.a11y:
        said = w.a11y.find(lambda role, name, desc: name.startswith(" 已导出到文件"))
        check(said is not None and said[2] == " 已导出到文件 %s（%s）" % (os.path.basename(proposed), w.documents),
              "the status bar names the exported file: %r" % (said[2] if said else None))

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

    # Print (数据操作 -> 打印 by its letter): the status bar says where it went.
    printed = os.path.join(work, "printed.pdf")
    w.keys("alt+p", "p")
    check(w.wait_file(printed), "the print is written into the printer's PDF file")
    if w.a11y:
        said = w.a11y.find(lambda role, name, desc: name.startswith(" 已打印到文件"))
        check(said is not None and said[2] == " 已打印到文件 printed.pdf（%s）" % work,
              "the status bar names the printed file: %r" % (said[2] if said else None))
    w.picture("desktop-printed.png")

    # Preview (数据操作 -> 打印预览 by its letter): the whole screen.
    w.keys("alt+p", "v")
    preview = w.window("打印预览")
    if check(preview is not None, "the print preview opens"):
        width, height = w.geometry(preview)
        check(width <= w.screen[0] and height <= w.screen[1], "the preview fits the screen (%dx%d)" % (width, height))
        check(width >= w.screen[0] * 0.95 and height >= w.screen[1] * 0.9,
              "the preview fills the screen (%dx%d)" % (width, height))
        w.picture("desktop-preview.png")
        # The keyboard is on the pages at once: Page Down turns to page 2.
        before = w.screen_bytes()
        w.keys("Next")
        time.sleep(1)
        check(w.screen_bytes() != before, "Page Down works as soon as the preview opens")
        w.keys("Prior")
        time.sleep(0.5)
        if w.a11y:
            page_setup(w)
        w.keys("Next")
        w.picture("desktop-preview-page-2.png")
        w.keys("Escape")
        check(w.gone("打印预览"), "the preview closes")

    # The preview's own print button prints where the print command does.
    w.keys("alt+p", "v")
    if check(w.window("打印预览") is not None, "the print preview opens again") and w.a11y:
        # The preview's own, not the report window's 打印 under it.
        dialog = w.a11y.find(lambda role, name, desc: name == "打印预览" and role != "push button")
        button = None
        for node, role, name, _ in w.a11y.nodes(dialog[0]) if dialog else []:
            if role == "push button" and name == "打印":
                button = (node,)
        if check(button is not None, "the preview offers its print button"):
            x, y, width, height = w.extents(button[0])
            w.click(x + width // 2, y + height // 2)
            check(w.gone("打印预览"), "the preview closes once printed")
            again = os.path.join(work, "printed-2.pdf")
            check(w.wait_file(again), "the preview's print goes into the printer's PDF file (printed-2.pdf)")
            check(w.window("打印", timeout=1) is None, "no print dialog of Qt's own asks for a printer")
            said = w.a11y.find(lambda role, name, desc: name.startswith(" 已打印到文件 printed-2"))
            check(said is not None and said[2] == " 已打印到文件 printed-2.pdf（%s）" % work,
                  "the status bar names the preview's print: %r" % (said[2] if said else None))
    for _ in range(2):
        if w.gone("打印预览", timeout=1):
            break
        w.keys("Escape")

    # The site shows the fund natures: Alt+F picks the first one, and its
    # detail table is what prints.
    w.keys("alt+f", "Down")
    time.sleep(2)
    w.picture("desktop-detail-table.png")
    detail = sorted(f for f in os.listdir(work) if re.match(r"printed-\d+\.pdf$", f))
    w.keys("alt+p", "p")
    time.sleep(2)
    after = sorted(f for f in os.listdir(work) if re.match(r"printed-\d+\.pdf$", f))
    new = [f for f in after if f not in detail]
    if check(len(new) == 1, "the detail table prints as a job of its own (%s)" % new) and shutil.which("pdftotext"):
        text = subprocess.run(["pdftotext", os.path.join(work, new[0]), "-"], capture_output=True, text=True).stdout
        check("公共财政预算资金范围划分明细建议表" in text.replace(" ", ""),
              "the fund nature picked with Alt+F is the table printed")
    w.keys("alt+p", "v")
    if w.window("打印预览"):
        w.picture("desktop-detail-preview.png")
        w.keys("Escape")
        w.gone("打印预览")

    # Alt+C ticks 连续打印: one export writes every table into a folder.
    tables = os.path.join(work, "tables")
    os.mkdir(tables)
    w.keys("alt+c", "alt+p", "e")
    if check(w.window("请选择保存路径") is not None, "the continuous export asks for a folder"):
        w.type(tables)
        w.keys("Return")
        if check(w.window("Sorvandt 7.1-提示信息", 20) is not None, "the continuous export succeeds"):
            w.keys("Return")
            w.gone("Sorvandt 7.1-提示信息")
        written = [f for f in os.listdir(tables) if f.endswith(".xls")]
        check(len(written) >= 2 and any("汇总" in f for f in written),
              "every table is written, the summary among them (%d files)" % len(written))
    w.keys("alt+c")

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
    if not check(host.returncode == EXIT["kExitDone"], "the host exits cleanly (status %s)" % host.returncode):
        print(err)
    check("error" not in out, "no errors reported: %r" % out.strip())
    check("printed %s\n" % printed in out, "the print's event line names the file")
    check("QPageSetupDialog" not in err, "no page setup warning: %r" % err.strip()[-300:])
    return 1 if failures else 0


def page_setup(w):
    """The preview's page setup: the template's margins, no warning."""
    button = w.a11y.find(lambda role, name, desc: role == "push button" and name == "打印设置")
    if not check(button is not None, "the preview offers its page setup"):
        return
    x, y, width, height = w.extents(button[0])
    w.click(x + width // 2, y + height // 2)
    dialog = w.window("页面设置")
    if not check(dialog is not None, "the page setup opens"):
        return
    w.picture("desktop-page-setup.png")
    boxes = [w.a11y.value(node) for node, role, name, _ in w.a11y.nodes() if role in ("spin box", "spin button")]
    check(boxes == [15, 15, 15, 18], "the page setup shows the template's margins (%s)" % boxes)
    w.keys("Escape")
    check(w.gone("页面设置"), "the page setup closes")


if __name__ == "__main__":
    sys.exit(main())
