#!/usr/bin/python3
"""The Windows build under Wine in Xvfb: zhasnik.exe with the real `windows`
platform plugin, the real power-off call, the installer and Wine's tray.

Each scenario makes its own Wine prefix and its own wineserver, both under
`timeout`; at the end the prefix's Wine session is ended with `wineserver -k`
and every process this script started is stopped by its PID, pass or fail.
Wine's output goes to files, never to a pipe its services would inherit.

Usage: wine_e2e.py --bin BUILD/bin [--installer EXE] SCENARIO
"""

import argparse
import os
import re
import shlex
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402  (the Linux harness: Xvfb, trayer, X helpers, PID bookkeeping)
from harness import Failure, check, wait_until  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_manifest  # noqa: E402  (the PE resource reader)
import wineserver  # noqa: E402

# Found by the build (--wine, --wineserver).
WINE = None
WINESERVER = None
INSTALL_DIR = "Program Files/Zhasník systému"
# Windows 10, the least the toolkit supports (a new prefix says 7).
WIN10 = ["reg", "add", "HKCU\\Software\\Wine", "/v", "Version", "/t", "REG_SZ", "/d", "win10", "/f"]


# name: (scenario, whether it takes the installer's path), as registered.
SCENARIOS = {}


def wine_scenario(name=None, installer=False):
    """Registers a scenario under `name` (its function's by default); ctest
    runs what --list names, so none is left out. Its docstring says what it
    shows: one without is refused here."""
    def register(f):
        SCENARIOS[name or f.__name__] = (harness.described(f), installer)
        return f
    return register


class WineSession(harness.Session):
    def __init__(self, bin_dir, locale):
        super().__init__(binary=None)
        self.bin_dir = bin_dir
        self.prefix = os.path.join(self.tmp, "prefix")
        self.env.update({
            "WINEPREFIX": self.prefix,
            "WINEDEBUG": "-all",
            # No .NET or HTML engine to install into the prefix.
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
        })
        self.locale = locale
        self.wine_log = open(os.path.join(self.tmp, "wine.log"), "w+b")
        self.server = None

    @property
    def wine_env(self):
        # The locale reaches Wine's programs only: the X helpers keep the host's.
        return dict(self.env, LC_ALL=self.locale)

    def start_wine(self):
        os.makedirs(self.prefix)
        # Foreground and persistent, so this script holds its PID.
        self.server = self.start([WINESERVER, "-f", "-p"], env=self.wine_env)
        try:
            wineserver.wait_listening(self.prefix, 10)
        except wineserver.NotListening as error:
            raise Failure(str(error)) from None
        self.wine(["wineboot", "-i"], timeout=180)
        check(self.wine(WIN10) == 0, "the prefix could not be made Windows 10")

    def wine(self, args, timeout=60):
        """Runs a Wine program to its end, its output into the log file."""
        # As every wait of the harness, longer on a machine that is busy.
        result = subprocess.run(harness.timed(timeout * harness.PATIENCE, [WINE] + args),
                                env=self.wine_env,
                                stdin=subprocess.DEVNULL, stdout=self.wine_log,
                                stderr=subprocess.STDOUT, preexec_fn=harness._die_with_parent)
        return result.returncode

    def start_exe(self, exe, args=()):
        self.app_log = open(os.path.join(self.tmp, "app.log"), "w+b")
        self.app = self.start([WINE, exe] + list(args), env=self.wine_env, stdout=self.app_log)
        check(wait_until(lambda: self.main_window(), 40), "the main window did not appear")
        time.sleep(0.5)
        self.focus(self.main_window())

    def start_app(self, faketime=None, speed=None):
        self.start_exe(os.path.join(self.bin_dir, "zhasnik.exe"))

    # Wine writes the legacy WM_NAME in the host locale's encoding (ASCII,
    # compound text), so the program's windows are found by their class and
    # told apart by their UTF-8 _NET_WM_NAME.
    def windows_named(self, title, exe="zhasnik.exe"):
        found = []
        for w in self.window_ids("--class", "^" + re.escape(exe) + "$"):
            prop = self.x("xprop", "-id", str(w), "_NET_WM_NAME")
            if prop.strip().endswith('"' + title + '"'):
                found.append(w)
        return found

    @staticmethod
    def is_tray_window(line):
        # Wine docks a window of its own, unnamed; the host's 1x1 stubs are not it.
        fields = line.split()
        size = [f for f in fields if "x" in f and "+" in f]
        return line.strip().startswith("0x") and bool(size) and not size[0].startswith("1x1")

    def windows_path(self, relative):
        return os.path.join(self.prefix, "drive_c", relative)

    def close(self):
        if self.server is not None:
            # Ends every process of this prefix (Wine's own services too).
            subprocess.run(harness.timed(20, [WINESERVER, "-k"]), env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        super().close()


@wine_scenario("window")
def window_with_program(s):
    """The window shows under the real windows platform plugin, and Alt+K
    ends the program."""
    s.start_display()
    s.start_wine()
    s.start_app()
    s.screenshot("wine-window")
    check(s.mapped(s.main_window()), "the main window is not shown")
    s.exit_with_alt_k()


@wine_scenario("power_off")
def real_power_off(s):
    """A 0:00:03 countdown runs the real ExitWindowsEx, which ends the
    prefix's Wine session and the program with it, about 3 s after arming."""
    s.start_display()
    s.start_wine()
    s.start_app()
    harness.arm_countdown(s, "0", "0", "3")
    armed = time.monotonic()
    # ExitWindowsEx ends the prefix's Wine session, the program with it.
    try:
        code = s.app.wait(timeout=20 * harness.PATIENCE)
    except subprocess.TimeoutExpired:
        s.screenshot("wine-power-off")
        box = s.message_box()
        raise Failure("the program still runs 20 s after arming"
                      + (" and shows a message box" if box else "")) from None
    ended = time.monotonic() - armed
    check(2.5 <= ended <= 10, f"the program ended {ended:.1f} s after arming a 3 s countdown")
    print(f"the Wine session ended {ended:.1f} s after arming (exit code {code})")


def link_target(path):
    """The local path a Windows shortcut (.lnk) points at: its LinkInfo's
    local base path, or None."""
    with open(path, "rb") as f:
        data = f.read()
    flags = int.from_bytes(data[20:24], "little")
    at = 76
    if flags & 0x1:  # HasLinkTargetIDList
        at += 2 + int.from_bytes(data[at:at + 2], "little")
    if not flags & 0x2:  # HasLinkInfo
        return None
    info = data[at:]
    if int.from_bytes(info[4:8], "little") >= 0x24:  # a Unicode local base path
        offset = int.from_bytes(info[28:32], "little")
        end = offset
        while info[end:end + 2] != b"\0\0":
            end += 2
        return info[offset:end].decode("utf-16-le")
    offset = int.from_bytes(info[16:20], "little")
    return info[offset:info.index(b"\0", offset)].decode("cp1250")


def version_of(path):
    """The ProductVersion in a PE file's version resource, or None."""
    with open(path, "rb") as f:
        return check_manifest.version_value(f.read(), "ProductVersion")


def start_armed(s, exe, log_name):
    log = open(os.path.join(s.tmp, log_name), "w+b")
    app = s.start([WINE, exe, "--in", "1:00:00"], env=s.wine_env, stdout=log)
    check(wait_until(s.main_window, 40), f"{exe} did not start")
    return app


@wine_scenario(installer=True)
def installer(s, path):
    """The installer as Windows 10 and 11 users expect it: a version of its
    own, one shortcut straight in the Start menu's Programs, Apps & features
    told where, how large and by whom; a running program (which locks its
    files) ended by closing its window, not left running the old version;
    the program stripped and only the plugins it loads."""
    check(version_of(path) == "1.0", f"the installer's version: {version_of(path)!r}")
    with open(path, "rb") as f:
        notice = check_manifest.version_value(f.read(), "LegalCopyright") or ""
    check(notice.startswith("Copyright © "), f"the installer's copyright: {notice!r}")
    s.start_display()
    s.start_wine()
    running = start_armed(s, os.path.join(s.bin_dir, "zhasnik.exe"), "running.log")
    # Started by hand, the installer shows its first page and asks nothing
    # yet: the armed program is ended only once the user chose to install.
    shown = s.start([WINE, path], env=s.wine_env)
    exe_class = "^" + re.escape(os.path.basename(path).lower()) + "$"

    def installer_windows():
        return [(w, int(s.info(w).get("Width", "0"))) for w in s.window_ids("--class", exe_class)
                if s.mapped(w)]
    check(wait_until(lambda: any(width >= 400 for _, width in installer_windows()), 60),
          f"the installer's first page did not show: {installer_windows()}")
    time.sleep(2)
    check(all(width >= 400 for _, width in installer_windows()),
          f"the installer asked before its first page: {installer_windows()}")
    check(running.poll() is None, "the installer ended the program before its first page")
    # "Další >" to the licence: the title stays the installer's, with no
    # page's caption after it (Modern UI gives each page " ").
    page = next(w for w, width in installer_windows() if width >= 400)
    title = "Instalace Zhasník systému"
    check(s.x("xdotool", "getwindowname", str(page)).rstrip("\n") == title,
          "the first page's title is not the installer's")
    welcome = s.snapshot(page)
    s.focus(page)
    s.keys("Return")
    check(wait_until(lambda: s.snapshot(page) != welcome, 20), "Další > showed no other page")
    shown_title = s.x("xdotool", "getwindowname", str(page)).rstrip("\n")
    check(shown_title == title, f"the second page's title: {shown_title!r}")
    check(running.poll() is None, "the licence page ended the program")
    s.wine(["taskkill", "/f", "/im", os.path.basename(path)], timeout=60)
    s.stop(shown)
    check(wait_until(lambda: not installer_windows(), 20), "the installer did not go")
    check(running.poll() is None, "the program did not outlive the installer left unused")
    check(s.wine([path, "/S"], timeout=120) == 0, "the silent install failed")
    try:
        code = running.wait(timeout=20 * harness.PATIENCE)
    except subprocess.TimeoutExpired:
        raise Failure("the installer left the running program running") from None
    check(code == 0, f"the running program, ended by the installer, exited with {code}")
    installed = s.windows_path(INSTALL_DIR)
    for name in ("zhasnik.exe", "Qt6Core.dll", "platforms/qwindows.dll", "Uninstall.exe"):
        check(os.path.exists(os.path.join(installed, name)), f"not installed: {name}")
    check(not os.path.exists(os.path.join(installed, "styles")), "a style plugin is installed")
    with open(os.path.join(installed, "zhasnik.exe"), "rb") as f:
        names = check_manifest.section_names(f.read())
    check(not [n for n in names if n.startswith(".debug")],
          f"the installed program is not stripped: {names}")
    programs = s.windows_path("ProgramData/Microsoft/Windows/Start Menu/Programs")
    check(not os.path.exists(os.path.join(programs, "Zhasník systému")), "a Start-menu folder")
    shortcut = os.path.join(programs, "Zhasník systému.lnk")
    check(os.path.exists(shortcut), f"no shortcut in Programs: {sorted(os.listdir(programs))}")
    # The shortcut points at the installed program, whose icon it shows.
    target = link_target(shortcut)
    check(target is not None and target.lower().endswith("\\zhasník systému\\zhasnik.exe"),
          f"the shortcut points at {target!r}")
    uninstall_key = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zhasnik"
    for value in ("DisplayName", "DisplayVersion", "Publisher", "DisplayIcon", "InstallLocation",
                  "EstimatedSize", "UninstallString"):
        check(s.wine(["reg", "query", uninstall_key, "/v", value], timeout=60) == 0,
              f"Apps & features is not told {value}")
    # Started as a click on the Start-menu entry starts it.
    s.app_log = open(os.path.join(s.tmp, "app.log"), "w+b")
    s.app = s.start([WINE, "start", "/unix", shortcut], env=s.wine_env, stdout=s.app_log)
    check(wait_until(s.main_window, 40), "the Start-menu shortcut did not start the program")
    time.sleep(0.5)
    keys = ("HKLM\\Software\\Zhasník systému", uninstall_key)
    for key in keys:
        check(s.wine(["reg", "query", key], timeout=60) == 0, f"the installer wrote no {key}")
    # The uninstaller's first page is titled as the uninstaller's, and
    # Storno there leaves everything as it was. (It runs on from a copy of
    # itself, un.exe.)
    s.start([WINE, os.path.join(installed, "Uninstall.exe")], env=s.wine_env)
    asking = "Odinstalace Zhasník systému"

    def uninstaller_pages():
        return [w for w in s.windows_named(asking, exe="un.exe") if s.mapped(w)]
    if not wait_until(uninstaller_pages, 60):
        shown = [s.x("xprop", "-id", str(w), "_NET_WM_NAME").strip()
                 for w in s.window_ids("--class", "^un\\.exe$") if s.mapped(w)]
        raise Failure(f"no uninstaller page titled {asking!r}; shown: {shown}")
    s.focus(uninstaller_pages()[0])
    s.keys("Escape")
    check(wait_until(lambda: not uninstaller_pages(), 20), "Storno did not end the uninstaller")
    check(s.main_window() is not None, "the uninstaller left unused ended the program")
    # The uninstaller ends the program it started too.
    check(s.wine([os.path.join(installed, "Uninstall.exe"), "/S"], timeout=120) == 0,
          "the silent uninstall failed")
    check(wait_until(lambda: s.main_window() is None, 20),
          "the uninstaller left the program running")
    # The uninstaller runs on from a copy of itself.
    check(wait_until(lambda: not os.path.exists(os.path.join(installed, "zhasnik.exe")), 30),
          "the uninstaller left the program behind")
    check(wait_until(lambda: not os.path.exists(shortcut), 10), "the shortcut stayed")
    check(os.path.isdir(programs), "the uninstaller took the Start menu's Programs with it")
    for key in keys:
        check(wait_until(lambda: s.wine(["reg", "query", key], timeout=60) != 0, 20),
              f"the uninstaller left {key}")


@wine_scenario()
def tray(s):
    """Under trayer Wine docks the notification area; Minimalizovat hides
    the armed window behind the icon, and a click brings it back."""
    s.start_display()
    s.start_tray()
    s.start_wine()
    s.start_app()
    main = s.main_window()
    icon = wait_until(s.docked_icon, 15)
    check(icon, "Wine's notification area did not dock in the tray host")
    harness.arm_countdown(s, "1")
    time.sleep(0.5)
    s.keys("alt+m")
    check(wait_until(lambda: not s.mapped(main), 5), "the window did not hide")
    s.screenshot("wine-hidden-armed")
    s.click(s.docked_icon())
    check(wait_until(lambda: s.mapped(main), 5), "a click on the icon did not restore the window")
    s.exit_with_alt_k()


@wine_scenario()
def warning(s):
    """The warning a minute before the power-off goes through Wine's tray
    without an error, and comes in the program's own window too, which takes
    neither the focus nor the keyboard: keys typed into the main window go on
    reaching it (Alt+P pauses), and the pause closes the warning."""
    s.start_display()
    s.start_tray()
    s.start_wine()
    s.start_exe(os.path.join(s.bin_dir, "zhasnik.exe"), ["--in", "0:01:03"])
    main = s.main_window()
    check(wait_until(s.docked_icon, 15), "Wine's notification area did not dock in the tray host")
    s.focus(main)
    before = s.x("xdotool", "getwindowfocus").strip()
    found = wait_until(lambda: s.windows_named("Zhasník systému"), 20)
    check(found, "no warning window")
    check(wait_until(lambda: s.mapped(found[0]), 5), "the warning window is not shown")
    time.sleep(1)
    s.screenshot("wine-warning")
    check(s.app.poll() is None, "the program ended around the warning")
    # The warning window bears the program's name, as its boxes do.
    boxes = [w for w in s.windows_named(harness.BOX_TITLE)
             if w not in found and s.mapped(w)]
    check(not boxes, "a box appeared around the warning")
    check(s.x("xdotool", "getwindowfocus").strip() == before, "the warning window took the focus")
    s.keys("alt+p")
    check(wait_until(lambda: not s.windows_named("Zhasník systému")
                     or not s.mapped(found[0]), 10),
          "Alt+P did not reach the main window, or the pause left the warning up")
    s.exit_with_alt_k()


@wine_scenario()
def warning_buttons(s):
    """Each of the warning window's buttons, clicked, does what it says, for
    a program of its own: "Zobrazit okno" brings the window back from the
    tray, "Odložit o 10 minut" moves the moment, "Zrušit vypnutí" cancels;
    the window closes at each."""
    s.start_display()
    s.start_tray()
    s.start_wine()
    exe = os.path.join(s.bin_dir, "zhasnik.exe")

    def warned(arming, before=None):
        s.start_exe(exe, ["--in", arming])
        if before:
            before()
        found = wait_until(lambda: [w for w in s.windows_named("Zhasník systému")
                                    if s.mapped(w)], 30)
        check(found, "no warning window")
        buttons = wait_until(lambda: button_centres(s, found[0]), 10)
        check(len(buttons or []) == 3, f"the warning window shows {len(buttons or [])} buttons")
        return found[0], buttons

    def click(window, centre):
        x, y = s.position(window)
        s.click_at((x + centre[0], y + centre[1]))
        check(wait_until(lambda: not s.windows_named("Zhasník systému")
                         or not s.mapped(window), 10), "the warning window stayed after a click")

    # Put away to the tray, then brought back from the warning.
    def put_away():
        check(wait_until(s.docked_icon, 15), "Wine's notification area did not dock")
        s.keys("alt+m")
        check(wait_until(lambda: not s.mapped(s.main_window()), 5), "the window did not hide")

    window, buttons = warned("0:01:08", put_away)
    click(window, buttons[2])
    check(wait_until(lambda: s.mapped(s.main_window()), 10),
          "Zobrazit okno did not bring the window back")
    s.exit_with_alt_k()

    def status():
        """--status, asked again while the program says it did not answer (4:
        a busy Wine past the channel's 5 s), as a script would."""
        for _ in range(3):
            code, out, err = from_cmd(s, "--status")
            if code != 4:
                break
        return code, out + err

    window, buttons = warned("0:01:03")
    click(window, buttons[0])
    code, out = status()
    check(code == 0 and re.search(r"zbývá 0:1[01]:\d\d", out),
          f"after Odložit o 10 minut, --status: {code}, {out!r}")
    s.exit_with_alt_k()

    window, buttons = warned("0:01:03")
    click(window, buttons[1])
    code, out = status()
    check(code != 0 and "Vypnutí není naplánováno." in out,
          f"after Zrušit vypnutí, --status: {code}, {out!r}")
    s.exit_with_alt_k()


@wine_scenario()
def command_line(s):
    """A refused command line shows its box and exits with 2 without the
    window; a later start hands over to the running program and exits with 0."""
    s.start_display()
    s.start_wine()
    exe = os.path.join(s.bin_dir, "zhasnik.exe")
    # A program of the windowing subsystem: the refusal shows in a message box.
    with open(os.path.join(s.tmp, "bad.log"), "w+b") as out:
        bad = s.start([WINE, exe, "--in", "25:00"], env=s.wine_env, stdout=out)
        box = wait_until(s.message_box, 40)
        check(box, "no message box for --in 25:00")
        check(s.main_window() is None, "a refused command line showed the window")
        s.screenshot("wine-bad-command-line")
        s.focus(box)
        s.keys("Return")
        code = bad.wait(timeout=20 * harness.PATIENCE)
    check(code == 2, f"--in 25:00 ended with {code}")
    # One program per user: a later start hands over and exits.
    s.start_exe(exe, ["--in", "1:00:00"])
    main = s.main_window()
    code = s.wine([exe], timeout=60)
    check(code == 0, f"the second start ended with {code}")
    check(s.windows_named(harness.TITLE) == [main], "a second window appeared")
    s.exit_with_alt_k()


@wine_scenario()
def about_keyboard(s):
    """The About box takes the keyboard when it opens: Alt+O, then Enter closes
    it without a click, twice; Escape, as the design has no cancel command,
    leaves it open."""
    s.start_display()
    s.start_wine()
    s.start_app()
    for round_ in range(2):
        s.focus(s.main_window())
        s.keys("alt+o")
        about = wait_until(s.about_box, 10)
        check(about, f"round {round_}: no About box")
        time.sleep(0.5)
        s.screenshot(f"wine-about-{round_}")
        if round_:
            s.keys("Escape")
            time.sleep(1)
            check(s.mapped(about), "Escape closed the About box")
        s.keys("Return")  # no click, no focus given: the box must have taken it
        check(wait_until(lambda: not s.mapped(about), 5),
              f"round {round_}: Enter did not close the About box")
        # With no window manager, Wine waits for one to take the hidden box
        # back (2 s, none ever does) and handles no input meanwhile; the box
        # is gone for good once its window is destroyed.
        check(wait_until(lambda: not s.windows_named(harness.ABOUT_TITLE), 10),
              f"round {round_}: the closed About box's window stayed")
    s.exit_with_alt_k()


@wine_scenario()
def help_box(s):
    """--help shows its text in a message box laid out for it."""
    s.start_display()
    s.start_wine()
    with open(os.path.join(s.tmp, "help.log"), "w+b") as out:
        proc = s.start([WINE, os.path.join(s.bin_dir, "zhasnik.exe"), "--help"], env=s.wine_env,
                       stdout=out)
        box = wait_until(s.message_box, 40)
        check(box, "no message box for --help")
        s.screenshot("wine-help")
        s.focus(box)
        s.keys("Return")
        code = proc.wait(timeout=20 * harness.PATIENCE)
    check(code == 0, f"--help ended with {code}")


def from_cmd(s, *arguments):
    """Runs the program from cmd.exe with `arguments`; its exit code and what
    it wrote on the console and on its error stream."""
    exe = os.path.join(s.bin_dir, "zhasnik.exe")
    line = " ".join(["chcp", "&", "Z:" + exe.replace("/", "\\")] + list(arguments))
    try:
        done = subprocess.run(harness.timed(60, [WINE, "cmd", "/c", line]), env=s.wine_env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
                              preexec_fn=harness._die_with_parent)
    except subprocess.TimeoutExpired:
        raise Failure(f"{arguments}: no answer from cmd in 60 s (a box?)") from None
    check(s.message_box() is None, f"{arguments}: a box appeared")
    # chcp says the console's code page; 0 where there is no console
    # window, and the ANSI one (Czech: 1250) is used.
    first, _, said = done.stdout.partition(b"\n")
    page = "".join(c for c in first.decode("ascii", "replace") if c.isdigit()) or "0"
    codec = "cp" + (page if page != "0" else "1250")
    return done.returncode, said.decode(codec), done.stderr.decode(codec)


def button_centres(s, window):
    """The centres of the push buttons in a window's own picture, left to
    right: a button is found by its bevel, a dark bottom edge with the white
    top edge above it in the same column; the lowest row of them is taken."""
    i = s.info(window)
    width, height = int(i["Width"]), int(i["Height"])
    raw = subprocess.run(harness.command(["import", "-window", str(window), "-depth", "8",
                                          "rgb:-"]), env=s.env, capture_output=True,
                         timeout=20).stdout
    check(len(raw) == width * height * 3, f"the picture of window {window} could not be read")

    def pixel(x, y):
        at = (y * width + x) * 3
        return raw[at:at + 3]

    for y in range(height - 1, height // 2, -1):
        found = []
        x = 0
        while x < width:
            start = x
            while x < width and max(pixel(x, y)) < 90:
                x += 1
            # Wider than a letter, narrower than the window's own edge.
            if 30 <= x - start <= width // 2:
                column = start + 3
                top = next((t for t in range(y - 1, max(0, y - 40), -1)
                            if min(pixel(column, t)) > 245), None)
                if top is not None:
                    found.append(((start + x) // 2, (top + y) // 2))
            x += 1
        if len(found) >= 2:
            return found
    return []


@wine_scenario()
def from_console(s):
    """Started from cmd.exe, the program writes its answers on the console,
    in its code page, where a script reads them (cmd waits for it there),
    and shows no box; the help takes the terminal's columns."""
    s.start_display()
    s.start_wine()

    code, out, _ = from_cmd(s, "--version")
    check(code == 0 and "Zhasník systému" in out, f"--version: {code}, {out!r}")
    code, out, _ = from_cmd(s, "--help")
    check(code == 0 and "  --in H:MM:SS   vypnout za zadanou dobu" in out
          and "Použití: zhasnik" in out, f"--help: {code}, {out!r}")
    code, _, err = from_cmd(s, "--in", "25:00")
    check(code == 2 and "nejvýše 23:59:59" in err, f"--in 25:00: {code}, {err!r}")
    check(s.main_window() is None, "a command line answered on the console showed the window")


@wine_scenario()
def console_keeps_to_answers(s):
    """Started from cmd.exe as the window program, only the program's own
    answers reach the user's console: nothing of the toolkit's diagnostics
    (the manifest's DPI awareness makes Qt warn at every start)."""
    s.start_display()
    s.start_wine()
    exe = os.path.join(s.bin_dir, "zhasnik.exe")
    said = open(os.path.join(s.tmp, "console.log"), "w+b")
    # On a terminal (script's pseudo-terminal), which Wine makes cmd's console.
    line = shlex.join([WINE, "cmd", "/c", "Z:" + exe.replace("/", "\\"), "--in", "0:10:00"])
    s.app = s.start(["script", "--quiet", "--return", "--command", line, "/dev/null"],
                    env=s.wine_env, stdout=said)
    s.app_log = said
    check(wait_until(lambda: s.main_window(), 60), "the window did not appear")
    time.sleep(2)
    s.exit_with_alt_k()  # cmd ends with the program
    said.seek(0)
    # Wine's console draws on the terminal a character at a time, each with
    # its cursor escapes.
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", said.read().decode("utf-8", "replace"))
    check("qt." not in text and "QWindows" not in text,
          f"the toolkit's diagnostics on the user's console: {text!r}")


class Prompt:
    """An interactive cmd.exe on a terminal (script's pseudo-terminal, which
    Wine makes cmd's console), typed into a line at a time, each once the
    one before has given the prompt back: as a user types, and unlike
    `cmd /c`, which waits for a program of the windowing subsystem too."""

    def __init__(self, s, folder):
        self.said = open(os.path.join(s.tmp, "prompt.log"), "w+b")
        read, self.keys = os.pipe()
        try:
            s.start(["script", "--quiet", "--return", "--command", shlex.join([WINE, "cmd"]),
                     "/dev/null"], env=s.wine_env, stdout=self.said, stdin=read)
        finally:
            os.close(read)
        # The prompt ends in the folder and ">"; typed lines are echoed.
        self.prompt = folder + ">"
        check(wait_until(lambda: ">" in self.text(), 60 * harness.PATIENCE), "no cmd prompt")
        self.type("cd /d " + folder)

    def text(self):
        self.said.seek(0)
        # Wine's console draws a character at a time, with its cursor and
        # title escapes.
        return re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07", "",
                      self.said.read().decode("utf-8", "replace")).replace("\r", "")

    def type(self, line):
        """Types `line` and Enter at the prompt; what the console showed from
        the typed line on, once the prompt is back."""
        before = self.text().count(self.prompt)
        os.write(self.keys, (line + "\r").encode("utf-8"))
        check(wait_until(lambda: self.text().count(self.prompt) > before, 60 * harness.PATIENCE),
              f"{line}: the prompt did not come back")
        # A little longer: an answer that comes after the prompt (the fault
        # this guards against) shows after it.
        time.sleep(1)
        text = self.text()
        return text[text.rfind(line) + len(line):]

    def run(self, line):
        """Runs `line`; its exit code (%errorlevel%) and what it showed before
        the next prompt."""
        answer = self.type(line).split(self.prompt)[0]
        said = self.type("echo CODE=%errorlevel%")
        found = re.search(r"CODE=(\d+)", said)
        check(found, f"{line}: no exit code shown: {said!r}")
        return int(found.group(1)), answer

    def close(self):
        os.close(self.keys)


@wine_scenario()
def console_prompt_waits(s):
    """At an interactive cmd prompt, `zhasnik` (zhasnik.com, found before the
    .exe) gives its answer before the next prompt and its exit code in
    %errorlevel%: 3 with nothing running, 2 for a refused line; a first start
    gives the prompt back at once with 0 while the timer goes on running,
    and later starts answer from it."""
    s.start_display()
    s.start_wine()
    check(os.path.exists(os.path.join(s.bin_dir, "zhasnik.com")), "no zhasnik.com beside the .exe")
    prompt = Prompt(s, "Z:" + s.bin_dir.replace("/", "\\"))
    try:
        code, answer = prompt.run("zhasnik --status")
        check(code == 3 and "neběží" in answer, f"--status, nothing running: {code}, {answer!r}")
        code, answer = prompt.run("zhasnik --in 25:00")
        check(code == 2 and "nejvýše 23:59:59" in answer, f"--in 25:00: {code}, {answer!r}")
        code, answer = prompt.run("zhasnik --in 1:00:00 --hidden")
        check(code == 0, f"a first start gave the prompt back with {code}, {answer!r}")
        code, answer = prompt.run("zhasnik --status")
        check(code == 0 and "odpočet" in answer, f"--status, armed: {code}, {answer!r}")
        code, answer = prompt.run("zhasnik --cancel")
        check(code == 0 and "zrušeno" in answer, f"--cancel: {code}, {answer!r}")
    finally:
        prompt.close()


@wine_scenario()
def settings_change(s):
    """Changed regional settings announced with WM_SETTINGCHANGE reach
    the picker (its own test program, under the windows platform)."""
    s.start_display()
    s.start_wine()
    log = os.path.join(s.tmp, "settings_change.log")
    with open(log, "w+b") as out:
        proc = s.start([WINE, os.path.join(s.bin_dir, "settings_change_tests.exe")],
                       env=dict(s.wine_env, QT_QPA_PLATFORM="windows"), stdout=out)
        code = proc.wait(timeout=120)
        out.seek(0)
        print(out.read().decode(errors="replace"))
    check(code == 0, f"settings_change_tests exited with {code}")


def main():
    names = sorted(SCENARIOS)
    if sys.argv[1:] == ["--list"]:
        print("\n".join(names))  # what ctest runs, one test each
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--installer")
    parser.add_argument("--locale", default="cs_CZ.UTF-8")
    parser.add_argument("--wine", required=True)
    parser.add_argument("--wineserver", required=True)
    parser.add_argument("scenario", choices=names)
    args = parser.parse_args()
    global WINE, WINESERVER
    WINE, WINESERVER = args.wine, args.wineserver
    session = WineSession(os.path.abspath(args.bin), args.locale)
    function, takes_installer = SCENARIOS[args.scenario]
    if takes_installer:
        return harness.run_scenario(session, args.scenario,
                                    lambda s: function(s, os.path.abspath(args.installer)))
    return harness.run_scenario(session, args.scenario, function)


if __name__ == "__main__":
    sys.exit(main())
