"""The end-to-end harness: a session of the built program in a real X server
(Xvfb) or a headless Wayland compositor, with private session and system
buses, a fake logind, and whatever a scenario adds (a tray host, a window
manager, a notification service, a panel). Every helper process is started
under `timeout`, dies with the script, and is stopped by its PID when the
scenario ends, pass or fail.

Scenarios live in scenarios/, one file a topic, and register themselves with
@scenario; e2e.py runs one by name. The benches and the Wine scenarios use
the same Session."""

import argparse
import ctypes
import functools
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import sysconfig
import tempfile
import time

SCENARIOS = {}  # name: scenario, in the order they registered
WAYLAND_SCENARIOS = {}  # run in a Wayland session of their own, as `nobody`


def scenario(function=None, *, wayland=False):
    """Registers a scenario under its function's name: @scenario, or
    @scenario(wayland=True) for one that runs in a WaylandSession."""
    def register(f):
        (WAYLAND_SCENARIOS if wayland else SCENARIOS)[f.__name__] = f
        return f
    return register(function) if function is not None else register


HELPER_LIMIT_S = 150  # no helper outlives this, even if the script is killed hard

TITLE = "Časované vypnutí systému"

BOX_TITLE = "Zhasník systému"  # the message box's title
ABOUT_TITLE = "O aplikaci"

PR_SET_PDEATHSIG = 1


def _die_with_parent():
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def multiarch_triplet():
    return sysconfig.get_config_var("MULTIARCH") or "*"


def multiarch_path(relative):
    """A file under the machine's multiarch library folder (/usr/lib/<triplet>),
    named for the machine this runs on rather than for one kind of it."""
    triplet = multiarch_triplet()
    found = sorted(glob.glob(os.path.join("/usr/lib", triplet, relative)))
    return found[0] if found else os.path.join("/usr/lib", triplet, relative)


def preloading_faketime(env):
    """What an environment needs for libfaketime to be preloaded into a
    sanitized build, whose runtime would otherwise insist on coming first."""
    return {"ASAN_OPTIONS": ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                   "verify_asan_link_order=0"]))}


class Failure(Exception):
    pass


PROGRAMS_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "programs.tsv")


def programs():
    """The table of the programs the tests start: {name: package}."""
    return _read_programs(PROGRAMS_TABLE)


@functools.lru_cache(maxsize=None)
def _read_programs(path):
    table = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                name, package = line.rstrip("\n").split("\t")[:2]
                table[name] = package
    return table


def tool(name):
    """The path of a program the tests start, as tests/programs.tsv names it;
    a missing one fails the scenario with the package that brings it."""
    package = programs().get(name)
    if package is None:
        raise Failure(f"{name} is not in tests/programs.tsv: name it there with its package")
    if "/" in name:
        found = sorted(glob.glob(name.replace("*", multiarch_triplet())))
        path = found[0] if found and os.access(found[0], os.X_OK) else None
    else:
        path = shutil.which(name)
    if path is None:
        raise Failure(f"{name} missing: package {package}, which `scripts/install-deps test` "
                      "installs")
    return path


def timed(limit_s, args):
    """`args` under `timeout` (so that it never outlives `limit_s`), every
    program of it looked up in the table."""
    return command(["timeout", str(limit_s)]) + command(args)


def command(args):
    """`args` with its program looked up in the table, unless it is a path
    of the tests' own (the built program, Python, a copy)."""
    args = list(args)
    if args and (args[0] in programs() or "/" not in args[0]):
        args[0] = tool(args[0])
    return args


class Skip(Exception):
    """What the scenario needs is not here: reported as skipped (exit 77)."""


def need_root(*tools, why):
    """Skips the scenario unless it runs as root; `tools` must be there."""
    if os.geteuid() != 0:
        raise Skip(f"{why} needs root")
    for t in tools:
        tool(t)


def check(condition, message):
    if not condition:
        raise Failure(message)


# How much longer than on a quiet machine anything is waited for: the
# machines are shared, and a busy one is slow. What comes sooner is not
# waited for longer.
PATIENCE = float(os.environ.get("ZHASNIK_E2E_PATIENCE", "3"))


def wait_until(predicate, timeout_s, step_s=0.05):
    deadline = time.monotonic() + timeout_s * PATIENCE
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step_s)
    return predicate()


class Session:
    def __init__(self, binary):
        self.qpa = "xcb"  # the Qt platform the program is started on
        self.binary = binary
        self.tmp = tempfile.mkdtemp(prefix="zhasnik-e2e-")
        self.procs = []
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.tmp,
            "XDG_RUNTIME_DIR": self.tmp,
            "LANG": "C.UTF-8",
        }
        # A sanitized build carries its own leak suppressions.
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                self.env[key] = os.environ[key]
        self.app = None
        self.trayer = None
        # What every helper and the program run under: this user, or another.
        self.as_user = []
        self.logind_log = os.path.join(self.tmp, "logind.log")
        self.logs = []
        self.buses = {}
        os.mkdir(os.path.join(self.tmp, "logs"))

    # -- processes -------------------------------------------------------
    def start(self, args, env=None, stdout=None, pass_fds=()):
        """Starts a helper; what it prints goes to `stdout` (a file) or to a
        log of its own in the scenario's folder, never to a pipe that nobody
        reads, which would stall a chatty helper once it is full."""
        if stdout is None:
            name = f"{len(self.procs):02}-{os.path.basename(args[0])}.log"
            stdout = open(os.path.join(self.tmp, "logs", name), "w+b")
            self.logs.append(stdout)
        proc = subprocess.Popen(
            command(["timeout", str(HELPER_LIMIT_S)]) + command(self.as_user) + command(args),
            env=env or self.env,
            stdout=stdout,
            stderr=subprocess.STDOUT,
            stdin=subprocess.DEVNULL,
            pass_fds=pass_fds,
            preexec_fn=_die_with_parent,
        )
        proc.log = stdout
        self.procs.append(proc)
        return proc

    @staticmethod
    def helper_pid(proc):
        """The helper's own PID, not its `timeout`'s."""
        with open(f"/proc/{proc.pid}/task/{proc.pid}/children", encoding="ascii") as f:
            children = f.read().split()
        check(children, "the helper has no process")
        return int(children[0])

    @staticmethod
    def stop(proc):
        if proc.poll() is None:
            proc.terminate()  # by PID; `timeout` hands the signal to its child
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(timeout=5)

    def helper_logs(self, lines=15):
        """The last lines each helper printed, for a failure's report."""
        tails = []
        for log in self.logs:
            log.flush()
            with open(log.name, "rb") as f:
                text = f.read().decode(errors="replace").splitlines()
            if text:
                tails.append(f"--- {os.path.basename(log.name)} (last {min(lines, len(text))}"
                             f" of {len(text)} lines)\n" + "\n".join(text[-lines:]))
        return "\n".join(tails)

    def close(self):
        for proc in reversed(self.procs):
            self.stop(proc)
        for log in self.logs:
            log.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    # -- services --------------------------------------------------------
    def start_display(self):
        read_end, write_end = os.pipe()
        self.xvfb = self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                "1024x768x24", "-nolisten", "tcp", "-noreset"],
                               pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        check(number.isdigit(), "Xvfb did not report a display")
        self.env["DISPLAY"] = ":" + number

    def _bus(self, config_type, socket_name):
        socket = os.path.join(self.tmp, socket_name)
        config = os.path.join(self.tmp, socket_name + ".conf")
        with open(config, "w", encoding="utf-8") as f:
            f.write(f"""<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{config_type}</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_type="method_call"/>
    <allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>
""")
        read_end, write_end = os.pipe()
        self.buses[config_type] = self.start(["dbus-daemon", "--config-file=" + config,
                                              "--nofork", f"--print-address={write_end}"],
                                             pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            address = pipe.readline().strip()
        check(address.startswith("unix:path=" + socket), "bus did not start: " + address)
        return address

    def start_buses(self, logind_error=None, logind_delay_s=None):
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._bus("session", "session_bus")
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self._bus("system", "system_bus")
        self.start([sys.executable, "-m", "dbusmock", "--system", "--template", "logind",
                    "-l", self.logind_log])
        check(wait_until(lambda: self._logind_up(), 20), "fake logind did not come up")
        # PowerOff slow to answer, refused, or both.
        code = []
        if logind_delay_s:
            code.append(f"import time\ntime.sleep({logind_delay_s})")
        if logind_error:
            code.append(f"raise dbus.exceptions.DBusException('{logind_error[1]}', "
                        f"name='{logind_error[0]}')")
        if code:
            self._mock_call("AddMethod", "org.freedesktop.login1.Manager", "PowerOff", "b", "",
                            "\n".join(code))

    def _own_bus(self, variable, kind):
        import dbus  # Debian's python3-dbus, a dependency of python3-dbusmock
        address = self.env[variable]
        check(address.startswith("unix:path=" + self.tmp + "/"), f"not our own {kind} bus")
        return dbus.bus.BusConnection(address)

    def _system_bus(self):
        return self._own_bus("DBUS_SYSTEM_BUS_ADDRESS", "system")

    def _logind_up(self):
        try:
            return self._system_bus().name_has_owner("org.freedesktop.login1")
        except Exception:  # noqa: BLE001 - the bus may not answer yet
            return False

    def logind_idle_inhibitors(self):
        """The reasons of the "idle" inhibitors the fake logind holds."""
        logind = self._system_bus().get_object("org.freedesktop.login1", "/org/freedesktop/login1")
        listed = logind.ListInhibitors(dbus_interface="org.freedesktop.login1.Manager", timeout=5)
        return [str(why) for what, who, why, mode, uid, pid in listed
                if str(what) == "idle" and str(who) == "Zhasník systému" and str(mode) == "block"]

    def _mock_call(self, method, *args):
        bus = self._system_bus()
        mock = bus.get_object("org.freedesktop.login1", "/org/freedesktop/login1")
        getattr(mock, method)(*args, dbus_interface="org.freedesktop.DBus.Mock")

    def logind_would(self, can_power_off, inhibitors=()):
        """What the fake logind says a power-off would meet: CanPowerOff's
        answer and the inhibitors it lists, (what, who, why, mode) of another
        user's."""
        self._mock_call("AddMethod", "org.freedesktop.login1.Manager", "CanPowerOff", "", "s",
                        f"ret = {can_power_off!r}")
        listed = [(what, who, why, mode, os.getuid() + 1, 4321)
                  for what, who, why, mode in inhibitors]
        self._mock_call("AddMethod", "org.freedesktop.login1.Manager", "ListInhibitors", "",
                        "a(ssssuu)", f"ret = {listed!r}")

    def power_off_calls(self):
        try:
            with open(self.logind_log, encoding="utf-8") as f:
                lines = [line.split() for line in f]
        except FileNotFoundError:
            return []
        # "<time> PowerOff False"; the mock also logs what an override raised.
        return [" ".join(p[2:]) for p in lines
                if len(p) >= 3 and p[1] == "PowerOff" and not p[2].startswith("raised")]

    def start_tray(self):
        self.trayer = self.start(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                                  "pixel", "--width", "120", "--height", "24", "--transparent",
                                  "false", "--tint", "0x808080"])
        # Up once it holds the tray's selection, which is what the program asks for.
        check(wait_until(lambda: self.selection_owned("_NET_SYSTEM_TRAY_S0"), 20, step_s=0.1),
              "no tray host")

    def start_xfce_panel(self):
        """xfce4-panel with its notification area alone (an XEmbed tray and a
        StatusNotifierItem host in one), configured through a private xfconfd."""
        channel = os.path.join(self.tmp, "config", "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(channel)
        with open(os.path.join(channel, "xfce4-panel.xml"), "w", encoding="utf-8") as f:
            f.write(XFCE_PANEL)
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.tmp, "config")
        self.start([XFCONFD])
        self.start_xfce_panel_again()

    def start_xfce_panel_again(self):
        """The panel (again, after stop_xfce_panel), as a restart of it."""
        self.xfce_panel = self.start(["xfce4-panel", "--disable-wm-check"])
        # Up once its host is registered with its watcher (what the program
        # asks before it shows an item) and it holds the XEmbed tray too.
        check(wait_until(lambda: self._watcher_has_host()
                         and self.selection_owned("_NET_SYSTEM_TRAY_S0"), 30, step_s=0.2),
              "the panel's notification area did not come up")

    def stop_xfce_panel(self):
        self.stop(self.xfce_panel)
        self.procs.remove(self.xfce_panel)
        check(wait_until(lambda: not self._session_bus().name_has_owner(
            "org.kde.StatusNotifierWatcher"), 10), "the panel's watcher stayed")

    def start_window_manager(self, manager="openbox"):
        """openbox, or one of the desktops' own managers (WINDOW_MANAGERS)."""
        self.start(WINDOW_MANAGERS[manager])
        # Up once it has taken the root window's supporting-WM property.
        check(wait_until(lambda: "window id" in self.x("xprop", "-root",
                                                       "_NET_SUPPORTING_WM_CHECK"), 10),
              "the window manager did not come up")

    def start_sni_watcher(self):
        """A stand-in StatusNotifierWatcher on the session bus: Qt then shows
        its icon as a StatusNotifierItem, whose hint and pictures a test can
        read and whose Activate is a click."""
        self.watcher_log = os.path.join(self.tmp, "watcher.log")
        name, path = "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher"
        self.watcher = self.start([sys.executable, "-m", "dbusmock", name, path, name,
                                   "-l", self.watcher_log])
        check(wait_until(lambda: self._session_bus().name_has_owner(name), 20),
              "the stand-in watcher did not come up")
        mock = self._session_bus().get_object(name, path)
        import dbus
        for prop, value in (("IsStatusNotifierHostRegistered", True),
                            ("ProtocolVersion", dbus.Int32(0)),
                            ("RegisteredStatusNotifierItems", dbus.Array([], signature="s"))):
            mock.AddProperty(name, prop, value, dbus_interface="org.freedesktop.DBus.Mock")
        for method in ("RegisterStatusNotifierItem", "RegisterStatusNotifierHost"):
            mock.AddMethod(name, method, "s", "", "", dbus_interface="org.freedesktop.DBus.Mock")

    def start_accessibility(self):
        """The accessibility bus, and Qt's accessibility on for the program."""
        self.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        check(wait_until(lambda: self._session_bus().name_has_owner("org.a11y.Bus"), 10),
              "the accessibility bus did not come up")
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"

    def press_menu_item(self, name):
        """Presses the program's menu item `name` over AT-SPI, as a screen
        reader would (there is no keyboard to fake on Wayland). The press of
        one that opens a modal box is answered only once the box closes: the
        probe is left running, and stopped with the session."""
        self.start([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                 "atspi_probe.py"), "--press", name])

    def start_kwin_wayland(self):
        """KWin on Wayland (virtual output, no X server), the program on it
        natively. Its file capability cannot be used here, so a copy without
        it runs. What it shows is read through its scripting (kwin_windows())."""
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        kwin = os.path.join(self.tmp, "kwin_wayland")
        shutil.copy(tool("kwin_wayland"), kwin)
        self.kwin = self.start([kwin, "--virtual", "--socket", "wayland-e2e", "--width", "1280",
                                "--height", "800", "--no-lockscreen", "--no-global-shortcuts",
                                "--no-kactivities"],
                               env=dict(self.env, QT_LOGGING_RULES="kwin_scripting.debug=true"))
        # Up once its scripting answers, which is how its windows are read:
        # the socket and the name come before it.
        check(wait_until(lambda: os.path.exists(os.path.join(runtime, "wayland-e2e"))
                         and self._has_object("org.kde.KWin", "/Scripting",
                                              "org.kde.kwin.Scripting"), 30, step_s=0.2),
              "kwin_wayland did not come up")
        self.env["WAYLAND_DISPLAY"] = "wayland-e2e"
        self.env.pop("DISPLAY", None)
        self.qpa = "wayland"
        self.kwin_reads = 0

    def start_mutter_wayland(self):
        """GNOME's compositor on Wayland, nested in Xvfb as a window of its
        own (at the screen's top left, 800 × 600), with no X server for its
        clients: the program on it natively, its title bars drawn by Qt, as
        under GNOME on Wayland. Nothing reads its windows; what it shows is
        read off the X screen it is nested in."""
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.start(["mutter", "--nested", "--wayland", "--no-x11", "--wayland-display",
                    "wayland-e2e"])
        check(wait_until(lambda: os.path.exists(os.path.join(runtime, "wayland-e2e")), 20),
              "mutter did not come up")
        self.env["WAYLAND_DISPLAY"] = "wayland-e2e"
        self.qpa = "wayland"

    def start_gnome_wayland_session(self):
        """GNOME's compositor on Wayland with XWayland, nested in Xvfb, and a
        session that says it is GNOME on Wayland; the program is started with
        no window system named, so that it picks its own. The X helpers then
        talk to XWayland, where an X client's windows are."""
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        mutter = self.start(["mutter", "--nested", "--wayland", "--wayland-display",
                             "wayland-e2e"])
        log = mutter.log.name

        def xwayland():
            with open(log, encoding="utf-8", errors="replace") as f:
                found = re.search(r"Using public X11 display (:\d+)", f.read())
            auth = [n for n in os.listdir(runtime) if n.startswith(".mutter-Xwaylandauth")]
            ready = found and auth and os.path.exists(os.path.join(runtime, "wayland-e2e"))
            return (found.group(1), os.path.join(runtime, auth[0])) if ready else None
        found = wait_until(xwayland, 20)
        check(found, "mutter did not come up with XWayland")
        self.env.update({"DISPLAY": found[0], "XAUTHORITY": found[1],
                         "WAYLAND_DISPLAY": "wayland-e2e", "XDG_SESSION_TYPE": "wayland",
                         "XDG_CURRENT_DESKTOP": "GNOME"})
        check(wait_until(lambda: "Width:" in self.x("xwininfo", "-root"), 20),
              "XWayland does not answer")
        self.qpa = None

    def pixel(self, x, y):
        """The colour (red, green, blue, 0–255) at a point of the X screen."""
        out = self.x("import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-")
        found = re.search(r"\((\d+),(\d+),(\d+)", out.splitlines()[-1] if out else "")
        check(found, f"no pixel read at {x},{y}: {out!r}")
        return tuple(int(v) for v in found.groups())

    def program_at(self, point):
        """Whether the program's light grey shows at `point`, rather than the
        dark desktop of the nested compositor."""
        return min(self.pixel(*point)) > 150

    def click_at(self, point):
        """A click at a point: the pointer goes there first, and presses only
        once the client under it can have been told that it entered."""
        self.x("xdotool", "mousemove", *map(str, point))
        time.sleep(0.3)
        self.x("xdotool", "click", "1")

    NESTED_SIZE = (800, 600)  # the nested compositor's window, at the screen's top left

    def nested_screen(self):
        """What the nested compositor shows: (width, height, RGB bytes)."""
        width, height = self.NESTED_SIZE
        result = subprocess.run(command(["import", "-window", "root", "-crop",
                                         f"{width}x{height}+0+0", "-depth", "8", "rgb:-"]),
                                env=self.env, capture_output=True, timeout=20)
        check(len(result.stdout) == width * height * 3,
              f"no picture of the nested compositor: {result.stderr[-300:]!r}")
        return width, height, result.stdout

    @staticmethod
    def _desktop(rgb):
        """The nested compositor's dark blue desktop, not a window's grey or a glyph."""
        r, g, b = rgb
        return b > r + 30 and max(rgb) < 150

    def title_buttons(self, inside):
        """The title bar Qt draws on Wayland, found from the window that
        shows at `inside`: its top edge is where the desktop shows above the
        point, its right edge where the desktop shows right of the strip,
        and its buttons the dark glyphs at the strip's right end, left to
        right (minimise, maximise, close). Each is its glyph's centre; None
        while the frame is not drawn whole."""
        width, height, data = self.nested_screen()

        def at(x, y):
            i = (y * width + x) * 3
            return tuple(data[i:i + 3])
        x, y = inside
        if min(at(x, y)) <= 150:
            return None
        top = y
        while top > 0 and not self._desktop(at(x, top - 1)):
            top -= 1
        strip = range(top + 2, min(top + 30, height))
        right = x
        while right + 1 < width and not self._desktop(at(right + 1, top + 15)):
            right += 1
        dark = [(cx, cy) for cx in range(max(right - 90, x), right) for cy in strip
                if max(at(cx, cy)) < 90]
        columns = sorted({cx for cx, _ in dark})
        glyphs = []
        for cx in columns:
            if glyphs and cx - glyphs[-1][-1] <= 2:
                glyphs[-1].append(cx)
            else:
                glyphs.append([cx])
        if len(glyphs) < 3:
            return None
        buttons = []
        for cols in glyphs[-3:]:
            rows = [cy for cx, cy in dark if cols[0] <= cx <= cols[-1]]
            buttons.append(((cols[0] + cols[-1]) // 2, (min(rows) + max(rows)) // 2))
        return buttons

    def settled_title_buttons(self, inside, timeout_s=20):
        """The title bar's buttons once the frame is drawn and has stayed put
        for half a second: the window has been placed and can take a click."""
        last = [None]

        def settled():
            now = self.title_buttons(inside)
            if now is not None and now == last[0]:
                return now
            last[0] = now
            time.sleep(0.5)
            return None
        buttons = wait_until(settled, timeout_s, step_s=0)
        check(buttons, f"no title bar drawn over {inside}")
        return buttons

    KWIN_WINDOWS = """%s
var shown = workspace.clientList().map(function (c) {
    return {caption: c.caption, stacking: c.stackingOrder, minimized: c.minimized,
            active: c.active, x: c.x, y: c.y, width: c.width, height: c.height};
});
print("WINDOWS %d " + JSON.stringify(shown));
"""

    def kwin_windows(self, first=""):
        """The windows KWin manages: caption, stacking (higher is above),
        minimized, active, and the frame's x, y, width and height; after
        running the script `first`, if given."""
        self.kwin_reads += 1
        script = os.path.join(self.tmp, f"windows{self.kwin_reads}.js")
        with open(script, "w", encoding="utf-8") as f:
            f.write(self.KWIN_WINDOWS % (first, self.kwin_reads))
        kwin = self._session_bus().get_object("org.kde.KWin", "/Scripting")
        number = int(kwin.loadScript(script, f"e2e{self.kwin_reads}",
                                     dbus_interface="org.kde.kwin.Scripting", signature="ss"))
        self._session_bus().get_object("org.kde.KWin", f"/{number}").run(
            dbus_interface="org.kde.kwin.Script")
        marker = f"WINDOWS {self.kwin_reads} "

        def printed():
            with open(self.kwin.log.name, encoding="utf-8", errors="replace") as f:
                lines = [line for line in f if marker in line]
            return lines[-1].split(marker, 1)[1] if lines else None
        shown = wait_until(printed, 15, step_s=0.05)
        kwin.unloadScript(f"e2e{self.kwin_reads}", dbus_interface="org.kde.kwin.Scripting")
        check(shown, "KWin's script printed nothing")
        return json.loads(shown)

    def kwin_window(self, caption):
        """The window KWin manages with that caption, if there is one."""
        found = [w for w in self.kwin_windows() if w["caption"] == caption]
        return found[0] if found else None

    def start_locker(self, active=False):
        """A stand-in screen locker (org.freedesktop.ScreenSaver) that says
        whether it covers the screen; its ActiveChanged is sent with
        locker_says(). The process, to stop it by its PID."""
        name, path = "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"
        proc = self.start([sys.executable, "-m", "dbusmock", name, path, name])
        check(wait_until(lambda: self._session_bus().name_has_owner(name), 20),
              "the stand-in locker did not come up")
        self._session_bus().get_object(name, path).AddMethod(
            name, "GetActive", "", "b", f"ret = {active!r}",
            dbus_interface="org.freedesktop.DBus.Mock")
        return proc

    def start_power_manager(self):
        """A stand-in org.freedesktop.PowerManagement (XFCE's power manager)
        that logs each Inhibit and UnInhibit; each hold's cookie is one more."""
        self.power_manager_log = os.path.join(self.tmp, "power_manager.log")
        name, path = "org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit"
        interface = "org.freedesktop.PowerManagement.Inhibit"
        proc = self.start([sys.executable, "-m", "dbusmock", name, path, interface,
                           "-l", self.power_manager_log])
        check(wait_until(lambda: self._session_bus().name_has_owner(name), 20),
              "the stand-in power manager did not come up")
        mock = self._session_bus().get_object(name, path)
        mock.AddMethod(interface, "Inhibit", "ss", "u",
                       "self.cookie = getattr(self, 'cookie', 0) + 1\nret = self.cookie",
                       dbus_interface="org.freedesktop.DBus.Mock")
        mock.AddMethod(interface, "UnInhibit", "u", "", "",
                       dbus_interface="org.freedesktop.DBus.Mock")
        return proc

    def power_manager_calls(self):
        """What the stand-in power manager was asked, without the times."""
        try:
            with open(self.power_manager_log, encoding="utf-8") as f:
                return [line.split(" ", 1)[1].strip() for line in f
                        if " Inhibit " in line or " UnInhibit " in line]
        except FileNotFoundError:
            return []

    def locker_says(self, active):
        name, path = "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"
        self._session_bus().get_object(name, path).EmitSignal(
            name, "ActiveChanged", "b", [active], dbus_interface="org.freedesktop.DBus.Mock")

    def start_notification_service(self, capabilities=None):
        """A stand-in org.freedesktop.Notifications that logs each Notify;
        with the template's capabilities (no "actions") unless given."""
        self.notify_log = os.path.join(self.tmp, "notifications.log")
        parameters = ["-p", json.dumps({"capabilities": " ".join(capabilities)})] \
            if capabilities else []
        proc = self.start([sys.executable, "-m", "dbusmock", "--template", "notification_daemon",
                           "-l", self.notify_log] + parameters)
        check(wait_until(lambda: self._session_bus().name_has_owner(
            "org.freedesktop.Notifications"), 20),
            "the stand-in notification service did not come up")
        return proc

    def notifications_closed(self):
        """The ids the program asked the stand-in service to close."""
        try:
            with open(self.notify_log, encoding="utf-8") as f:
                return [int(line.split()[2]) for line in f if " CloseNotification " in line]
        except FileNotFoundError:
            return []

    def notification_clicked(self, notice, action="default"):
        """The stand-in service says the user clicked notice `notice`, or
        one of its buttons."""
        import dbus
        mock = self._session_bus().get_object("org.freedesktop.Notifications",
                                              "/org/freedesktop/Notifications")
        mock.EmitSignal("org.freedesktop.Notifications", "ActionInvoked", "us",
                        [dbus.UInt32(notice), action], dbus_interface="org.freedesktop.DBus.Mock")

    def notifications(self):
        try:
            with open(self.notify_log, encoding="utf-8") as f:
                return [line for line in f if " Notify " in line]
        except FileNotFoundError:
            return []

    def _watcher_has_host(self):
        try:
            watcher = self._session_bus().get_object("org.kde.StatusNotifierWatcher",
                                                     "/StatusNotifierWatcher", introspect=False)
            return bool(watcher.Get("org.kde.StatusNotifierWatcher",
                                    "IsStatusNotifierHostRegistered",
                                    dbus_interface="org.freedesktop.DBus.Properties", timeout=5))
        except Exception:  # noqa: BLE001 - no watcher yet
            return False

    def selection_owned(self, selection):
        """Whether an X client owns `selection` on the session's display."""
        xlib = ctypes.CDLL("libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XGetSelectionOwner.restype = ctypes.c_ulong
        xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = xlib.XOpenDisplay(self.env["DISPLAY"].encode())
        check(display, "the X server does not answer")
        try:
            atom = xlib.XInternAtom(display, selection.encode(), 0)
            return xlib.XGetSelectionOwner(display, atom) != 0
        finally:
            xlib.XCloseDisplay(display)

    def _has_object(self, name, path, interface):
        """Whether `name` on the session bus has an object at `path` with `interface`."""
        try:
            obj = self._session_bus().get_object(name, path, introspect=False)
            xml = obj.Introspect(dbus_interface="org.freedesktop.DBus.Introspectable", timeout=5)
            return f'interface name="{interface}"' in xml
        except Exception:  # noqa: BLE001 - not up yet
            return False

    def _session_bus(self):
        return self._own_bus("DBUS_SESSION_BUS_ADDRESS", "session")

    def tray_items(self):
        """The items a real host's StatusNotifierWatcher (a bar, a panel) holds."""
        try:
            watcher = self._session_bus().get_object("org.kde.StatusNotifierWatcher",
                                                     "/StatusNotifierWatcher")
            return [str(i) for i in watcher.Get(
                "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
                dbus_interface="org.freedesktop.DBus.Properties")]
        except Exception:  # noqa: BLE001 - the host may not have started its watcher yet
            return []

    def sni_registrations(self):
        try:
            with open(self.watcher_log, encoding="utf-8") as f:
                return [line.split('"')[1] for line in f if "RegisterStatusNotifierItem" in line]
        except FileNotFoundError:
            return []

    def sni_item(self, after=0):
        """The program's StatusNotifierItem, once it registered with the
        watcher: the first to register after `after` registrations."""
        def registered():
            names = self.sni_registrations()
            return names[after] if len(names) > after else None
        service = wait_until(registered, 20)
        check(service, "the program registered no StatusNotifierItem")
        return self._session_bus().get_object(service, "/StatusNotifierItem")

    @staticmethod
    def sni_property(item, name):
        return item.Get("org.kde.StatusNotifierItem", name,
                        dbus_interface="org.freedesktop.DBus.Properties")

    def sni_hint(self, item):
        return str(self.sni_property(item, "ToolTip")[2])

    def sni_pictures(self, item, seconds=0.4):
        """How many different pictures the item showed over a while."""
        seen = set()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            seen.add(bytes(self.sni_property(item, "IconPixmap")[0][2]))
            time.sleep(0.01)
        return len(seen)

    def sni_state(self, item, hint, cycling):
        """Waits for the item to show the hint, cycling or still; what it shows."""
        def shows():
            return self.sni_hint(item) == hint and (self.sni_pictures(item) >= 3) == cycling
        if wait_until(shows, 5, step_s=0.1):
            return None
        return f"hint {self.sni_hint(item)!r}, {self.sni_pictures(item)} pictures"

    def stop_tray(self):
        self.stop(self.trayer)
        self.procs.remove(self.trayer)
        self.trayer = None

    def app_env(self):
        # Never the machine's logind: the program only ever sees our buses.
        check(self.env.get("DBUS_SYSTEM_BUS_ADDRESS", "").startswith(
            "unix:path=" + self.tmp + "/"), "refusing to start without a private system bus")
        if self.qpa is None:  # the program's own choice
            return {k: v for k, v in self.env.items() if k != "QT_QPA_PLATFORM"}
        return dict(self.env, QT_QPA_PLATFORM=self.qpa)

    def start_app(self, faketime=None, speed=None, args=(), wait_for_window=True, wrapper=(),
                  extra_env=None):
        env = dict(self.app_env(), **(extra_env or {}))
        args = list(wrapper) + [self.binary] + list(args)
        if faketime:
            if speed is None:
                # A moved wall clock only; the timers keep to real time.
                env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1"
            env.update(preloading_faketime(env))
            args = ["faketime", "-f", faketime] + args
        self.app_log = open(os.path.join(self.tmp, "app.log"), "w+b")
        self.app = self.start(args, env=env, stdout=self.app_log)
        if wait_for_window:
            check(wait_until(lambda: self.main_window(), 20), "the main window did not appear")
            self.focus(self.main_window())

    def run_again(self, *args, timeout=30):
        """A later start of the program, run to its end: (exit code, output)."""
        result = subprocess.run(command(["timeout", str(timeout)]) + command(self.as_user)
                                + [self.binary] + list(args),
                                env=self.app_env(), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=timeout + 5)
        return result.returncode, (result.stdout + result.stderr).decode(errors="replace")

    def app_pid(self):
        """The program's own PID (not its `timeout`'s), from its window."""
        pid = self.x("xdotool", "getwindowpid", str(self.main_window())).strip()
        check(pid.isdigit(), "the window carries no PID")
        return int(pid)

    def app_output(self):
        self.app_log.flush()
        self.app_log.seek(0)
        return self.app_log.read().decode(errors="replace")

    # -- X helpers -------------------------------------------------------
    def x(self, *args, timeout=10):
        result = subprocess.run(command(args), env=self.env, capture_output=True,
                                timeout=timeout)
        return result.stdout.decode(errors="replace")

    def window_ids(self, *query):
        return [int(w) for w in self.x("xdotool", "search", *query).split()]

    def windows_named(self, title):
        """The program's windows whose title is `title`, whole."""
        return self.window_ids("--name", "^" + re.escape(title) + "$")

    def main_windows(self):
        return self.windows_named(TITLE)

    def main_window(self):
        ids = self.main_windows()
        return ids[0] if ids else None

    def info(self, window):
        fields = {}
        for line in self.x("xwininfo", "-id", str(window)).splitlines():
            if ":" in line:
                key, _, value = line.strip().partition(":")
                fields[key.strip()] = value.strip()
        return fields

    def mapped(self, window):
        return self.info(window).get("Map State") == "IsViewable"

    def position(self, window):
        i = self.info(window)
        return int(i["Absolute upper-left X"]), int(i["Absolute upper-left Y"])

    def focus(self, window):
        self.x("xdotool", "windowfocus", "--sync", str(window))
        time.sleep(0.2)

    def keys(self, *keys):
        for key in keys:
            self.x("xdotool", "key", "--delay", "30", key)
            time.sleep(0.05)

    @staticmethod
    def is_tray_window(line):
        """Whether a line of `xwininfo -tree` under the tray host's panel is ours."""
        return '("zhasnik" "zhasnik")' in line

    def docked_icon(self):
        """The program's tray window inside the tray host's panel, or None."""
        tree = self.x("xwininfo", "-root", "-tree")
        panel_depth = None
        for line in tree.splitlines():
            depth = len(line) - len(line.lstrip())
            if '("panel" "trayer")' in line:
                panel_depth = depth
                continue
            if panel_depth is not None:
                if depth <= panel_depth:
                    panel_depth = None
                elif self.is_tray_window(line):
                    return int(line.split()[0], 16)
        return None

    def snapshot(self, window):
        return self.x("xwd", "-silent", "-id", str(window))

    def click(self, window):
        x, y = self.position(window)
        i = self.info(window)
        self.x("xdotool", "mousemove", str(x + int(i["Width"]) // 2),
               str(y + int(i["Height"]) // 2), "click", "1")

    def screenshot(self, name):
        shots = os.environ.get("ZHASNIK_E2E_SHOTS")
        if shots:
            os.makedirs(shots, exist_ok=True)
            with open(os.path.join(shots, name + ".xwd"), "wb") as f:
                f.write(subprocess.run(command(["xwd", "-silent", "-root"]), env=self.env,
                                       capture_output=True, timeout=10).stdout)

    def about_box(self):
        """The About box on screen, if it is."""
        shown = [w for w in self.windows_named(ABOUT_TITLE) if self.mapped(w)]
        return shown[0] if shown else None

    def message_box(self):
        """The message box on screen, if one is."""
        for w in self.windows_named(BOX_TITLE):
            i = self.info(w)
            if i.get("Map State") == "IsViewable" and int(i.get("Width", "0")) > 100:
                return w
        return None

    def exit_with_alt_k(self):
        self.focus(self.main_window())
        self.keys("alt+k")
        try:
            code = self.app.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure("Alt+K did not end the program") from None
        check(code == 0, f"exit code {code}:\n{self.app_output()}")


class WaylandSession(Session):
    """The program on a headless Wayland compositor (sway, its bar a real
    StatusNotifierItem host) with no X server at all. sway refuses to run as
    root, so everything of the session runs as the unprivileged `nobody`, in
    a folder of its own; the program is copied there, out of folders that
    user may not enter."""

    NOBODY = 65534
    SWAY_CONFIG = """output HEADLESS-1 resolution 1024x768
output * bg #405060 solid_color
xwayland disable
bar {
    position top
    tray_output *
    status_command while :; do echo Zhasnik-e2e; sleep 3600; done
}
"""

    def __init__(self, binary):
        super().__init__(binary)
        os.chown(self.tmp, self.NOBODY, self.NOBODY)
        self.binary = os.path.join(self.tmp, "zhasnik")
        shutil.copy(binary, self.binary)
        os.chmod(self.binary, 0o755)
        self.as_user = ["setpriv", f"--reuid={self.NOBODY}", f"--regid={self.NOBODY}",
                        "--clear-groups"]
        self.env.pop("DISPLAY", None)
        # Mesa's EGL driver is unloaded before the leak report, and the fast
        # unwinder stops inside it: the slow one reaches the Qt frame that
        # the suppressions name.
        self.env["LSAN_OPTIONS"] = ":".join(filter(None, [self.env.get("LSAN_OPTIONS"),
                                                          "fast_unwind_on_malloc=0"]))

    def start_compositor(self, bar=True):
        """sway, with its bar (a StatusNotifierItem host) or without any tray."""
        config = os.path.join(self.tmp, "sway.conf")
        with open(config, "w", encoding="utf-8") as f:
            f.write(self.SWAY_CONFIG if bar else self.SWAY_CONFIG.split("bar {")[0])
        sway = self.start(["sway", "-c", config], env=dict(
            self.env, WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1"))
        display = wait_until(lambda: [n for n in os.listdir(self.tmp) if n.startswith("wayland-")
                                      and not n.endswith(".lock")], 20)
        check(display, "the compositor did not come up:\n" + open(sway.log.name).read())
        self.env["WAYLAND_DISPLAY"] = display[0]
        sock = wait_until(
            lambda: [n for n in os.listdir(self.tmp) if n.startswith("sway-ipc.")], 10)
        check(sock, "the compositor opened no IPC socket")
        self.env["SWAYSOCK"] = os.path.join(self.tmp, sock[0])
        if bar:
            # The bar is the tray host: up once its watcher has a host.
            check(wait_until(self._watcher_has_host, 30, step_s=0.2), "the bar's tray is not up")

    def app_env(self):
        env = super().app_env()
        env["QT_QPA_PLATFORM"] = "wayland"
        return env

    def tree(self):
        import json
        out = self.x("swaymsg", "-t", "get_tree", "-r")
        try:
            return json.loads(out)
        except ValueError:
            return {}

    def window_shown(self):
        """Whether the main window is mapped on the compositor's screen."""
        def nodes(node):
            yield node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                yield from nodes(child)
        return any(n.get("name") == TITLE and n.get("visible") for n in nodes(self.tree()))

    def close_by_compositor(self):
        """Closed by the compositor, as its close key would: the program ends with 0."""
        self.x("swaymsg", f'[title="^{TITLE}$"] kill')
        try:
            code = self.app.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure("the compositor's close did not end the program") from None
        check(code == 0, f"exit code {code}:\n{self.app_output()}")

    def screenshot(self, name):
        shots = os.environ.get("ZHASNIK_E2E_SHOTS")
        if shots:
            os.makedirs(shots, exist_ok=True)
            subprocess.run(command(["grim", os.path.join(shots, name + ".png")]), env=self.env,
                           capture_output=True, timeout=10)


def arm_countdown(s, *digits):
    """Types a countdown into the picker (hours, minutes, seconds) and presses Alt+S."""
    s.keys("Tab")  # from "Konec programu" to the picker
    for i, field in enumerate(digits):
        if i:
            s.keys("Right")
        s.keys(*list(field))
    s.keys("alt+s")


REFUSED = ("org.freedesktop.DBus.Error.AccessDenied", "Permission denied")

WARNING = "Počítač se za minutu vypne."

XFCE_PANEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="28"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""

XFCONFD = "/usr/lib/*/xfce4/xfconf/xfconfd"

SKIPPED = 77  # ctest's SKIP_RETURN_CODE for these tests

# The window managers a scenario can run under: openbox, and those of KDE
# and GNOME on X11, each alone on the display.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "kwin": ["kwin_x11", "--replace"],
    "mutter": ["mutter", "--x11", "--replace"],
}


def run_scenario(session, name, scenario):
    """Runs one scenario and reports it; every process of the session is
    stopped afterwards, pass or fail. Returns the exit code."""
    try:
        scenario(session)
    except Skip as skip:
        print(f"skipped {name}: {skip}")
        return SKIPPED
    except Failure as failure:
        print(f"FAILED {name}: {failure}")
        if session.app is not None:
            print(session.app_output())
        print(session.helper_logs())
        return 1
    except BaseException:
        print(f"FAILED {name}: the harness itself broke; the helpers printed:\n"
              + session.helper_logs())
        raise
    finally:
        session.close()
    print(f"passed {name}")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary")
    parser.add_argument("--list", action="store_true", help="print the scenarios' names")
    parser.add_argument("scenario", nargs="?", choices=sorted({**SCENARIOS, **WAYLAND_SCENARIOS}))
    args = parser.parse_args()
    if args.list:
        print("\n".join(list(SCENARIOS) + list(WAYLAND_SCENARIOS)))
        return 0
    if not args.binary or not args.scenario:
        parser.error("--binary and a scenario are needed")
    if args.scenario in WAYLAND_SCENARIOS:
        if os.geteuid() != 0:
            print(f"skipped {args.scenario}: it needs root (to run the session as nobody)")
            return SKIPPED
        return run_scenario(WaylandSession(os.path.abspath(args.binary)), args.scenario,
                            WAYLAND_SCENARIOS[args.scenario])
    return run_scenario(Session(os.path.abspath(args.binary)), args.scenario,
                        SCENARIOS[args.scenario])


if __name__ == "__main__":
    sys.exit(main())
