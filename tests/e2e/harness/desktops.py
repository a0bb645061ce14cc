"""The desktops a session runs the program on: the X server, tray hosts and
panels, StatusNotifierItem watchers and what they hold, window managers,
and the Wayland compositors (KWin, nested mutter, a GNOME session)."""

import ctypes
import json
import os
import re
import shutil
import subprocess
import sys
import time

from .common import WINDOW_MANAGERS, XFCE_PANEL, XFCONFD, check, command, tool, wait_until

_LISTENING = 0x10000  # __SO_ACCEPTCON in /proc/net/unix's Flags


def display_listeners(number):
    """The inodes of the Unix sockets that listen for X display `number`,
    its abstract one and its file alike."""
    names = {f"/tmp/.X11-unix/X{number}", f"@/tmp/.X11-unix/X{number}"}
    with open("/proc/net/unix", encoding="ascii", errors="replace") as f:
        rows = [line.split() for line in f.readlines()[1:]]
    return {r[6] for r in rows if len(r) >= 8 and r[7] in names and int(r[3], 16) & _LISTENING}


def process_sockets(pid):
    """The inodes of the sockets process `pid` holds."""
    inodes = set()
    folder = f"/proc/{pid}/fd"
    for fd in os.listdir(folder):
        try:
            link = os.readlink(os.path.join(folder, fd))
        except OSError:
            continue
        if link.startswith("socket:["):
            inodes.add(link[len("socket:["):-1])
    return inodes


class Desktops:
    """Part of Session (session.py); the methods need its attributes."""

    NESTED_SIZE = (800, 600)  # the nested compositor's window, at the screen's top left

    KWIN_WINDOWS = """%s
var shown = workspace.clientList().map(function (c) {
    return {caption: c.caption, stacking: c.stackingOrder, minimized: c.minimized,
            active: c.active, x: c.x, y: c.y, width: c.width, height: c.height};
});
print("WINDOWS %d " + JSON.stringify(shown));
"""

    def start_display(self):
        read_end, write_end = os.pipe()
        self.xvfb = self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                "1024x768x24", "-nolisten", "tcp", "-noreset"],
                               pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        check(number.isdigit(), "Xvfb did not report a display")
        # Xvfb picks a number no lock file names, but a server without one
        # may listen there all the same (its abstract socket is what clients
        # try first): every listener on the display must be ours.
        strangers = display_listeners(int(number)) - process_sockets(self.helper_pid(self.xvfb))
        check(not strangers, f"display :{number} is served by another X server too "
                             f"(sockets {sorted(strangers)}): refusing to use it")
        self.env["DISPLAY"] = ":" + number

    # The tray hosts a desktop can have, by the name a scenario gives.
    TRAYS = {"trayer": "start_tray", "xfce4-panel": "start_xfce_panel",
             "watcher": "start_sni_watcher"}

    def start_desktop(self, tray=None, **buses):
        """The desktop most scenarios run on: the display, the private buses
        with the fake logind (`buses` as start_buses takes them), and the
        tray host named: None, "trayer" (XEmbed), "xfce4-panel" (both kinds)
        or "watcher" (a stand-in StatusNotifierWatcher)."""
        self.start_display()
        self.start_buses(**buses)
        if tray is not None:
            check(tray in self.TRAYS, f"no tray host named {tray!r}")
            getattr(self, self.TRAYS[tray])()

    def start_tray(self):
        self.trayer = self.start(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                                  "pixel", "--width", "120", "--height", "24", "--transparent",
                                  "false", "--tint", "0x808080"])
        # Up once it holds the tray's selection, which is what the program asks for.
        check(wait_until(lambda: self.selection_owned("_NET_SYSTEM_TRAY_S0"), 20, step_s=0.1),
              "no tray host")

    def start_xfce_panel(self, icon_size=None):
        """xfce4-panel with its notification area alone (an XEmbed tray and a
        StatusNotifierItem host in one), configured through a private xfconfd;
        its icons at `icon_size` pixels where given."""
        channel = os.path.join(self.tmp, "config", "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(channel)
        config = XFCE_PANEL
        if icon_size is not None:
            config = config.replace(
                '<property name="plugin-1" type="string" value="systray"/>',
                '<property name="plugin-1" type="string" value="systray">'
                f'<property name="icon-size" type="int" value="{icon_size}"/></property>')
        with open(os.path.join(channel, "xfce4-panel.xml"), "w", encoding="utf-8") as f:
            f.write(config)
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
        self.stop_for_good(self.xfce_panel)
        check(wait_until(lambda: not self._session_bus().name_has_owner(
            "org.kde.StatusNotifierWatcher"), 10), "the panel's watcher stayed")

    def start_window_manager(self, manager="openbox"):
        """openbox, or one of the desktops' own managers (WINDOW_MANAGERS)."""
        self.start(WINDOW_MANAGERS[manager])
        # Up once it has taken the root window's supporting-WM property.
        check(wait_until(lambda: "window id" in self.x("xprop", "-root",
                                                       "_NET_SUPPORTING_WM_CHECK"), 10),
              "the window manager did not come up")

    def start_plasma(self):
        """KDE Plasma's own shell in the X server: kded5 (its tray's
        watcher), the activity manager and global shortcuts it needs, and
        plasmashell with its default panel (its tray, its notifications),
        drawn by Qt Quick's software renderer (there is no OpenGL here).
        What it shows is read over AT-SPI (start_accessibility() first)."""
        self.plasma_env = dict(self.env, QT_QUICK_BACKEND="software", XDG_CURRENT_DESKTOP="KDE",
                               KDE_FULL_SESSION="true", KDE_SESSION_VERSION="5",
                               QT_ACCESSIBILITY="1",
                               XDG_CONFIG_HOME=os.path.join(self.tmp, "config"))
        for program in ("kded5", "/usr/lib/*/libexec/kactivitymanagerd", "kglobalaccel5"):
            self.start([program], env=self.plasma_env)
        check(wait_until(lambda: self._session_bus().name_has_owner("org.kde.ActivityManager")
                         and self._session_bus().name_has_owner(
                             "org.kde.StatusNotifierWatcher"), 30),
              "kded5 or the activity manager did not come up")
        self.start_plasma_shell()

    def start_plasma_shell(self):
        """plasmashell (again, after stop_plasma_shell()); up once its
        notifications are served and its tray's host is registered."""
        self.plasmashell = self.start(["plasmashell", "--no-respawn"], env=self.plasma_env)
        check(wait_until(lambda: self._session_bus().name_has_owner(
            "org.freedesktop.Notifications") and self._watcher_has_host(), 60, step_s=0.2),
            "plasmashell did not come up")

    def stop_plasma_shell(self):
        self.stop_for_good(self.plasmashell)
        check(wait_until(lambda: not self._session_bus().name_has_owner(
            "org.freedesktop.Notifications"), 10), "plasmashell's notifications stayed")

    def buttons_of(self, app):
        """The buttons another program shows, as a screen reader finds
        them: {name: (x, y, width, height)}."""
        return {b["name"]: tuple(b["at"]) for b in self.atspi_probe("--buttons", app)}

    def click_box(self, box):
        """A click in the middle of `box` (x, y, width, height), as AT-SPI gives it."""
        x, y, width, height = box
        self.click_at((x + width // 2, y + height // 2))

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
                # (what a refused one raised is logged too, on a line of its own)
                return [line.split('"')[1] for line in f
                        if "RegisterStatusNotifierItem" in line and '"' in line]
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
        self.stop_for_good(self.trayer)
        self.trayer = None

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
