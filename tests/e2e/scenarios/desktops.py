"""Desktops and accessibility: Wayland, a real panel, a screen reader."""

import ctypes
import os
import re
import signal
import struct
import time

from harness import ABOUT_TITLE, TITLE, check, scenario, wait_until


@scenario(wayland=True)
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


@scenario(wayland=True)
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


@scenario(wayland=True)
def wayland_warning_window(s):
    """Under sway with no notification service, the warning's own window
    floats at its own size, as a tiling compositor floats a window that
    cannot be resized, rather than being tiled over the screen beside the
    main window."""
    s.start_buses()
    s.start_compositor()
    s.start_app(args=["--in", "0:01:04"], wait_for_window=False)
    check(wait_until(s.window_shown, 20), "the main window did not map:\n" + s.app_output())

    def warning():
        found = [n for n in s.nodes() if n.get("name") == "Zhasník systému" and n.get("visible")]
        return found[0] if found else None

    node = wait_until(warning, 20)
    check(node, "no warning window on the compositor's screen:\n" + s.app_output())
    s.screenshot("wayland-warning")
    floating = [n.get("name") for f in s.nodes() for n in f.get("floating_nodes", [])]
    check("Zhasník systému" in floating, f"the warning window is tiled: {node.get('rect')}")
    check(node["rect"]["width"] < 600 and node["rect"]["height"] < 300,
          f"the warning window is {node['rect']}")
    s.close_by_compositor()


@scenario
def screen_reader(s):
    """What a screen reader reads over AT-SPI: the application by its title,
    every focusable control of the window and the About box by a name, and
    the picker as "Čas vypnutí" with its time."""
    s.start_desktop()
    s.start_accessibility()
    s.start_app(args=["--in", "1:30:00"])
    s.keys("alt+p")  # paused: the picker is shown again, holding what is left

    probe = s.atspi_probe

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
    check(wait_until(s.about_box, 5), "no About box")
    time.sleep(0.5)
    tree = probe()
    check(tree["unnamed"] == [], f"with the About box, unnamed: {tree['unnamed']}")
    s.keys("Return")
    time.sleep(0.5)
    s.exit_with_alt_k()


@scenario
def xfce_panel(s):
    """A real desktop panel: xfce4-panel with its notification area (an
    XEmbed tray and a StatusNotifierItem host in one). The icon appears in it,
    its hints follow the state (and the icon's description, which GNOME's
    AppIndicator extension reads at every step), and a click on it brings
    the window back."""
    s.start_desktop(tray="xfce4-panel")
    s.start_app(args=["--in", "1:00:00"])
    main = s.main_window()

    item = panel_item(s)
    s.screenshot("xfce-panel")
    s.keys("alt+m")
    check(wait_until(lambda: not s.mapped(main), 5), "the window did not hide")
    wrong = s.sni_state(item, "Zhasník je spuštěn", True)
    check(wrong is None, f"hidden and armed, the icon shows {wrong}")
    # GNOME's AppIndicator extension reads it again at every step.
    described = str(s.sni_property(item, "IconAccessibleDesc"))
    check(described == "Zhasník je spuštěn", f"the icon is described as {described!r}")
    click_panel_icon(s)
    check(wait_until(lambda: s.mapped(main), 5), "a click on the panel's icon did not restore")
    wrong = s.sni_state(item, "Zhasník není aktivní", False)
    check(wrong is None, f"after the click the icon shows {wrong}")
    check(s.power_off_calls() == [], "unexpected PowerOff")
    s.exit_with_alt_k()


def panel_item(s):
    """The program's item as the panel's watcher holds it, once it does."""
    registered = wait_until(s.tray_items, 15)
    check(registered, "the icon did not reach the panel")
    service, _, path = registered[0].partition("/")
    return s._session_bus().get_object(service, "/" + (path or "StatusNotifierItem"))


def click_panel_icon(s):
    # The notification area is the plugin's window at the panel's left end.
    plugin = [int(line.split()[0], 16) for line in s.x("xwininfo", "-root", "-tree").splitlines()
              if '("wrapper-2.0" "Wrapper-2.0")' in line and "+0+0" in line]
    check(plugin, "no notification-area plug-in window in the panel")
    s.click(plugin[0])


@scenario
def xfce_panel_late_and_restarted(s):
    """A panel that comes after the program (an autostart at login) gets its
    icon, and so does a panel that restarts while the program is armed and
    hidden: the icon comes back cycling, with its hint, and a click on it
    brings the window back."""
    s.start_desktop()
    s.start_app(args=["--in", "1:00:00"])
    main = s.main_window()
    s.start_xfce_panel()
    item = panel_item(s)
    s.keys("alt+m")
    check(wait_until(lambda: not s.mapped(main), 5), "the window did not hide behind the icon")
    wrong = s.sni_state(item, "Zhasník je spuštěn", True)
    check(wrong is None, f"armed and hidden, the late panel's icon shows {wrong}")
    s.stop_xfce_panel()
    s.start_xfce_panel_again()
    item = panel_item(s)
    wrong = s.sni_state(item, "Zhasník je spuštěn", True)
    check(wrong is None, f"after the panel's restart the icon shows {wrong}")
    s.screenshot("xfce-panel-restarted")
    click_panel_icon(s)
    check(wait_until(lambda: s.mapped(main), 5), "a click on the panel's icon did not restore")
    check(s.power_off_calls() == [], "unexpected PowerOff")
    s.exit_with_alt_k()


@scenario
def stuck_tray_watcher_at_start(s):
    """A tray watcher that is stuck when the program starts (stopped) holds
    up neither the window nor an armed countdown, and the window stays within
    reach; once the watcher goes on, the icon reaches it."""
    s.start_desktop(tray="watcher")
    watcher = s.helper_pid(s.watcher)
    os.kill(watcher, signal.SIGSTOP)
    try:
        started = time.monotonic()
        s.start_app(args=["--in", "0:00:08"], wait_for_window=False)
        # Waiting for the watcher would be the bus library's 25 s.
        check(wait_until(s.main_window, 12), "no window while the tray watcher is stuck")
        shown = time.monotonic() - started
        check(shown < 12, f"the window came {shown:.1f} s after the start")
        s.focus(s.main_window())
        s.keys("alt+m")
        time.sleep(1)
        state = s.x("xprop", "-id", str(s.main_window()), "WM_STATE")
        check(s.mapped(s.main_window()) or "Iconic" in state,
              f"the window went out of reach: {state!r}")
        check(wait_until(lambda: s.power_off_calls(), 20), "no PowerOff while the watcher is stuck")
        took = time.monotonic() - started
        check(took < 20, f"the 8 s countdown powered off after {took:.1f} s")
    finally:
        os.kill(watcher, signal.SIGCONT)
    check(wait_until(s.sni_registrations, 10), "the icon never reached the watcher once it went on")


@scenario
def kwin_wayland_about_box(s):
    """Under KWin on Wayland: the About box opens over its window; a later
    --hidden takes both to the tray, and a click on the icon brings both back
    with the box above the window it blocks, not under it."""
    s.start_buses()
    s.start_accessibility()
    s.start_kwin_wayland()
    s.start_sni_watcher()
    s.start_app(wait_for_window=False)
    item = s.sni_item()

    def shown(caption):
        window = s.kwin_window(caption)
        return window if window and not window["minimized"] else None

    check(wait_until(lambda: shown(TITLE), 20), "the window did not map")
    s.press_menu_item("O programu")

    def box_over_window():
        main, box = shown(TITLE), shown(ABOUT_TITLE)
        if not main or not box:
            return None
        inside = all(main[at] <= box[at] and box[at] + box[side] <= main[at] + main[side]
                     for at, side in (("x", "width"), ("y", "height")))
        return box["stacking"] > main["stacking"] and inside

    check(wait_until(box_over_window, 10),
          f"the About box is not over its window: {s.kwin_windows()}")
    code, output = s.run_again("--hidden")
    check(code == 0, f"the later start ended with {code}: {output}")
    check(wait_until(lambda: not shown(TITLE) and not shown(ABOUT_TITLE), 5),
          f"--hidden left on screen: {s.kwin_windows()}")
    item.Activate(0, 0, dbus_interface="org.kde.StatusNotifierItem")
    check(wait_until(box_over_window, 10),
          f"after a click on the icon the About box is not over its window: {s.kwin_windows()}")
    check(s.power_off_calls() == [], "unexpected PowerOff")


@scenario
def mutter_wayland_box_minimised(s):
    """Under GNOME's compositor on Wayland, where Qt draws the title bars and
    offers a minimise button the program cannot undo: a minimised About box
    is shown anew at once, so the window it blocks is never left with no way
    back."""
    s.start_desktop()
    s.start_accessibility()
    s.start_mutter_wayland()
    s.start_app(wait_for_window=False)
    # The compositor puts a box with no place of its own at its top left,
    # the program's window centred: a point of the box the window leaves.
    inside_box, inside_window = (40, 200), (300, 300)

    s.settled_title_buttons(inside_window)  # the window up
    check(not s.program_at(inside_box), "the desktop is not dark where the box is to be")
    s.press_menu_item("O programu")
    check(wait_until(lambda: s.program_at(inside_box), 20),
          "no About box at the compositor's top left")
    minimise = s.settled_title_buttons(inside_box)[0]
    s.click_at(minimise)
    time.sleep(1)
    check(wait_until(lambda: s.program_at(inside_box), 10),
          "the minimised About box did not come back")
    check(s.power_off_calls() == [], "unexpected PowerOff")


@scenario
def kwin_wayland_later_start_restores(s):
    """Under KWin on Wayland, where a program may not raise or restore its
    window on its own: a later start brings the minimised window back, and
    active."""
    s.start_buses()
    s.start_kwin_wayland()
    s.start_app(wait_for_window=False)

    def main():
        return s.kwin_window(TITLE)

    check(wait_until(main, 20), "the window did not map")
    s.kwin_windows(first=f"""workspace.clientList().forEach(function (c) {{
    if (c.caption == "{TITLE}") c.minimized = true; }});""")
    check(wait_until(lambda: main() and main()["minimized"], 5), "KWin did not minimise it")
    code, output = s.run_again()
    check(code == 0, f"the later start ended with {code}: {output}")
    check(wait_until(lambda: main() and not main()["minimized"] and main()["active"], 10),
          f"the later start left the window as it was: {main()}")
    check(s.power_off_calls() == [], "unexpected PowerOff")


@scenario
def mutter_wayland_later_start_restores(s):
    """Under GNOME's compositor on Wayland, where a program may not restore or
    raise its window on its own: after a minimise from the title bar Qt
    draws, a later start brings the window back."""
    s.start_desktop()
    s.start_mutter_wayland()
    s.start_app(wait_for_window=False)
    # The window is centred on the compositor's 800 × 600: a point inside it.
    inside_window = (300, 300)

    check(wait_until(lambda: s.program_at(inside_window), 20), "the window did not map")
    s.click_at(s.settled_title_buttons(inside_window)[0])
    check(wait_until(lambda: not s.program_at(inside_window), 15), "the window did not minimise")
    code, output = s.run_again()
    check(code == 0, f"the later start ended with {code}: {output}")
    check(wait_until(lambda: s.program_at(inside_window), 15),
          "the later start left the window minimised")
    check(s.power_off_calls() == [], "unexpected PowerOff")


@scenario
def gnome_wayland_through_xwayland(s):
    """Under GNOME on Wayland, with XWayland there and no window system
    named, the program runs as an X client: its window is XWayland's, centred
    by the program's own placement, and the About box opens centred over it."""
    s.start_desktop()
    s.start_gnome_wayland_session()
    s.start_app()  # its window found among XWayland's: not a native Wayland one
    root = s.x("xwininfo", "-root")
    width = int(re.search(r"Width: (\d+)", root).group(1))
    height = int(re.search(r"Height: (\d+)", root).group(1))

    def centre(window):
        i = s.info(window)
        return (int(i["Absolute upper-left X"]) + int(i["Width"]) / 2,
                int(i["Absolute upper-left Y"]) + int(i["Height"]) / 2)
    x, y = centre(s.main_window())
    check(abs(x - width / 2) <= 20 and abs(y - height / 2) <= 40,
          f"the window's centre is at {x:.0f},{y:.0f} on a screen of {width}×{height}")
    s.keys("alt+o")
    about = wait_until(s.about_box, 10)
    check(about, "no About box")
    ax, ay = wait_until(lambda: centre(about) if s.mapped(about) else None, 10)
    check(abs(ax - x) <= 20 and abs(ay - y) <= 40,
          f"the About box's centre is at {ax:.0f},{ay:.0f}, the window's at {x:.0f},{y:.0f}")
    s.keys("Return")
    check(wait_until(lambda: s.about_box() is None or not s.mapped(s.about_box()), 5),
          "Enter did not close the About box")
    s.exit_with_alt_k()


@scenario
def plasma_panel_and_notice(s):
    """KDE Plasma's own panel and notifications (plasmashell under kwin_x11,
    read over AT-SPI): the icon shows in its tray, Minimalizovat hides the
    window behind it and a click on it brings the window back; the panel
    restarted shows the icon again; the warning is Plasma's notice with
    its two buttons, and no window of the program's own beside it; "Zrušit
    vypnutí" there cancels."""
    s.start_desktop()
    s.start_window_manager("kwin")
    s.start_accessibility()
    s.start_plasma()
    s.start_app(args=["--in", "0:02:00"])
    main = s.main_window()

    def icon():
        return s.buttons_of("plasmashell").get("Zhasník systému")
    if not wait_until(icon, 20):
        check(False, f"no icon in Plasma's tray: {s.buttons_of('plasmashell')}")
    s.keys("alt+m")
    check(wait_until(lambda: not s.mapped(main), 5), "Minimalizovat left the window")
    s.click_box(icon())
    check(wait_until(lambda: s.mapped(main), 10), "a click on Plasma's icon left the window hidden")
    s.screenshot("plasma-restored")
    s.stop_plasma_shell()
    s.start_plasma_shell()
    check(wait_until(icon, 30), "the restarted panel shows no icon")
    # The warning a minute before: two buttons in Plasma's notice.
    code, output = s.run_again("--in", "0:01:05")
    check(code == 0, f"--in 0:01:05: {code} {output!r}")

    def choices():
        shown = s.buttons_of("plasmashell")
        return shown if "Zrušit vypnutí" in shown and "Odložit o 10 minut" in shown else None
    shown = wait_until(choices, 20)
    if not shown:
        check(False, f"no choices in Plasma's notice: {s.buttons_of('plasmashell')}")
    s.screenshot("plasma-notice")
    check(not s.windows_named("Zhasník systému"),
          "the program's own warning window shows beside Plasma's notice")
    s.click_box(shown["Zrušit vypnutí"])
    if not wait_until(lambda: s.run_again("--status")[0] == 1, 10):
        check(False, f"Zrušit vypnutí in Plasma's notice did not cancel: {s.run_again('--status')}")
    check(s.power_off_calls() == [], "unexpected PowerOff")
    s.exit_with_alt_k()


class FileOpens:
    """The names of the files opened in a folder from now on (inotify), to
    tell which of the pictures a host loaded."""

    IN_OPEN = 0x20
    IN_NONBLOCK = 0o4000

    def __init__(self, folder):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(self.IN_NONBLOCK)
        check(self.fd >= 0, "no inotify")
        check(self.libc.inotify_add_watch(self.fd, folder.encode(), self.IN_OPEN) >= 0,
              f"cannot watch {folder}")
        self.names = set()

    def opened(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return self.names
            at = 0
            while at < len(data):
                _, _, _, length = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + length].rstrip(b"\0").decode()
                if name:
                    self.names.add(name)
                at += 16 + length

    def close(self):
        os.close(self.fd)


@scenario
def xfce_panel_loads_the_icon_by_name(s):
    """Where the pictures are installed (here the build's own share/, which
    the install copies), the item names them, and XFCE's panel at 16 px
    loads each picture drawn at 16 px from the desktop's icon theme instead
    of scaling down the 22 px pixels; the names step with the pictures, and
    no theme folder of the item's own is handed over."""
    share = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(s.binary))), "share")
    sixteen = os.path.join(share, "icons", "hicolor", "16x16", "apps")
    check(os.path.isdir(sixteen), f"the build drew no tray pictures into {sixteen}")
    s.env["XDG_DATA_DIRS"] = share + ":/usr/local/share:/usr/share"
    s.start_desktop()
    opens = FileOpens(sixteen)
    try:
        s.start_xfce_panel(icon_size=16)
        s.start_app(args=["--in", "1:00:00", "--hidden"], wait_for_window=False)
        item = panel_item(s)
        names = set()

        def stepped():
            names.add(str(s.sni_property(item, "IconName")))
            return len(names) >= 3
        check(wait_until(stepped, 10, step_s=0.01), f"the item named only {sorted(names)}")
        pattern = re.compile(r"^[\w.]+-tray-[0-6]$")
        check(all(pattern.match(n) for n in names), f"names not of the pictures: {names}")
        check(str(s.sni_property(item, "IconThemePath")) == "", "a theme folder was handed over")
        check(len(s.sni_property(item, "IconPixmap")) == 1, "no pixels beside the names")
        loaded = wait_until(lambda: len(opens.opened() & {n + ".png" for n in names}) >= 3, 10)
        check(loaded, f"the panel loaded no 16 px picture by name; opened {sorted(opens.opened())}")
        s.screenshot("xfce-panel-16px-by-name")
    finally:
        opens.close()
    check(s.power_off_calls() == [], "unexpected PowerOff")
