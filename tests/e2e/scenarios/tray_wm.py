"""The tray icon and the window managers: Minimalizovat, clicks on the icon, a
restarted or hung tray host, the caption-bar buttons, the focus after the
About box."""

import os
import re
import signal
import time

from harness import Failure, REFUSED, arm_countdown, check, scenario, wait_until


@scenario
def minimise_to_tray(s):
    """Under an XEmbed tray (trayer) Minimalizovat hides the armed window
    behind the docked icon, which cycles; a click on it brings the window
    back where it was, and the icon stands still again."""
    s.start_desktop(tray="trayer")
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


@scenario
def minimise_without_tray(s):
    """With no tray host at all Minimalizovat leaves the window on screen:
    it never hides where nothing would bring it back."""
    s.start_desktop()
    s.start_app()
    main = s.main_window()
    arm_countdown(s, "1")
    time.sleep(0.5)
    s.keys("alt+m")
    time.sleep(1)
    check(s.mapped(main), "with no tray host the window must stay reachable")
    s.exit_with_alt_k()


@scenario
def tray_restart(s):
    """The XEmbed tray restarted while the window hides behind its icon:
    the icon docks in the new one, cycling, and a click there brings the
    window back."""
    s.start_desktop(tray="trayer")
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


@scenario
def later_start_tray(s):
    """A later start that arms, or hides, leaves the icon in the state the
    tray table has for the window's state, read off the StatusNotifierItem."""
    s.start_desktop(tray="watcher")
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
    # A click on the icon: shown, still, idle; the schedule goes on. GNOME's
    # AppIndicator extension hands an activation token first, and logs an
    # error where the item does not take it.
    import dbus
    try:
        item.ProvideXdgActivationToken("zhasnik-e2e-token",
                                       dbus_interface="org.kde.StatusNotifierItem")
    except dbus.exceptions.DBusException as refused:
        check(False, f"the item refused the activation token: {refused.get_dbus_name()}")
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


@scenario
def hung_tray_host(s):
    """A tray host that does not answer (stopped) never stops the window:
    Minimalizovat and the warning go on, later starts are answered, and the
    window stays within reach (on the taskbar, as without a tray)."""
    s.start_desktop(tray="watcher")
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
            # Waiting for the watcher would be the bus library's 25 s.
            check(code == 0 and took < 12, f"a later start {moment}: {code} in {took:.1f} s "
                                           f"{output!r}")
            time.sleep(3)
    finally:
        os.kill(watcher, signal.SIGCONT)
    check(s.power_off_calls() == [], "unexpected PowerOff")
    s.exit_with_alt_k()


# A round fails about one time in five on a build that minimises before it
# hides; twenty rounds miss that about once in a hundred runs.
TRAY_ROUNDS = 20


@scenario
def wm_tray_click(s):
    """Under a window manager, one click on the icon always brings the window back."""
    s.start_desktop()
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


@scenario
def wm_about_focus(s):
    """The About box opened from the keyboard menu hands the focus back to the
    control that had it: Space then presses Minimalizovat."""
    s.start_desktop()
    s.start_window_manager()
    s.start_tray()
    s.start_app()
    main = s.main_window()
    check(wait_until(s.docked_icon, 10), "the icon is not docked in the tray host")
    s.keys("Tab", "Tab")  # Konec programu, the picker, Minimalizovat
    s.keys("alt")
    time.sleep(0.3)
    s.keys("Right", "Return")
    about = wait_until(s.about_box, 5)
    check(about, "the keyboard menu did not open the About box")
    s.focus(about)
    s.keys("Return")
    check(wait_until(lambda: not s.mapped(about), 5), "Enter did not close the About box")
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


# The area inside the design's classic frame (its outer size, 469 × 335,
# less 4 px on each side and a 19 px caption), which the window keeps
# whatever frame the manager draws; Xvfb's screen is 1024 × 768.
INNER = (461, 308)
SCREEN = (1024, 768)


def frame_extents(s, window):
    """_NET_FRAME_EXTENTS: left, right, top, bottom; None until the manager
    has set them."""
    numbers = re.findall(r"\d+", s.x("xprop", "-id", str(window), "_NET_FRAME_EXTENTS")
                         .partition("=")[2])
    return tuple(int(n) for n in numbers) if len(numbers) == 4 else None


def outer_geometry(s, window):
    """The frame's top-left corner and the outer size, frame included."""
    extents = frame_extents(s, window)
    info = s.info(window)
    if extents is None or "Absolute upper-left X" not in info:
        return None
    left, right, top, bottom = extents
    return ((int(info["Absolute upper-left X"]) - left, int(info["Absolute upper-left Y"]) - top),
            (int(info["Width"]) + left + right, int(info["Height"]) + top + bottom))


def first_show_under(manager):
    def first_show(s):
        s.start_display()
        s.start_buses()
        s.start_window_manager(manager)
        for start in range(3):
            s.start_app()
            main = s.main_window()

            # Settled: the manager adds its frame after the map, and the
            # window follows it, centred by its outer size.
            def wanted():
                extents = frame_extents(s, main)
                if extents is None:
                    return None
                left, right, top, bottom = extents
                outer = (INNER[0] + left + right, INNER[1] + top + bottom)
                return ((SCREEN[0] - outer[0]) // 2, (SCREEN[1] - outer[1]) // 2), outer

            def placed():
                got, want = outer_geometry(s, main), wanted()
                return got is not None and want is not None and all(
                    abs(a - b) <= 1 for a, b in zip(got[0] + got[1], want[0] + want[1]))
            wait_until(placed, 5)
            got = outer_geometry(s, main)
            check(placed(), f"start {start}: frame at {got and got[0]}, outer size "
                            f"{got and got[1]}; wanted {wanted()} (inside the frame {INNER})")
            s.screenshot(f"first-show-{manager}-{start}")
            s.exit_with_alt_k()
    first_show.__name__ = f"wm_first_show_{manager}"
    first_show.__doc__ = (f"Under {manager}, each first show: the area inside the design's "
                          "frame whatever frame the manager draws, the window centred by its "
                          "outer size, also where the manager adds its frame only after the map.")
    return scenario(first_show)


for _manager in ("openbox", "kwin", "mutter"):
    first_show_under(_manager)


@scenario
def about_box_hides_with_its_window(s):
    """A later --hidden while the About box is open takes the box to the tray
    with its window, and a click on the icon brings both back, the box still
    open and on top; Enter then closes it."""
    s.start_desktop()
    s.start_window_manager()
    s.start_tray()
    s.start_app()
    main = s.main_window()
    icon = wait_until(s.docked_icon, 10)
    check(icon, "the icon is not docked in the tray host")
    s.keys("alt+o")
    about = wait_until(s.about_box, 5)
    check(about, "no About box")
    code, output = s.run_again("--hidden")
    check(code == 0, f"the later start ended with {code}: {output}")
    check(wait_until(lambda: not s.mapped(main), 5), "--hidden did not hide the window")
    check(wait_until(lambda: not s.mapped(about), 5), "the About box stayed alone on screen")
    s.click(wait_until(s.docked_icon, 5))
    check(wait_until(lambda: s.mapped(main), 5), "a click on the icon brought nothing back")
    shown = wait_until(s.about_box, 5)
    check(shown, "the About box did not come back with its window")
    s.screenshot("about-back")
    s.focus(shown)
    s.keys("Return")
    check(wait_until(lambda: s.about_box() is None, 5), "Enter did not close the About box")
    s.exit_with_alt_k()


@scenario
def wm_buttons(s):
    """The design's caption-bar buttons under a window manager: the hints say
    which, and what openbox offers beyond them is undone."""
    s.start_desktop(logind_error=REFUSED)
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


# The bus daemon's own limit of calls one connection may have on their way.
FLOOD_PEERS, FLOOD_CALLS = 4, 120


@scenario
def tray_item_answers_a_flood(s):
    """Calls to the tray item sent all at once, by several peers that do not
    wait for the answers, are each answered once and rightly; then the icon
    still steps and a click on it still brings the window: the item takes
    what the bus brings a message at a time and loses none."""
    import dbus
    import dbus.mainloop.glib
    from gi.repository import GLib

    s.start_desktop(tray="watcher")
    s.start_app(args=["--in", "1:00:00", "--hidden"], wait_for_window=False)
    item = s.sni_item()
    main = s.main_window()
    service, interface = item.requested_bus_name, "org.kde.StatusNotifierItem"
    loop = dbus.mainloop.glib.DBusGMainLoop()
    answers, errors = [], []
    peers = [dbus.bus.BusConnection(s.env["DBUS_SESSION_BUS_ADDRESS"], mainloop=loop)
             for _ in range(FLOOD_PEERS)]
    for peer, connection in enumerate(peers):
        flooded = connection.get_object(service, "/StatusNotifierItem", introspect=False)
        for call in range(FLOOD_CALLS):
            flooded.GetAll(interface, dbus_interface="org.freedesktop.DBus.Properties",
                           reply_handler=lambda got, key=(peer, call): answers.append(
                               (key, str(got["Id"]), str(got["Status"]))),
                           error_handler=lambda e: errors.append(str(e)))
    context = GLib.MainContext.default()
    deadline = time.monotonic() + 30
    while len(answers) + len(errors) < FLOOD_PEERS * FLOOD_CALLS and time.monotonic() < deadline:
        if not context.iteration(False):
            time.sleep(0.01)
    check(not errors, f"{len(errors)} calls failed, the first: {errors[:1]}")
    keys = sorted(key for key, _, _ in answers)
    check(keys == [(p, c) for p in range(FLOOD_PEERS) for c in range(FLOOD_CALLS)],
          f"answered {len(keys)} of {FLOOD_PEERS * FLOOD_CALLS} calls, "
          f"{len(keys) - len(set(keys))} of them twice")
    wrong = {(i, status) for _, i, status in answers} - {(str(s.sni_property(item, "Id")),
                                                         "Active")}
    check(not wrong, f"answers that are not the item's: {wrong}")
    for connection in peers:
        connection.close()
    check(s.sni_pictures(item) > 1, "after the flood the icon stands still")
    item.Activate(0, 0, dbus_interface=interface)
    check(wait_until(lambda: s.mapped(main), 10), "after the flood a click brings no window")
    check(s.power_off_calls() == [], "unexpected PowerOff")
    s.exit_with_alt_k()


@scenario
def icon_still_while_nobody_sees(s):
    """Armed and hidden, the icon stands still while the screen is blanked
    or a locker covers it, and moves again as soon as it shows."""
    s.start_desktop(tray="watcher")
    s.start_app(args=["--in", "1:00:00", "--hidden"], wait_for_window=False)
    item = s.sni_item()
    armed = "Zhasník je spuštěn"

    def still():
        return wait_until(lambda: s.sni_pictures(item) == 1, 5, step_s=0.1)

    check(s.sni_state(item, armed, True) is None, "armed and hidden, the icon does not cycle")
    s.x("xset", "s", "activate")  # the X server's own screen saver
    check(still(), "the icon cycles under the X server's screen saver")
    s.x("xset", "s", "reset")
    check(s.sni_state(item, armed, True) is None, "the screen back, the icon stays still")
    locker = s.start_locker()
    s.locker_says(True)
    check(still(), "the icon cycles under the lock screen")
    s.locker_says(False)
    check(s.sni_state(item, armed, True) is None, "unlocked, the icon stays still")
    # A locker that ends while it covers the screen covers it no longer.
    s.locker_says(True)
    check(still(), "the icon cycles under the lock screen again")
    s.stop_for_good(locker)
    check(s.sni_state(item, armed, True) is None, "the locker gone, the icon stays still")
    # Back in the window: still and idle, whatever the screen does later.
    item.Activate(0, 0, dbus_interface="org.kde.StatusNotifierItem")
    check(s.sni_state(item, "Zhasník není aktivní", False) is None, "a click left it cycling")
    check(s.power_off_calls() == [], "unexpected PowerOff")


@scenario
def kwin_offers_what_the_design_has(s):
    """Under KWin the main window offers no maximise, and the About box is a
    dialog, which KWin keeps on screen while its program is not active (a
    utility it would hide)."""
    s.start_desktop()
    s.start_window_manager("kwin")
    s.start_app()
    main = s.main_window()
    actions = wait_until(lambda: s.x("xprop", "-id", str(main), "_NET_WM_ALLOWED_ACTIONS")
                         if "_NET_WM_ACTION_MINIMIZE" in s.x("xprop", "-id", str(main),
                                                             "_NET_WM_ALLOWED_ACTIONS")
                         else None, 10)
    check(actions and "MAXIMIZE" not in actions, f"KWin offers on the main window: {actions!r}")
    s.keys("alt+o")
    about = wait_until(s.about_box, 10)
    check(about, "no About box")
    kind = s.x("xprop", "-id", str(about), "_NET_WM_WINDOW_TYPE")
    check("_NET_WM_WINDOW_TYPE_DIALOG" in kind, f"the About box is {kind!r}")
    s.keys("Return")
    s.exit_with_alt_k()


def returns_under(manager):
    def returns(s):
        s.start_display()
        s.start_buses()
        s.start_window_manager(manager)
        s.start_tray()
        s.start_app()
        main = s.main_window()
        time.sleep(2.5)  # the first show's frame watch is over
        first = s.position(main)
        places = [first]
        for _ in range(3):
            check(s.run_again("--hidden")[0] == 0, "a later --hidden was not taken")
            check(wait_until(lambda: not s.mapped(main), 5), "--hidden did not hide the window")
            check(s.run_again()[0] == 0, "a later start was not taken")
            check(wait_until(lambda: s.mapped(main), 5), "a later start did not bring it back")
            wait_until(lambda: s.position(main) == first, 3)
            places.append(s.position(main))
        check(all(p == first for p in places),
              f"under {manager} the window moved as it came back: {places}")
        s.exit_with_alt_k()
    returns.__name__ = f"wm_returns_in_place_{manager}"
    returns.__doc__ = (f"Under {manager}, the window hidden to the tray and brought back "
                       "three times comes back where it was each time.")
    return scenario(returns)


for _manager in ("openbox", "kwin", "mutter"):
    returns_under(_manager)


@scenario
def tray_host_drops_the_item(s):
    """A watcher that drops the item it took (GNOME's AppIndicator extension
    does when its host fails to read the item on a busy machine) is given
    it again; one that refuses it every time leaves the window on the
    taskbar: Minimalizovat never hides it behind an icon that no host shows."""
    s.start_desktop()
    s.start_window_manager()
    s.start_sni_watcher()
    s.start_app()
    main = s.main_window()
    service = s.sni_item().requested_bus_name
    name, path = "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher"
    watcher = s._session_bus().get_object(name, path)

    def drop():
        watcher.EmitSignal(name, "StatusNotifierItemUnregistered", "s", [service],
                           dbus_interface="org.freedesktop.DBus.Mock")
    drop()
    check(wait_until(lambda: len(s.sni_registrations()) >= 2, 10),
          f"a dropped item was not registered again: {s.sni_registrations()}")
    watcher.AddMethod(name, "RegisterStatusNotifierItem", "s", "",
                      "raise dbus.exceptions.DBusException('Argument two may not be null', "
                      "name='org.gnome.gjs.JSError.ValueError')",
                      dbus_interface="org.freedesktop.DBus.Mock")
    drop()
    # Three tries in all since the first, a second, two and three apart,
    # then no more.
    check(wait_until(lambda: len(s.sni_registrations()) >= 4, 15),
          f"a refused item was not tried again: {s.sni_registrations()}")
    time.sleep(4)
    check(len(s.sni_registrations()) == 4, f"tried on and on: {s.sni_registrations()}")
    s.keys("alt+m")
    time.sleep(1)
    state = s.x("xprop", "-id", str(main), "WM_STATE")
    check(s.mapped(main) or "Iconic" in state,
          f"the window hid behind an icon nobody shows: {state!r}")
    check(s._session_bus().name_has_owner(service), "the item's name went")
    # Back from the taskbar, as the user brings it.
    s.x("xdotool", "windowactivate", "--sync", str(main))
    check(wait_until(lambda: s.mapped(main), 5), "the window did not come back from the taskbar")
    s.exit_with_alt_k()
