#!/usr/bin/python3
"""End-to-end scenarios: the built program in a real X server (Xvfb), with the
XEmbed tray host trayer where a scenario needs a tray, a private session bus
and a private system bus carrying a fake logind. Every helper process is
started under `timeout`, dies with this script, and is stopped by its PID when
the scenario ends, pass or fail.

Usage: e2e.py --binary PATH SCENARIO
"""

import argparse
import ctypes
import datetime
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

HELPER_LIMIT_S = 150  # no helper outlives this, even if the script is killed hard
TITLE = "Časované vypnutí systému"
TITLE_PATTERN = "^" + TITLE + "$"  # the main window's title, whole, for xdotool
PR_SET_PDEATHSIG = 1


def _die_with_parent():
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def multiarch_path(relative):
    """A file under the machine's multiarch library folder (/usr/lib/<triplet>),
    named for the machine this runs on rather than for one kind of it."""
    triplet = sysconfig.get_config_var("MULTIARCH") or "*"
    found = sorted(glob.glob(os.path.join("/usr/lib", triplet, relative)))
    return found[0] if found else os.path.join("/usr/lib", triplet, relative)


def preloading_faketime(env):
    """What an environment needs for libfaketime to be preloaded into a
    sanitized build, whose runtime would otherwise insist on coming first."""
    return {"ASAN_OPTIONS": ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                   "verify_asan_link_order=0"]))}


class Failure(Exception):
    pass


class Skip(Exception):
    """What the scenario needs is not here: reported as skipped (exit 77)."""


def need_root(*tools, why):
    """Skips the scenario unless it runs as root with `tools` on the path."""
    missing = [t for t in tools if not shutil.which(t)]
    if os.geteuid() != 0 or missing:
        raise Skip(f"{why} needs root and {', '.join(tools)} here")


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(predicate, timeout_s, step_s=0.05):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step_s)
    return predicate()


class Session:
    def __init__(self, binary):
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
            ["timeout", str(HELPER_LIMIT_S)] + self.as_user + args,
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
            f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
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
        check(wait_until(lambda: self.window_ids("--class", "trayer"), 10), "no tray host")

    def start_xfce_panel(self):
        """xfce4-panel with its notification area alone (an XEmbed tray and a
        StatusNotifierItem host in one), configured through a private xfconfd."""
        if not shutil.which("xfce4-panel") or not os.path.exists(XFCONFD):
            raise Skip("xfce4-panel and xfconf are not installed")
        channel = os.path.join(self.tmp, "config", "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(channel)
        with open(os.path.join(channel, "xfce4-panel.xml"), "w", encoding="utf-8") as f:
            f.write(XFCE_PANEL)
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.tmp, "config")
        self.start([XFCONFD])
        self.start(["xfce4-panel", "--disable-wm-check"])
        watcher = "org.kde.StatusNotifierWatcher"
        check(wait_until(lambda: self._session_bus().name_has_owner(watcher), 20),
              "the panel's notification area did not come up")

    def start_window_manager(self):
        self.start(["openbox", "--sm-disable"])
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

    def start_notification_service(self, capabilities=None):
        """A stand-in org.freedesktop.Notifications that logs each Notify;
        with the template's capabilities (no "actions") unless given."""
        self.notify_log = os.path.join(self.tmp, "notifications.log")
        parameters = ["-p", json.dumps({"capabilities": " ".join(capabilities)})] \
            if capabilities else []
        self.start([sys.executable, "-m", "dbusmock", "--template", "notification_daemon",
                    "-l", self.notify_log] + parameters)
        check(wait_until(lambda: self._session_bus().name_has_owner(
            "org.freedesktop.Notifications"), 20), "the stand-in notification service did not come up")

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
        return dict(self.env, QT_QPA_PLATFORM="xcb")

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
        result = subprocess.run(["timeout", str(timeout)] + self.as_user + [self.binary]
                                + list(args),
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
        result = subprocess.run(list(args), env=self.env, capture_output=True, timeout=timeout)
        return result.stdout.decode(errors="replace")

    def window_ids(self, *query):
        return [int(w) for w in self.x("xdotool", "search", *query).split()]

    def main_windows(self):
        return self.window_ids("--name", TITLE_PATTERN)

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
                f.write(subprocess.run(["xwd", "-silent", "-root"], env=self.env,
                                       capture_output=True, timeout=10).stdout)

    def message_box(self):
        for w in self.window_ids("--name", "^Zhasník systému$"):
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
        sock = wait_until(lambda: [n for n in os.listdir(self.tmp) if n.startswith("sway-ipc.")], 10)
        check(sock, "the compositor opened no IPC socket")
        self.env["SWAYSOCK"] = os.path.join(self.tmp, sock[0])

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
            subprocess.run(["grim", os.path.join(shots, name + ".png")], env=self.env,
                           capture_output=True, timeout=10)


def wayland_session(s):
    """Under Wayland with no X server: the window maps, the icon reaches the
    compositor's bar, later starts hide and restore it, and a countdown powers
    off through the fake logind."""
    s.start_buses()
    s.start_compositor()
    s.start_app(wait_for_window=False)
    check(wait_until(s.window_shown, 20), "the main window did not map:\n" + s.app_output())
    check(wait_until(s.tray_items, 10), "the icon did not reach the bar's watcher")
    s.screenshot("wayland-window")
    code, output = s.run_again("--hidden")
    check(code == 0, f"a later --hidden ended with {code}: {output!r}")
    check(wait_until(lambda: not s.window_shown(), 5), "a later --hidden did not hide the window")
    code, output = s.run_again()
    check(code == 0, f"a later start ended with {code}: {output!r}")
    check(wait_until(s.window_shown, 5), "a later start did not bring the window back")
    code, output = s.run_again("--in", "0:00:03")
    check(code == 0, f"a later --in ended with {code}: {output!r}")
    check(wait_until(lambda: s.power_off_calls(), 10), "no PowerOff after --in 0:00:03")
    check(s.power_off_calls() == ["False"], f"calls: {s.power_off_calls()}")
    s.close_by_compositor()


def wayland_no_tray(s):
    """Under Wayland with no tray at all (plain GNOME): the window maps and the
    start is quiet (Qt's X11 tray code is not asked for on Wayland)."""
    s.start_buses()
    s.start_compositor(bar=False)
    s.start_app(wait_for_window=False)
    check(wait_until(s.window_shown, 20), "the main window did not map:\n" + s.app_output())
    time.sleep(1)
    check("No such signal" not in s.app_output(), f"the start was not quiet: {s.app_output()!r}")
    s.close_by_compositor()


# -- scenarios -----------------------------------------------------------

def arm_countdown(s, *digits):
    """Types a countdown into the picker (hours, minutes, seconds) and presses Alt+S."""
    s.keys("Tab")  # from "Konec programu" to the picker
    for i, field in enumerate(digits):
        if i:
            s.keys("Right")
        s.keys(*list(field))
    s.keys("alt+s")


def countdown(s):
    s.start_display()
    s.start_buses()
    s.start_app()
    arm_countdown(s, "0", "0", "3")
    check(wait_until(lambda: s.power_off_calls(), 10), "no PowerOff within 10 s")
    time.sleep(2)
    check(s.power_off_calls() == ["False"], f"calls: {s.power_off_calls()}")
    s.exit_with_alt_k()


def minimise_to_tray(s):
    s.start_display()
    s.start_buses()
    s.start_tray()
    s.start_app()
    main = s.main_window()
    place = s.position(main)
    icon = wait_until(s.docked_icon, 10)
    check(icon, "the icon is not docked in the tray host")
    arm_countdown(s, "1")
    time.sleep(0.5)
    s.keys("alt+m")
    check(wait_until(lambda: not s.mapped(main), 5), "the window did not hide")
    frames = set()
    for _ in range(12):
        frames.add(s.snapshot(icon))
        time.sleep(0.03)
    check(len(frames) >= 3, f"the icon does not cycle ({len(frames)} pictures)")
    s.screenshot("hidden-armed")
    s.click(icon)
    check(wait_until(lambda: s.mapped(main), 5), "a click on the icon did not restore the window")
    check(s.position(main) == place, f"restored at {s.position(main)}, was {place}")
    time.sleep(0.3)
    still = set()
    for _ in range(5):
        time.sleep(0.06)
        still.add(s.snapshot(icon))
    check(len(still) == 1, "the icon goes on cycling after the click")
    s.screenshot("restored")
    check(s.power_off_calls() == [], "unexpected PowerOff")
    s.exit_with_alt_k()
    check(wait_until(lambda: s.docked_icon() is None, 5), "the icon stayed after exit")


def minimise_without_tray(s):
    s.start_display()
    s.start_buses()
    s.start_app()
    main = s.main_window()
    arm_countdown(s, "1")
    time.sleep(0.5)
    s.keys("alt+m")
    time.sleep(1)
    check(s.mapped(main), "with no tray host the window must stay reachable")
    s.exit_with_alt_k()


def tray_restart(s):
    s.start_display()
    s.start_buses()
    s.start_tray()
    s.start_app()
    main = s.main_window()
    check(wait_until(s.docked_icon, 10), "the icon is not docked")
    arm_countdown(s, "1")
    time.sleep(0.5)
    s.keys("alt+m")
    check(wait_until(lambda: not s.mapped(main), 5), "the window did not hide")
    s.stop_tray()
    check(wait_until(lambda: s.docked_icon() is None, 5), "the old tray host is still there")
    s.start_tray()
    icon = wait_until(s.docked_icon, 10)
    check(icon, "the icon did not come back to the restarted tray host")
    frames = set()
    for _ in range(12):
        frames.add(s.snapshot(icon))
        time.sleep(0.03)
    check(len(frames) >= 3, "the icon came back but does not cycle")
    s.click(icon)
    check(wait_until(lambda: s.mapped(main), 5), "a click did not restore the window")
    s.exit_with_alt_k()


REFUSED = ("org.freedesktop.DBus.Error.AccessDenied", "Permission denied")


def check_refusal_shown_and_enter_after_it_presses_nothing(s):
    """The refused power-off's message comes and closes with Enter; the program
    runs on, and one Enter more, as if the box were still open, presses
    nothing (it used to press "Konec programu")."""
    box = wait_until(s.message_box, 10)
    check(box, "no failure message")
    s.screenshot("failure-message")
    check(s.power_off_calls() == ["False"], f"calls: {s.power_off_calls()}")
    s.focus(box)
    s.keys("Return")
    check(wait_until(lambda: s.message_box() is None, 5), "the message did not close")
    time.sleep(0.5)
    check(s.app.poll() is None, "the program ended after a failed power-off")
    s.keys("Return")
    time.sleep(1)
    check(s.app.poll() is None, "an Enter after the failure box ended the program")
    s.exit_with_alt_k()


def logind_error(s):
    """A refused power-off armed from the window."""
    s.start_display()
    s.start_buses(logind_error=REFUSED)
    s.start_app()
    arm_countdown(s, "0", "0", "2")
    check_refusal_shown_and_enter_after_it_presses_nothing(s)


def logind_error_cli(s):
    """A refused power-off armed from the command line."""
    s.start_display()
    s.start_buses(logind_error=REFUSED)
    s.start_app(args=["--in", "0:00:02"])
    check_refusal_shown_and_enter_after_it_presses_nothing(s)


def no_display(s):
    """No display at all: the program's own words and exit code 1, not Qt's
    English and an abort. A display that cannot be opened, or a platform
    that is not there, is told as such, with Qt's reason below it."""
    s.start_display()
    s.start_buses()
    base = {k: v for k, v in s.app_env().items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    cases = (
        ("no display", {}, ["grafické prostředí není k dispozici"],
         ["platform plugin", "nepodařilo"]),
        ("a platform that is not there", {"DISPLAY": s.env["DISPLAY"], "QT_QPA_PLATFORM": "foo"},
         ["se nepodařilo otevřít", 'Qt platform plugin "foo"'], ["nastavte DISPLAY"]),
        ("a display nobody serves", {"DISPLAY": ":987"},
         ["se nepodařilo otevřít", "could not connect to display"], ["nastavte DISPLAY"]),
    )
    for name, env, said, unsaid in cases:
        result = subprocess.run(["timeout", "30", s.binary], env=dict(base, **env),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=35)
        output = (result.stdout + result.stderr).decode(errors="replace")
        check(result.returncode == 1, f"{name}: exit code {result.returncode}: {output!r}")
        for text in said:
            check(text in output, f"{name}: {text!r} not in {output!r}")
        for text in unsaid:
            check(text not in output, f"{name}: {text!r} in {output!r}")


def display_lost(s):
    """The X server dies under the program: it says so in Czech and ends with
    1, without a leak report from objects Qt left alive."""
    s.start_display()
    s.start_buses()
    s.start_app(args=["--in", "1:00:00"])
    s.stop(s.xvfb)
    try:
        code = s.app.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("the program outlived its display") from None
    said = s.app_output()
    check(code == 1, f"exit code {code}: {said[-3000:]}")
    check("spojení s grafickým prostředím se přerušilo" in said, f"said: {said[-3000:]!r}")
    check("LeakSanitizer" not in said, f"a leak report: {said[-3000:]}")
    check(s.power_off_calls() == [], "unexpected PowerOff")


MOVE_ZONE = r'mount --bind "$0" /etc/localtime && exec "$@"'


def zone_change(s):
    """The system's time zone changed while the program runs: the clock
    follows it, and a clock time in the new zone fires."""
    need_root("unshare", why="a private mount namespace")
    from zoneinfo import ZoneInfo
    s.start_display()
    s.start_buses()
    zone = os.path.join(s.tmp, "localtime")
    shutil.copyfile("/usr/share/zoneinfo/UTC", zone)
    # Tokyo's time a little ahead, while the program still lives in UTC.
    target = datetime.datetime.now(ZoneInfo("Asia/Tokyo")) + datetime.timedelta(seconds=8)
    s.start_app(args=["--at", f"{target.hour}:{target.minute:02}:{target.second:02}"],
                wrapper=["unshare", "-m", "--propagation", "private", "sh", "-c", MOVE_ZONE,
                         zone])
    time.sleep(2)
    check(s.power_off_calls() == [], "fired before the zone changed")
    # Written in place: the bind mount shows the same file, with a new time.
    with open("/usr/share/zoneinfo/Asia/Tokyo", "rb") as src, open(zone, "r+b") as dst:
        data = src.read()
        dst.seek(0)
        dst.write(data)
        dst.truncate()
    check(wait_until(lambda: s.power_off_calls(), 12),
          f"no PowerOff at {target:%H:%M:%S} Tokyo time after the zone changed")
    s.exit_with_alt_k()


def clock_time(s):
    s.start_display()
    s.start_buses()
    today = datetime.date.today().isoformat()
    started = time.monotonic()
    s.start_app(faketime=f"@{today} 13:59:50")
    # Clock-time mode from the keyboard: Tab to the selected mode item, Up.
    s.keys("Tab", "Tab", "Tab", "Up")
    # Back to the picker and type the target 14:00:00.
    s.keys("shift+Tab", "shift+Tab", "1", "4", "Right", "0", "0", "Right", "0", "0", "alt+s")
    check(wait_until(lambda: s.power_off_calls(), 20), "no PowerOff at 14:00:00")
    fired_after = time.monotonic() - started
    check(8 <= fired_after <= 13, f"fired {fired_after:.1f} s after a start at 13:59:50")
    s.exit_with_alt_k()


def cli_in(s):
    s.start_display()
    s.start_buses()
    started = time.monotonic()
    s.start_app(args=["--in", "0:00:03"])
    check(wait_until(lambda: s.power_off_calls(), 12), "no PowerOff after --in 0:00:03")
    fired_after = time.monotonic() - started
    check(2.5 <= fired_after <= 7, f"fired {fired_after:.1f} s after the start")
    time.sleep(2)
    check(s.power_off_calls() == ["False"], f"calls: {s.power_off_calls()}")
    s.exit_with_alt_k()


def cli_at(s):
    s.start_display()
    s.start_buses()
    today = datetime.date.today().isoformat()
    started = time.monotonic()
    s.start_app(faketime=f"@{today} 13:59:54", args=["--at", "14:00"])
    check(wait_until(lambda: s.power_off_calls(), 20), "no PowerOff at 14:00:00")
    fired_after = time.monotonic() - started
    check(5 <= fired_after <= 9, f"fired {fired_after:.1f} s after a start at 13:59:54")
    time.sleep(1.5)
    check(len(s.power_off_calls()) == 1, f"calls: {s.power_off_calls()}")
    s.exit_with_alt_k()


def clock_stepped_over(s):
    """The wall clock stepped forward over a clock-time target while the
    machine runs: the power-off comes then, not a day later. Stepped on by
    two days (NTP putting right a clock days behind), the target's next
    coming is still ahead: no power-off then."""
    s.start_display()
    s.start_buses()
    today = datetime.date.today()
    later = today + datetime.timedelta(days=2)
    stamp = os.path.join(s.tmp, "faketime")
    cases = (
        ("75 s past the target", "14:00", f"{today} 13:58:00", f"{today} 14:01:15", 1),
        ("two days on, 15 hours before it", "23:00", f"{today} 08:00:00", f"{later} 08:00:30", 0),
    )
    for name, target, start, step, fired in cases:
        with open(stamp, "w", encoding="utf-8") as f:
            f.write(f"@{start}\n")
        before = len(s.power_off_calls())
        # The wall clock read from the file at each call, so that the test can
        # step it; the timers keep to real time.
        s.start_app(args=["--at", target], extra_env={
            "LD_PRELOAD": multiarch_path("faketime/libfaketime.so.1"),
            "FAKETIME_TIMESTAMP_FILE": stamp, "FAKETIME_NO_CACHE": "1",
            "FAKETIME_DONT_FAKE_MONOTONIC": "1", **preloading_faketime(s.env)})
        time.sleep(3)
        check(len(s.power_off_calls()) == before, f"{name}: fired before the clock moved")
        with open(stamp, "w", encoding="utf-8") as f:
            f.write(f"@{step}\n")
        if fired:
            check(wait_until(lambda: len(s.power_off_calls()) > before, 6),
                  f"{name}: no PowerOff after the clock stepped over")
        time.sleep(2 if fired else 5)
        calls = s.power_off_calls()[before:]
        check(len(calls) == fired, f"{name}: calls: {calls}")
        s.exit_with_alt_k()


def cli_bad(s):
    s.start_display()
    s.start_buses()
    for args, message in ((["--in", "25:00"], "Neplatný čas „25:00“ u volby --in"),
                          (["--at", "1:60"], "Neplatný čas „1:60“ u volby --at"),
                          (["--in", "0:00"], "Nastavte čas vypnutí!"),
                          (["--bogus"], "Neznámá volba „--bogus“")):
        code, output = s.run_again(*args)
        check(code == 2, f"{args}: exit code {code}")
        check(message in output, f"{args}: printed {output!r}")
    check(s.main_window() is None, "a refused command line showed a window")
    code, output = s.run_again("--help")
    check(code == 0 and "--at H:MM:SS" in output, f"--help: {code} {output!r}")
    check(s.main_window() is None, "--help showed a window")
    # Help or version that cannot be written is no success.
    for option in ("--help", "--version"):
        with open("/dev/full", "wb") as full:
            result = subprocess.run(["timeout", "30", s.binary, option], env=s.app_env(),
                                    stdin=subprocess.DEVNULL, stdout=full,
                                    stderr=subprocess.PIPE, timeout=35)
        said = result.stderr.decode(errors="replace")
        check(result.returncode == 1 and "nepodařilo vypsat" in said,
              f"{option} >/dev/full: {result.returncode} {said!r}")
    check(s.power_off_calls() == [], "unexpected PowerOff")


def second_start_restores(s):
    s.start_display()
    s.start_buses()
    s.start_tray()
    s.start_app(args=["--in", "1:00:00", "--hidden"], wait_for_window=False)
    main = wait_until(s.main_window, 20)
    check(main, "the main window was never made")
    check(wait_until(lambda: not s.mapped(main), 5), "--hidden did not hide the window")
    code, output = s.run_again()
    check(code == 0, f"the second start ended with {code}: {output}")
    check(wait_until(lambda: s.mapped(main), 5), "the second start did not bring the window back")
    check(len(s.main_windows()) == 1, "a second window appeared")
    # A line longer than the channel takes is refused as such, not "try again".
    code, output = s.run_again(*["--hidden"] * 500)
    check(code == 2 and "dlouhý" in output, f"a 5 KiB line: {code} {output!r}")
    check(s.mapped(main), "the refused line hid the window")
    check(s.power_off_calls() == [], "unexpected PowerOff")
    s.exit_with_alt_k()


def second_start_rearms(s):
    s.start_display()
    s.start_buses()
    first = time.monotonic()
    s.start_app(args=["--in", "0:00:14"])
    time.sleep(1)
    again = time.monotonic()
    code, output = s.run_again("--in", "0:00:05")
    check(code == 0, f"the second start ended with {code}: {output}")
    check(wait_until(lambda: s.power_off_calls(), 12), "no PowerOff after the new --in 0:00:05")
    fired_after = time.monotonic() - again
    check(4 <= fired_after <= 8, f"fired {fired_after:.1f} s after the second start")
    # Past the old schedule's time: still the one request.
    time.sleep(max(0.0, 17 - (time.monotonic() - first)))
    check(s.power_off_calls() == ["False"], f"calls: {s.power_off_calls()}")
    s.exit_with_alt_k()


def stale_endpoint(s):
    s.start_display()
    s.start_buses()
    s.start_app()
    # A crash: the program itself (not its `timeout`) killed, by the PID its window carries.
    os.kill(s.app_pid(), signal.SIGKILL)
    s.app.wait(timeout=10)
    check(os.path.exists(os.path.join(s.tmp, "zhasnik.instance")), "no endpoint was left over")
    s.start_app()
    check_one_program_takes_a_later_start(s, "after a crash")
    s.exit_with_alt_k()


def check_one_program_takes_a_later_start(s, context):
    code, output = s.run_again()
    check(code == 0, f"{context}: a later start ended with {code}: {output!r}")
    check(len(s.main_windows()) == 1, f"{context}: a second window")


def stalled_hand_over(s):
    """A later start the program cannot answer in time is told no, and the
    program, once it runs again, does not carry it out."""
    s.start_display()
    s.start_buses()
    s.start_app()
    pid = s.app_pid()
    os.kill(pid, signal.SIGSTOP)
    try:
        code, output = s.run_again("--in", "0:00:03")
    finally:
        os.kill(pid, signal.SIGCONT)
    check(code == 1 and "nepřevzal" in output, f"a stalled program: {code} {output!r}")
    time.sleep(6)
    check(s.power_off_calls() == [], "a command the sender was told no to was carried out")
    # Running again, it takes the next one.
    code, output = s.run_again("--in", "0:00:02")
    check(code == 0, f"the program did not take a later start: {code} {output!r}")
    check(wait_until(lambda: s.power_off_calls(), 8), "no PowerOff after the later --in 0:00:02")
    s.exit_with_alt_k()


def stalled_countdown(s):
    """A countdown is a duration: stopped for 6 s in the middle of a 0:00:12
    countdown, the program powers off 12 s after it was armed, not 18."""
    s.start_display()
    s.start_buses()
    s.start_app(args=["--in", "0:00:12"])
    shown = time.monotonic()  # armed just before the window showed
    pid = s.app_pid()
    time.sleep(3)
    os.kill(pid, signal.SIGSTOP)
    time.sleep(6)
    os.kill(pid, signal.SIGCONT)
    check(wait_until(lambda: s.power_off_calls(), 12), "no PowerOff after the stall")
    fired_after = time.monotonic() - shown
    check(fired_after < 15, f"fired {fired_after:.1f} s after the window showed, not 12")
    time.sleep(2)
    check(s.power_off_calls() == ["False"], f"calls: {s.power_off_calls()}")
    s.exit_with_alt_k()


def check_two_starts_make_one_program(s, context):
    """Two starts at the same moment: one becomes the program, the other hands
    over to it and ends with 0. The program is then ended."""
    pair = [s.start([s.binary], env=s.app_env()) for _ in range(2)]
    check(wait_until(lambda: any(p.poll() is not None for p in pair), 20),
          f"{context}: neither start handed over")
    ended = [p for p in pair if p.poll() is not None]
    check(len(ended) == 1 and ended[0].returncode == 0,
          f"{context}: exit codes {[p.poll() for p in pair]}")
    time.sleep(1)
    windows = s.main_windows()
    check(len(windows) == 1, f"{context}: {len(windows)} windows")
    survivor = next(p for p in pair if p.poll() is None)
    s.x("xdotool", "windowfocus", "--sync", str(windows[0]))
    s.keys("alt+k")
    check(survivor.wait(timeout=20) == 0, f"{context}: the program did not end")
    check(wait_until(lambda: not s.main_windows(), 5),
          f"{context}: a window stayed")


def simultaneous_starts(s):
    """Two starts at the same moment make one program: the other hands over."""
    s.start_display()
    s.start_buses()
    for round_ in range(3):
        check_two_starts_make_one_program(s, f"round {round_}")


def _plant_lock(path, kind):
    """Puts something the program cannot use as its lock where the lock goes,
    older than a lock being written."""
    if os.path.isdir(path) and not os.path.islink(path):
        os.rmdir(path)
    elif os.path.lexists(path):
        os.unlink(path)
    if kind == "a folder":
        os.mkdir(path)
    elif kind == "a dangling link":
        os.symlink(path + ".nowhere", path)
    else:
        with open(path, "w", encoding="utf-8") as f:
            f.write("" if kind == "empty" else "not a lock\n")
        if kind == "unreadable":
            os.chmod(path, 0)
        elif kind == "another user's":
            os.chown(path, 65534, 65534)
    old = time.time() - 60
    os.utime(path, (old, old), follow_symlinks=False)


def unusable_lock(s):
    """A lock the program cannot use costs no wait, and two starts at the same
    moment still make one program."""
    s.start_display()
    s.start_buses()
    lock = os.path.join(s.tmp, "zhasnik.instance.lock")
    for kind in ("empty", "garbage", "unreadable", "another user's", "a folder",
                 "a dangling link"):
        _plant_lock(lock, kind)
        started = time.monotonic()
        s.start_app()
        took = time.monotonic() - started
        check(took < 3.5, f"{kind}: the window came after {took:.1f} s")
        s.exit_with_alt_k()
        _plant_lock(lock, kind)
        check_two_starts_make_one_program(s, kind)


FILL_AND_RUN = r'mount -t tmpfs -o size=16k,mode=700 zhasnik-full "$0" && ' \
               r'(cat /dev/zero > "$0/fill") 2>/dev/null; exec "$@"'


def full_runtime_folder(s):
    """The runtime folder is full, so no lock can be written: a later start
    still finds the program and hands over, and nothing replaces its channel."""
    need_root("unshare", "nsenter", why="a private mount namespace")
    s.start_display()
    s.start_buses()
    runtime = os.path.join(s.tmp, "run")
    os.mkdir(runtime, 0o700)
    s.env["XDG_RUNTIME_DIR"] = runtime
    s.start_app(args=["--in", "0:00:30"],
                wrapper=["unshare", "-m", "--propagation", "private", "sh", "-c", FILL_AND_RUN,
                         runtime])
    # The later start in the program's own mount namespace, where the full
    # folder is.
    result = subprocess.run(["timeout", "30", "nsenter", "-t", str(s.app_pid()), "-m", "--",
                             s.binary, "--in", "0:00:04"], env=s.app_env(),
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=35)
    said = (result.stdout + result.stderr).decode(errors="replace")
    check(result.returncode == 0, f"the later start: {result.returncode} {said!r}")
    check(len(s.main_windows()) == 1, "a second window")
    check(wait_until(lambda: s.power_off_calls(), 10), "no PowerOff after the later --in 0:00:04")
    time.sleep(2)
    check(s.power_off_calls() == ["False"], f"calls: {s.power_off_calls()}")
    s.exit_with_alt_k()


def channel_file_deleted(s):
    """The channel's file deleted while the program runs is made again: a
    later start still finds the program."""
    s.start_display()
    s.start_buses()
    s.start_app()
    channel = os.path.join(s.tmp, "zhasnik.instance")
    check(wait_until(lambda: os.path.exists(channel), 5), "no channel")
    os.unlink(channel)
    check(wait_until(lambda: os.path.exists(channel), 8), "the channel was not made again")
    check_one_program_takes_a_later_start(s, "after the channel's file was deleted")
    s.exit_with_alt_k()


SLOW_SENDER = r"""
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.settimeout(10)
s.connect(sys.argv[1])
time.sleep(3)
s.sendall(b'["--in","0:00:02"]\n')
print("answer", s.recv(16), flush=True)
time.sleep(3)
s.sendall(b"go\n")
print("sent go", flush=True)
"""


def hand_over_limits(s):
    """A later start says "taken" only when its "go" reached the program: a
    listener that answers "ok" and reads no more gets a "not taken". A sender
    slow at each step, within each step's limit, is served."""
    s.start_display()
    s.start_buses()
    channel = os.path.join(s.tmp, "zhasnik.instance")
    fake = s.start([sys.executable, "-c", STAND_IN_LISTENER, channel, "half"])
    check(wait_until(lambda: b"listening" in open(fake.log.name, "rb").read(), 10),
          "no stand-in listener")
    code, output = s.run_again("--in", "0:00:02")
    check(code == 1 and "nepřevzal" in output, f"an 'ok' with no 'go' read: {code} {output!r}")
    check(s.main_window() is None, "a window appeared")
    s.stop(fake)
    os.unlink(channel)
    s.start_app()
    # 3 s to the message and 3 s from the "ok" to the "go": 6 s in all.
    sender = subprocess.run(["timeout", "20", sys.executable, "-c", SLOW_SENDER, channel],
                            env=s.env, capture_output=True, timeout=25)
    said = sender.stdout.decode(errors="replace") + sender.stderr.decode(errors="replace")
    check("answer b'ok\\n'" in said and "sent go" in said, f"the slow sender: {said!r}")
    check(wait_until(lambda: s.power_off_calls(), 8), "the slow sender's command was not applied")
    s.exit_with_alt_k()


def descriptor_flood(s):
    """Hundreds of connections held open by the same user do not close the
    channel: later starts still find the one program."""
    s.start_display()
    s.start_buses()
    limit = 256
    s.start_app(wrapper=["prlimit", f"--nofile={limit}:{limit}", "--"])
    import socket
    channel = os.path.join(s.tmp, "zhasnik.instance")
    check(wait_until(lambda: os.path.exists(channel), 5), "no channel")
    held = []
    try:
        # More than the program's descriptors, paced by its accepting.
        deadline = time.monotonic() + 40
        while len(held) < limit + 64 and time.monotonic() < deadline:
            c = socket.socket(socket.AF_UNIX)
            c.settimeout(1)
            try:
                c.connect(channel)
                held.append(c)
            except OSError:
                c.close()
                if not os.path.exists(channel):
                    break
                time.sleep(0.05)
        time.sleep(1)
        check(os.path.exists(channel), "the flood closed the channel")
        time.sleep(6)  # every connection it served has timed out by now
    finally:
        for c in held:
            c.close()
    check_one_program_takes_a_later_start(s, "after the flood")
    s.exit_with_alt_k()


def slow_logind(s):
    """While logind takes its time to answer, the program goes on: a later
    start is answered at once."""
    s.start_display()
    s.start_buses(logind_delay_s=8)
    s.start_app(args=["--in", "0:00:02"])
    time.sleep(4)  # the request went out about 2 s ago and is not answered yet
    asked = time.monotonic()
    code, output = s.run_again()
    took = time.monotonic() - asked
    check(code == 0, f"a later start while logind answers slowly: {code} {output!r}")
    check(took < 4, f"the later start took {took:.1f} s")
    check(wait_until(lambda: s.power_off_calls(), 10), "no PowerOff logged")
    check(s.power_off_calls() == ["False"], f"calls: {s.power_off_calls()}")
    s.exit_with_alt_k()


def hung_system_bus(s):
    """The system bus stopped (its daemon hung) when the power-off falls due:
    the window and the channel go on, and once the bus answers again the
    request goes through."""
    s.start_display()
    s.start_buses()
    s.start_app()
    bus = s.helper_pid(s.buses["system"])
    os.kill(bus, signal.SIGSTOP)
    try:
        code, output = s.run_again("--in", "0:00:02")
        check(code == 0, f"the later start: {code} {output!r}")
        time.sleep(3)  # due, and connecting to the stopped bus
        asked = time.monotonic()
        code, output = s.run_again()
        took = time.monotonic() - asked
        check(code == 0 and took < 3, f"a later start while the bus hangs: {code} in {took:.1f} s")
    finally:
        os.kill(bus, signal.SIGCONT)
    check(wait_until(lambda: s.power_off_calls(), 10), "no PowerOff once the bus answered again")
    check(s.power_off_calls() == ["False"], f"calls: {s.power_off_calls()}")
    s.exit_with_alt_k()


def request_after_a_slow_refusal(s):
    """A countdown that falls due while an earlier power-off request still
    awaits logind's answer is asked for once that one is refused."""
    s.start_display()
    s.start_buses(logind_error=REFUSED, logind_delay_s=6)
    s.start_app(args=["--in", "0:00:02"])
    check(wait_until(lambda: s.power_off_calls(), 8), "no first PowerOff")
    code, output = s.run_again("--in", "0:00:02")
    check(code == 0, f"the later start ended with {code}: {output!r}")
    # Due about 2 s later, while the first is unanswered; asked once the first
    # is refused, about 6 s after it went out.
    check(wait_until(lambda: len(s.power_off_calls()) >= 2, 15),
          f"the countdown that fell due meanwhile was never asked for: {s.power_off_calls()}")
    check(s.power_off_calls() == ["False", "False"], f"calls: {s.power_off_calls()}")


OTHER_USER_CLIENT = r"""
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(5)
try:
    s.connect(sys.argv[1])
    s.sendall(b'["--in","0:00:02"]\n')
    answer = s.recv(16)
except OSError as error:
    print("refused:", error)
    sys.exit(0)
print("answer:", answer)
"""


def other_user(s):
    need_root("runuser", why="connecting as another user")
    s.start_display()
    s.start_buses()
    s.start_app()
    channel = os.path.join(s.tmp, "zhasnik.instance")
    check(wait_until(lambda: os.path.exists(channel), 5), "no channel in the runtime folder")
    check(os.stat(channel).st_mode & 0o077 == 0, "the channel is open to others")
    # Open the way on purpose, so that the program's own peer check is what refuses.
    os.chmod(s.tmp, 0o711)
    os.chmod(channel, 0o777)
    result = subprocess.run(["timeout", "20", "runuser", "-u", "nobody", "--", sys.executable,
                             "-c", OTHER_USER_CLIENT, channel], capture_output=True, timeout=25)
    output = (result.stdout + result.stderr).decode(errors="replace")
    check("answer: b''" in output or "refused" in output, f"another user got: {output!r}")
    time.sleep(4)
    check(s.power_off_calls() == [], "another user's message armed the program")
    os.chmod(s.tmp, 0o700)
    s.exit_with_alt_k()


# A stand-in listener on the channel's name: it answers every message "ok".
# As a squatter (another user's, who took the name first) it lets anybody
# connect and reports what it received; as a half listener it reads nothing
# after its "ok", so that the sender's "go" cannot arrive.
STAND_IN_LISTENER = r"""
import os, socket, sys
path, kind = sys.argv[1], sys.argv[2]
s = socket.socket(socket.AF_UNIX)
s.bind(path)
if kind == "squatter":
    os.chmod(path, 0o777)
s.listen(4)
print("listening", flush=True)
while True:
    c, _ = s.accept()
    c.settimeout(3)
    try:
        data = c.recv(4096)
    except OSError:
        data = b""
    if kind == "squatter":
        print("received", data, flush=True)
    elif data:
        c.shutdown(socket.SHUT_RD)
    if data or kind == "squatter":
        c.sendall(b"ok\n")
    c.close()
"""


def squatted_channel(s):
    need_root("runuser", why="a squatting user")
    s.start_display()
    s.start_buses()
    # No runtime folder: the channel falls back to a name in the shared
    # temporary folder, where another user got there first.
    shared = os.path.join(s.tmp, "shared-tmp")
    os.mkdir(shared)
    os.chmod(s.tmp, 0o711)
    os.chmod(shared, 0o1777)
    del s.env["XDG_RUNTIME_DIR"]
    s.env["TMPDIR"] = shared
    log = s.start(["runuser", "-u", "nobody", "--", sys.executable, "-c", STAND_IN_LISTENER,
                   os.path.join(shared, f"zhasnik-instance-{os.geteuid()}"), "squatter"]).log
    check(wait_until(lambda: b"listening" in open(log.name, "rb").read(), 10), "no squatter")
    s.start_app(args=["--in", "0:00:03"])
    check(wait_until(lambda: s.power_off_calls(), 12), "the program did not run on its own")
    received = open(log.name, "rb").read()
    check(b"--in" not in received, f"the program handed its arguments to another user: {received}")
    os.chmod(s.tmp, 0o700)
    s.exit_with_alt_k()


def channel_never_opened(s):
    """A channel that cannot be opened at start-up is said once and not tried
    again (it never closed: it never opened); the timer works all the same."""
    s.start_display()
    s.start_buses()
    # No runtime folder, and a "temporary folder" that is a file: nothing can
    # be made under it, not even by root.
    del s.env["XDG_RUNTIME_DIR"]
    s.env["TMPDIR"] = os.path.join(s.tmp, "not-a-folder")
    open(s.env["TMPDIR"], "w").close()
    started = time.monotonic()
    s.start_app(args=["--in", "0:00:03"])
    check(wait_until(lambda: s.power_off_calls(), 12), "the program without a channel did not run")
    time.sleep(max(0.0, 12 - (time.monotonic() - started)))  # two of the watch's rounds
    said = s.app_output()
    check(said.count("místní kanál") == 1 and "se zavřel" not in said,
          f"the channel that never opened: {said!r}")
    s.exit_with_alt_k()


def later_start_tray(s):
    """A later start that arms, or hides, leaves the icon in the state the
    tray table has for the window's state, read off the StatusNotifierItem."""
    s.start_display()
    s.start_buses()
    s.start_sni_watcher()
    s.start_app(args=["--hidden"], wait_for_window=False)
    main = wait_until(s.main_window, 20)
    check(main, "the main window was never made")
    item = s.sni_item()
    check(wait_until(lambda: not s.mapped(main), 5), "--hidden did not hide the window")
    armed, idle = "Zhasník je spuštěn", "Zhasník není aktivní"
    steps = (
        ("hidden idle, then --in", ("--in", "0:01:00"), armed, True),
        ("hidden armed, then --in again", ("--in", "0:02:00"), armed, True),
        ("hidden armed, then --hidden", ("--hidden",), armed, True),
    )
    for name, args, hint, cycling in steps:
        code, output = s.run_again(*args)
        check(code == 0, f"{name}: the later start ended with {code}: {output}")
        wrong = s.sni_state(item, hint, cycling)
        check(wrong is None, f"{name}: the icon shows {wrong}")
        check(not s.mapped(main), f"{name}: the window came back")
    # A click on the icon: shown, still, idle; the schedule goes on.
    item.Activate(0, 0, dbus_interface="org.kde.StatusNotifierItem")
    check(wait_until(lambda: s.mapped(main), 5), "a click did not bring the window back")
    wrong = s.sni_state(item, idle, False)
    check(wrong is None, f"after the click the icon shows {wrong}")
    # Paused, hidden, then a later --in arms afresh.
    s.focus(main)
    s.keys("alt+p", "alt+m")
    check(wait_until(lambda: not s.mapped(main), 5), "Minimalizovat did not hide the window")
    wrong = s.sni_state(item, idle, False)
    check(wrong is None, f"hidden while paused, the icon shows {wrong}")
    code, output = s.run_again("--in", "0:01:00")
    check(code == 0, f"the later start ended with {code}: {output}")
    wrong = s.sni_state(item, armed, True)
    check(wrong is None, f"hidden paused, then --in: the icon shows {wrong}")
    # Shown, then --in --hidden.
    item.Activate(0, 0, dbus_interface="org.kde.StatusNotifierItem")
    check(wait_until(lambda: s.mapped(main), 5), "a click did not bring the window back")
    code, output = s.run_again("--in", "0:01:00", "--hidden")
    check(code == 0, f"the later start ended with {code}: {output}")
    check(wait_until(lambda: not s.mapped(main), 5), "--in --hidden did not hide the window")
    wrong = s.sni_state(item, armed, True)
    check(wrong is None, f"shown, then --in --hidden: the icon shows {wrong}")
    check(s.power_off_calls() == [], "unexpected PowerOff")
    item.Activate(0, 0, dbus_interface="org.kde.StatusNotifierItem")
    check(wait_until(lambda: s.mapped(main), 5), "a click did not bring the window back")
    s.exit_with_alt_k()


WARNING = "Počítač se za minutu vypne."


def hung_tray_host(s):
    """A tray host that does not answer (stopped) never stops the window:
    Minimalizovat and the warning go on, later starts are answered, and the
    window stays within reach (on the taskbar, as without a tray)."""
    s.start_display()
    s.start_buses()
    s.start_sni_watcher()
    s.start_app(args=["--in", "0:01:03"])  # the warning 3 s after arming
    main = s.main_window()
    s.sni_item()
    watcher = s.helper_pid(s.watcher)
    os.kill(watcher, signal.SIGSTOP)
    try:
        s.keys("alt+m")
        time.sleep(0.5)
        state = s.x("xprop", "-id", str(main), "WM_STATE")
        check(s.mapped(main) or "Iconic" in state, f"the window went out of reach: {state!r}")
        for moment in ("after Minimalizovat", "after the warning's moment"):
            asked = time.monotonic()
            code, output = s.run_again()
            took = time.monotonic() - asked
            check(code == 0 and took < 3, f"a later start {moment}: {code} in {took:.1f} s "
                                          f"{output!r}")
            time.sleep(3)
    finally:
        os.kill(watcher, signal.SIGCONT)
    check(s.power_off_calls() == [], "unexpected PowerOff")
    s.exit_with_alt_k()


def warning_notice(s):
    """One desktop notification a minute before the power-off, once, headed by
    the program's desktop entry; none when armed with less, none with
    --no-warning. A click on it (its default action) brings the hidden window
    back; another notice's click does not."""
    s.start_display()
    s.start_buses()
    s.start_sni_watcher()
    s.start_notification_service()
    for args, expected in ((["--in", "0:01:05", "--hidden"], 1), (["--in", "0:00:30"], 0),
                           (["--in", "0:01:05", "--no-warning"], 0)):
        before = len(s.notifications())
        registered = len(s.sni_registrations())
        started = time.monotonic()
        s.start_app(args=args, wait_for_window=False)
        main = wait_until(s.main_window, 20)
        check(main, f"{args}: no main window")
        s.sni_item(after=registered)  # its icon is up before anything is counted
        if expected:
            check(wait_until(lambda: len(s.notifications()) > before, 12),
                  f"{args}: no notification")
            after = time.monotonic() - started
            check(3.5 <= after <= 10, f"{args}: the notification came {after:.1f} s after start")
            time.sleep(3)
        else:
            time.sleep(9)  # past the moment a 0:01:05 countdown warns
        notes = s.notifications()[before:]
        check(len(notes) == expected, f"{args}: {len(notes)} notifications: {notes}")
        if expected:
            check(WARNING in notes[0] and "Zhasník systému" in notes[0], notes[0])
            check('"default"' in notes[0] and "desktop-entry" in notes[0], notes[0])
            # A service that lists no actions gets no buttons.
            check('"postpone"' not in notes[0], notes[0])
            check(not s.mapped(main), "the window was not hidden")
            # The mock numbers its notices from 1: ours is the first.
            for notice, brings_back in ((2, False), (1, True)):
                s.notification_clicked(notice)
                shown = wait_until(lambda: s.mapped(main), 3)
                check(bool(shown) == brings_back,
                      f"a click on notice {notice}: the window {'is' if shown else 'is not'} back")
        check(s.power_off_calls() == [], f"{args}: unexpected PowerOff")
        s.exit_with_alt_k()


def warning_actions(s):
    """Where the notification service shows buttons, the warning offers
    "Odložit o 10 minut" and "Zrušit vypnutí": postponing lets the moment pass
    with the schedule still armed, cancelling disarms it as Reset does."""
    s.start_display()
    s.start_buses()
    s.start_sni_watcher()
    s.start_notification_service(capabilities=["body", "actions"])
    registered = len(s.sni_registrations())
    s.start_app(args=["--in", "0:01:04", "--hidden"], wait_for_window=False)
    item = s.sni_item(after=registered)
    check(wait_until(lambda: s.notifications(), 12), "no notification")
    note = s.notifications()[0]
    for text in ('"postpone"', "Odložit o 10 minut", '"cancel"', "Zrušit vypnutí"):
        check(text in note, f"{text} is not offered: {note}")
    s.notification_clicked(1, "postpone")
    time.sleep(5)  # past the moment the countdown would have run out
    check(s.power_off_calls() == [], "the postponed power-off came at the old moment")
    wrong = s.sni_state(item, "Zhasník je spuštěn", True)
    check(wrong is None, f"postponed, the icon shows {wrong}")
    code, output = s.run_again("--in", "0:01:03")
    check(code == 0, f"the later start ended with {code}: {output}")
    check(wait_until(lambda: len(s.notifications()) == 2, 12), "no second notification")
    s.notification_clicked(2, "cancel")
    wrong = s.sni_state(item, "Zhasník není aktivní", False)
    check(wrong is None, f"cancelled, the icon shows {wrong}")
    time.sleep(5)
    check(s.power_off_calls() == [], "the cancelled power-off came")
    item.Activate(0, 0, dbus_interface="org.kde.StatusNotifierItem")
    check(wait_until(lambda: s.mapped(s.main_window()), 5), "a click did not bring the window back")
    s.exit_with_alt_k()


def power_off_check(s):
    """A power-off that logind would refuse is told as it is armed: a message
    box, and the reason in the icon's hint while armed; where it would go
    through, neither."""
    s.start_display()
    s.start_buses()
    s.start_sni_watcher()
    s.logind_would("challenge", [("shutdown", "Záloha", "kopíruje disk", "block")])
    registered = len(s.sni_registrations())
    s.start_app(args=["--in", "1:00:00", "--hidden"], wait_for_window=False)
    item = s.sni_item(after=registered)
    box = wait_until(s.message_box, 10)
    check(box, "no message that the power-off would be refused")
    reason = "Počítač se v nastavený čas sám nevypne: vypnutí nyní blokuje Záloha (kopíruje disk)."
    wrong = s.sni_state(item, "Zhasník je spuštěn\n" + reason, True)
    check(wrong is None, f"armed, the icon shows {wrong}")
    s.focus(box)
    s.keys("Return")
    check(wait_until(lambda: s.message_box() is None, 5), "the message did not close")
    # Fine now: armed anew, no box, and the hint is the plain one.
    s.logind_would("yes")
    code, output = s.run_again("--in", "1:00:00")
    check(code == 0, f"the later start ended with {code}: {output}")
    wrong = s.sni_state(item, "Zhasník je spuštěn", True)
    check(wrong is None, f"armed where it would go through, the icon shows {wrong}")
    time.sleep(2)
    check(s.message_box() is None, "a message where the power-off would go through")
    check(s.power_off_calls() == [], "unexpected PowerOff")
    item.Activate(0, 0, dbus_interface="org.kde.StatusNotifierItem")
    check(wait_until(lambda: s.mapped(s.main_window()), 5), "a click did not bring the window back")
    s.exit_with_alt_k()


def warning_without_tray(s):
    """No tray, but a notification service (plain GNOME): the warning goes to
    the service, not only to the taskbar."""
    s.start_display()
    s.start_buses()
    s.start_notification_service()
    started = time.monotonic()
    s.start_app(args=["--in", "0:01:03"])
    check(wait_until(lambda: s.notifications(), 12), "no notification without a tray")
    after = time.monotonic() - started
    check(after <= 9, f"the notification came {after:.1f} s after start")
    check(WARNING in s.notifications()[0], s.notifications()[0])
    s.exit_with_alt_k()


def screen_reader(s):
    """What a screen reader reads over AT-SPI: the application by its title,
    every focusable control of the window and the About box by a name, and
    the picker as "Čas vypnutí" with its time."""
    import json
    s.start_display()
    s.start_buses()
    s.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
    check(wait_until(lambda: s._session_bus().name_has_owner("org.a11y.Bus"), 10),
          "the accessibility bus did not come up")
    s.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    s.start_app(args=["--in", "1:30:00"])
    s.keys("alt+p")  # paused: the picker is shown again, holding what is left

    def probe():
        result = subprocess.run(
            ["timeout", "30", sys.executable,
             os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_probe.py")],
            env=s.env, capture_output=True, timeout=40)
        check(result.returncode == 0, "the probe failed: " + result.stderr.decode()[-2000:])
        return json.loads(result.stdout)

    def tree_with_picker():
        tree = probe()
        return tree if tree["picker"] else None

    tree = wait_until(tree_with_picker, 10)
    check(tree, "no spin button in the tree")
    check("Zhasník systému" in tree["apps"], f"the application is announced as {tree['apps']}")
    check(tree["unnamed"] == [], f"focusable controls without a name: {tree['unnamed']}")
    check(tree["picker"]["name"] == "Čas vypnutí", f"the picker: {tree['picker']}")
    check(re.fullmatch(r"1:(29|30):\d\d", tree["picker"]["text"] or ""),
          f"the picker: {tree['picker']}")
    s.keys("alt+o")  # paused, Alt+O is "Pokračovat"; once more, the About box
    time.sleep(0.3)
    s.keys("alt+o")
    check(wait_until(lambda: [w for w in s.window_ids("--name", "^O aplikaci$") if s.mapped(w)],
                     5), "no About box")
    time.sleep(0.5)
    tree = probe()
    check(tree["unnamed"] == [], f"with the About box, unnamed: {tree['unnamed']}")
    s.keys("Return")
    time.sleep(0.5)
    s.exit_with_alt_k()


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
XFCONFD = multiarch_path("xfce4/xfconf/xfconfd")


def xfce_panel(s):
    """A real desktop panel: xfce4-panel with its notification area (an
    XEmbed tray and a StatusNotifierItem host in one). The icon appears in it,
    its hints follow the state, and a click on it brings the window back."""
    s.start_display()
    s.start_buses()
    s.start_xfce_panel()
    s.start_app(args=["--in", "1:00:00"])
    main = s.main_window()

    registered = wait_until(s.tray_items, 10)
    check(registered, "the icon did not reach the panel")
    service, _, path = registered[0].partition("/")
    item = s._session_bus().get_object(service, "/" + (path or "StatusNotifierItem"))
    s.screenshot("xfce-panel")
    s.keys("alt+m")
    check(wait_until(lambda: not s.mapped(main), 5), "the window did not hide")
    wrong = s.sni_state(item, "Zhasník je spuštěn", True)
    check(wrong is None, f"hidden and armed, the icon shows {wrong}")
    # The notification area is the plugin's window at the panel's left end.
    plugin = [int(line.split()[0], 16) for line in s.x("xwininfo", "-root", "-tree").splitlines()
              if '("wrapper-2.0" "Wrapper-2.0")' in line and "+0+0" in line]
    check(plugin, "no notification-area plug-in window in the panel")
    s.click(plugin[0])
    check(wait_until(lambda: s.mapped(main), 5), "a click on the panel's icon did not restore")
    wrong = s.sni_state(item, "Zhasník není aktivní", False)
    check(wrong is None, f"after the click the icon shows {wrong}")
    check(s.power_off_calls() == [], "unexpected PowerOff")
    s.exit_with_alt_k()


# A round fails about one time in five on a build that minimises before it
# hides; twenty rounds miss that about once in a hundred runs.
TRAY_ROUNDS = 20


def wm_tray_click(s):
    """Under a window manager, one click on the icon always brings the window back."""
    s.start_display()
    s.start_buses()
    s.start_window_manager()
    s.start_tray()
    s.start_app(args=["--in", "1:00:00"])
    main = s.main_window()
    icon = wait_until(s.docked_icon, 10)
    check(icon, "the icon is not docked in the tray host")
    for round_ in range(TRAY_ROUNDS):
        s.focus(main)
        s.keys("alt+m")
        check(wait_until(lambda: not s.mapped(main), 5), f"round {round_}: the window did not hide")
        time.sleep(0.3)
        s.click(icon)
        if not wait_until(lambda: s.mapped(main), 3):
            state = s.x("xprop", "-id", str(main), "WM_STATE", "_NET_WM_STATE")
            raise Failure(f"round {round_}: one click left the window hidden: {state}")
        time.sleep(0.2)
    check(s.power_off_calls() == [], "unexpected PowerOff")
    s.exit_with_alt_k()


def wm_about_focus(s):
    """The About box opened from the keyboard menu hands the focus back to the
    control that had it: Space then presses Minimalizovat."""
    s.start_display()
    s.start_buses()
    s.start_window_manager()
    s.start_tray()
    s.start_app()
    main = s.main_window()
    check(wait_until(s.docked_icon, 10), "the icon is not docked in the tray host")
    s.keys("Tab", "Tab")  # Konec programu, the picker, Minimalizovat
    s.keys("alt")
    time.sleep(0.3)
    s.keys("Right", "Return")
    about = wait_until(lambda: [w for w in s.window_ids("--name", "^O aplikaci$")
                                if s.mapped(w)], 5)
    check(about, "the keyboard menu did not open the About box")
    s.focus(about[0])
    s.keys("Return")
    check(wait_until(lambda: not s.mapped(about[0]), 5), "Enter did not close the About box")
    time.sleep(0.3)
    s.keys("space")
    check(wait_until(lambda: not s.mapped(main), 5),
          "after the About box the focus was not back on Minimalizovat")
    s.click(s.docked_icon())
    check(wait_until(lambda: s.mapped(main), 5), "a click did not bring the window back")
    s.exit_with_alt_k()


MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 0x8, 0x10, 0x20


def motif_functions(s, window):
    """The functions the window's Motif hints allow, or None without that flag."""
    line = s.x("xprop", "-id", str(window), "_MOTIF_WM_HINTS")
    values = [int(v, 16) for v in line.partition("=")[2].replace(",", " ").split()]
    check(len(values) == 5, f"no Motif hints: {line!r}")
    return values[1] if values[0] & 1 else None


def wm_buttons(s):
    """The design's caption-bar buttons under a window manager: the hints say
    which, and what openbox offers beyond them is undone."""
    s.start_display()
    s.start_buses(logind_error=REFUSED)
    s.start_window_manager()
    s.start_app()
    main = s.main_window()
    functions = motif_functions(s, main)
    check(functions is not None and functions & MWM_FUNC_MINIMIZE
          and not functions & MWM_FUNC_MAXIMIZE, f"main window functions {functions}")
    size = s.info(main)["Width"], s.info(main)["Height"]
    s.x("wmctrl", "-i", "-r", str(main), "-b", "add,maximized_vert,maximized_horz")
    time.sleep(1)
    check("MAXIMIZED" not in s.x("xprop", "-id", str(main), "_NET_WM_STATE"),
          "the main window stayed maximised")
    check((s.info(main)["Width"], s.info(main)["Height"]) == size,
          f"maximised to {s.info(main)['Width']}x{s.info(main)['Height']}")
    # The About box: no minimise, maximise or close; minimised all the same,
    # it comes back, and with it the main window.
    s.focus(main)
    s.keys("alt+o")
    about = wait_until(lambda: s.window_ids("--name", "^O aplikaci$"), 5)
    check(about, "no About box")
    about = about[0]
    check(wait_until(lambda: s.mapped(about), 5), "the About box did not show")
    functions = motif_functions(s, about)
    check(functions is not None and not functions & (MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE
                                                     | MWM_FUNC_CLOSE),
          f"About box functions {functions}")
    s.x("xdotool", "windowminimize", str(about))
    time.sleep(1)
    check(wait_until(lambda: s.mapped(about) and s.mapped(main), 5),
          "a minimised About box took the windows away")
    s.screenshot("wm-about")
    s.focus(about)
    s.keys("Return")
    check(wait_until(lambda: not s.mapped(about), 5), "OK did not close the About box")
    # The simple message box comes back from a minimise too.
    code, output = s.run_again("--in", "0:00:02")
    check(code == 0, f"the later start ended with {code}: {output}")
    box = wait_until(s.message_box, 10)
    check(box, "no failure message")
    s.screenshot("wm-message")
    s.x("xdotool", "windowminimize", str(box))
    time.sleep(1)
    check(wait_until(lambda: s.mapped(box), 5), "a minimised message box stayed away")
    s.focus(box)
    s.keys("Return")
    check(wait_until(lambda: s.message_box() is None, 5), "the message did not close")
    s.exit_with_alt_k()


SCENARIOS = {f.__name__: f for f in (countdown, minimise_to_tray, minimise_without_tray,
                                     tray_restart, logind_error, clock_time, cli_in, cli_at,
                                     cli_bad, second_start_restores, second_start_rearms,
                                     stale_endpoint, other_user, squatted_channel,
                                     channel_never_opened,
                                     later_start_tray, hung_tray_host, wm_tray_click, wm_buttons, warning_notice,
                                     warning_without_tray, warning_actions, power_off_check,
                                     screen_reader, xfce_panel,
                                     wm_about_focus, stalled_hand_over, stalled_countdown,
                                     simultaneous_starts, unusable_lock, full_runtime_folder,
                                     channel_file_deleted, hand_over_limits,
                                     descriptor_flood, slow_logind, hung_system_bus,
                                     request_after_a_slow_refusal,
                                     logind_error_cli,
                                     no_display, display_lost, zone_change, clock_stepped_over)}


SKIPPED = 77  # ctest's SKIP_RETURN_CODE for these tests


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


# Run in a Wayland session of their own, as the unprivileged `nobody`.
WAYLAND_SCENARIOS = {f.__name__: f for f in (wayland_session, wayland_no_tray)}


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
        if os.geteuid() != 0 or not shutil.which("sway") or not shutil.which("setpriv"):
            print(f"skipped {args.scenario}: it needs root (to run the session as nobody), sway "
                  "and setpriv")
            return SKIPPED
        return run_scenario(WaylandSession(os.path.abspath(args.binary)), args.scenario,
                            WAYLAND_SCENARIOS[args.scenario])
    return run_scenario(Session(os.path.abspath(args.binary)), args.scenario,
                        SCENARIOS[args.scenario])


if __name__ == "__main__":
    sys.exit(main())
