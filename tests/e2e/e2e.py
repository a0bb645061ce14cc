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
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HELPER_LIMIT_S = 150  # no helper outlives this, even if the script is killed hard
TITLE = "Časované vypnutí systému"
PR_SET_PDEATHSIG = 1


def _die_with_parent():
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Failure(Exception):
    pass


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
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                self.env[key] = os.environ[key]
        self.app = None
        self.trayer = None
        self.logind_log = os.path.join(self.tmp, "logind.log")

    # -- processes -------------------------------------------------------
    def start(self, args, env=None, stdout=subprocess.DEVNULL, pass_fds=()):
        proc = subprocess.Popen(
            ["timeout", str(HELPER_LIMIT_S)] + args,
            env=env or self.env,
            stdout=stdout,
            stderr=subprocess.PIPE if stdout is subprocess.DEVNULL else subprocess.STDOUT,
            stdin=subprocess.DEVNULL,
            pass_fds=pass_fds,
            preexec_fn=_die_with_parent,
        )
        self.procs.append(proc)
        return proc

    @staticmethod
    def stop(proc):
        if proc.poll() is None:
            proc.terminate()  # by PID; `timeout` hands the signal to its child
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(timeout=5)

    def close(self):
        for proc in reversed(self.procs):
            self.stop(proc)
        shutil.rmtree(self.tmp, ignore_errors=True)

    # -- services --------------------------------------------------------
    def start_display(self):
        read_end, write_end = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                    "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,))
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
        proc = self.start(["dbus-daemon", "--config-file=" + config, "--nofork",
                           "--print-address"], stdout=subprocess.PIPE)
        address = proc.stdout.readline().decode().strip()
        check(address.startswith("unix:path=" + socket), "bus did not start: " + address)
        return address

    def start_buses(self, logind_error=None):
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._bus("session", "session_bus")
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self._bus("system", "system_bus")
        self.start(["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind",
                    "-l", self.logind_log])
        check(wait_until(lambda: self._logind_up(), 20), "fake logind did not come up")
        if logind_error:
            self._mock_call(
                "AddMethod", "org.freedesktop.login1.Manager", "PowerOff", "b", "",
                f"raise dbus.exceptions.DBusException('{logind_error[1]}', "
                f"name='{logind_error[0]}')")

    def _system_bus(self):
        import dbus  # Debian's python3-dbus, a dependency of python3-dbusmock
        address = self.env["DBUS_SYSTEM_BUS_ADDRESS"]
        check(address.startswith("unix:path=" + self.tmp + "/"), "not our own system bus")
        return dbus.bus.BusConnection(address)

    def _logind_up(self):
        try:
            return self._system_bus().name_has_owner("org.freedesktop.login1")
        except Exception:  # noqa: BLE001 - the bus may not answer yet
            return False

    def _mock_call(self, method, *args):
        bus = self._system_bus()
        mock = bus.get_object("org.freedesktop.login1", "/org/freedesktop/login1")
        getattr(mock, method)(*args, dbus_interface="org.freedesktop.DBus.Mock")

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

    def stop_tray(self):
        self.stop(self.trayer)
        self.procs.remove(self.trayer)
        self.trayer = None

    def app_env(self):
        # Never the machine's logind: the program only ever sees our buses.
        check(self.env.get("DBUS_SYSTEM_BUS_ADDRESS", "").startswith(
            "unix:path=" + self.tmp + "/"), "refusing to start without a private system bus")
        return dict(self.env, QT_QPA_PLATFORM="xcb")

    def start_app(self, faketime=None, speed=None, args=(), wait_for_window=True):
        env = self.app_env()
        args = [self.binary] + list(args)
        if faketime:
            if speed is None:
                # A moved wall clock only; the timers keep to real time.
                env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1"
            # libfaketime is preloaded before a sanitized build's runtime.
            env["ASAN_OPTIONS"] = ":".join(
                filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
            args = ["faketime", "-f", faketime] + args
        self.app_log = open(os.path.join(self.tmp, "app.log"), "w+b")
        self.app = self.start(args, env=env, stdout=self.app_log)
        if wait_for_window:
            check(wait_until(lambda: self.main_window(), 20), "the main window did not appear")
            self.focus(self.main_window())

    def run_again(self, *args, timeout=30):
        """A later start of the program, run to its end: (exit code, output)."""
        result = subprocess.run(["timeout", str(timeout), self.binary] + list(args),
                                env=self.app_env(), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=timeout + 5)
        return result.returncode, (result.stdout + result.stderr).decode(errors="replace")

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

    def main_window(self):
        ids = self.window_ids("--name", "^" + TITLE + "$")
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
    still = {s.snapshot(icon) for _ in range(5) if time.sleep(0.06) is None}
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


def logind_error(s):
    s.start_display()
    s.start_buses(logind_error=("org.freedesktop.DBus.Error.AccessDenied", "Permission denied"))
    s.start_app()
    arm_countdown(s, "0", "0", "2")
    box = wait_until(s.message_box, 10)
    check(box, "no failure message")
    s.screenshot("failure-message")
    check(s.power_off_calls() == ["False"], f"calls: {s.power_off_calls()}")
    s.focus(box)
    s.keys("Return")
    check(wait_until(lambda: s.message_box() is None, 5), "the message did not close")
    time.sleep(0.5)
    check(s.app.poll() is None, "the program ended after a failed power-off")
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
    check(len(s.window_ids("--name", "^" + TITLE + "$")) == 1, "a second window appeared")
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
    pid = s.x("xdotool", "getwindowpid", str(s.main_window())).strip()
    check(pid.isdigit(), "the window carries no PID")
    os.kill(int(pid), signal.SIGKILL)
    s.app.wait(timeout=10)
    check(os.path.exists(os.path.join(s.tmp, "zhasnik.instance")), "no endpoint was left over")
    s.start_app()
    code, output = s.run_again()
    check(code == 0, f"a later start did not reach the new program: {code} {output}")
    check(len(s.window_ids("--name", "^" + TITLE + "$")) == 1, "a second window appeared")
    s.exit_with_alt_k()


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
    if os.geteuid() != 0 or not shutil.which("runuser"):
        print("skipped: connecting as another user needs root and runuser here")
        return
    s.start_display()
    s.start_buses()
    s.start_app()
    channel = os.path.join(s.tmp, "zhasnik.instance")
    check(wait_until(lambda: os.path.exists(channel), 5), "no channel in the runtime folder")
    check(os.stat(channel).st_mode & 0o077 == 0, "the channel is open to others")
    # Open the way on purpose, so that the program's own peer check is what refuses.
    os.chmod(s.tmp, 0o711)
    os.chmod(channel, 0o777)
    result = subprocess.run(["timeout", "20", "runuser", "-u", "nobody", "--", "/usr/bin/python3",
                             "-c", OTHER_USER_CLIENT, channel], capture_output=True, timeout=25)
    output = (result.stdout + result.stderr).decode(errors="replace")
    check("answer: b''" in output or "refused" in output, f"another user got: {output!r}")
    time.sleep(4)
    check(s.power_off_calls() == [], "another user's message armed the program")
    os.chmod(s.tmp, 0o700)
    s.exit_with_alt_k()


SQUATTER = r"""
import os, socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
os.chmod(sys.argv[1], 0o777)
s.listen(4)
print("listening", flush=True)
while True:
    c, _ = s.accept()
    c.settimeout(3)
    try:
        data = c.recv(4096)
    except OSError:
        data = b""
    print("received", data, flush=True)
    c.sendall(b"ok\n")
    c.close()
"""


def squatted_channel(s):
    if os.geteuid() != 0 or not shutil.which("runuser"):
        print("skipped: a squatting user needs root and runuser here")
        return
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
    log = open(os.path.join(s.tmp, "squatter.log"), "w+b")
    s.start(["runuser", "-u", "nobody", "--", "/usr/bin/python3", "-c", SQUATTER,
             os.path.join(shared, f"zhasnik-instance-{os.geteuid()}")], stdout=log)
    check(wait_until(lambda: b"listening" in open(log.name, "rb").read(), 10), "no squatter")
    s.start_app(args=["--in", "0:00:03"])
    check(wait_until(lambda: s.power_off_calls(), 12), "the program did not run on its own")
    received = open(log.name, "rb").read()
    check(b"--in" not in received, f"the program handed its arguments to another user: {received}")
    os.chmod(s.tmp, 0o700)
    s.exit_with_alt_k()


SCENARIOS = {f.__name__: f for f in (countdown, minimise_to_tray, minimise_without_tray,
                                     tray_restart, logind_error, clock_time, cli_in, cli_at,
                                     cli_bad, second_start_restores, second_start_rearms,
                                     stale_endpoint, other_user, squatted_channel)}


def run_scenario(session, name, scenario):
    """Runs one scenario and reports it; every process of the session is
    stopped afterwards, pass or fail. Returns the exit code."""
    try:
        scenario(session)
    except Failure as failure:
        print(f"FAILED {name}: {failure}")
        if session.app is not None:
            print(session.app_output())
        return 1
    finally:
        session.close()
    print(f"passed {name}")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    return run_scenario(Session(os.path.abspath(args.binary)), args.scenario,
                        SCENARIOS[args.scenario])


if __name__ == "__main__":
    sys.exit(main())
