"""The warning a minute before: the desktop notice, its click and buttons, no tray."""

import time

from harness import WARNING, check, scenario, wait_until


@scenario
def warning_notice(s):
    """One desktop notification a minute before the power-off, once, headed by
    the program's desktop entry; none when armed with less, none with
    --no-warning. A click on it (its default action) brings the hidden window
    back; another notice's click does not."""
    s.start_desktop(tray="watcher")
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
            check(3.5 <= after, f"{args}: the notification came {after:.1f} s after start")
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


@scenario
def warning_actions(s):
    """Where the notification service shows buttons, the warning offers
    "Odložit o 10 minut" and "Zrušit vypnutí": postponing lets the moment pass
    with the schedule still armed, cancelling disarms it as Reset does."""
    s.start_desktop(tray="watcher")
    s.start_notification_service(capabilities=["body", "actions"])
    registered = len(s.sni_registrations())
    s.start_app(args=["--in", "0:01:04", "--hidden"], wait_for_window=False)
    item = s.sni_item(after=registered)
    check(wait_until(lambda: s.notifications(), 12), "no notification")
    note = s.notifications()[0]
    for text in ('"postpone"', "Odložit o 10 minut", '"cancel"', "Zrušit vypnutí"):
        check(text in note, f"{text} is not offered: {note}")
    # Critical: it stays on screen until acted on.
    check('"urgency": 2' in note, f"not sent as critical: {note}")
    s.notification_clicked(1, "postpone")
    # "A minute" no longer holds: the notice goes.
    check(wait_until(lambda: s.notifications_closed() == [1], 5),
          f"the postponed notice was not closed: {s.notifications_closed()}")
    time.sleep(5)  # past the moment the countdown would have run out
    check(s.power_off_calls() == [], "the postponed power-off came at the old moment")
    wrong = s.sni_state(item, "Zhasník je spuštěn", True)
    check(wrong is None, f"postponed, the icon shows {wrong}")
    code, output = s.run_again("--in", "0:01:03")
    check(code == 0, f"the later start ended with {code}: {output}")
    check(wait_until(lambda: len(s.notifications()) == 2, 12), "no second notification")
    # A click on the notice first (the window comes back), then its cancel.
    s.notification_clicked(2, "default")
    check(wait_until(lambda: s.mapped(s.main_window()), 5), "a click did not bring the window back")
    s.notification_clicked(2, "cancel")
    wrong = s.sni_state(item, "Zhasník není aktivní", False)
    check(wrong is None, f"cancelled after a click, the icon shows {wrong}")
    time.sleep(5)
    check(s.power_off_calls() == [], "the cancelled power-off came")
    s.exit_with_alt_k()


@scenario
def warning_from_a_restarted_service(s):
    """The notification service restarts and gives our notice's id to
    another's: a "cancel" on that one is not ours, and the power-off stays."""
    s.start_desktop(tray="watcher")
    service = s.start_notification_service(capabilities=["body", "actions"])
    registered = len(s.sni_registrations())
    s.start_app(args=["--in", "0:01:04", "--hidden"], wait_for_window=False)
    item = s.sni_item(after=registered)
    check(wait_until(lambda: s.notifications(), 12), "no notification")
    s.stop(service)
    s.start_notification_service(capabilities=["body", "actions"])
    s.notification_clicked(1, "cancel")  # the new service's notice 1
    time.sleep(1)
    wrong = s.sni_state(item, "Zhasník je spuštěn", True)
    check(wrong is None, f"another's notice cancelled ours: the icon shows {wrong}")
    check(s.power_off_calls() == [], "unexpected PowerOff")
    item.Activate(0, 0, dbus_interface="org.kde.StatusNotifierItem")
    check(wait_until(lambda: s.mapped(s.main_window()), 5), "a click did not bring the window back")
    s.exit_with_alt_k()


@scenario
def warning_without_tray(s):
    """No tray, but a notification service (plain GNOME): the warning goes to
    the service, not only to the taskbar."""
    s.start_desktop()
    s.start_notification_service()
    started = time.monotonic()
    s.start_app(args=["--in", "0:01:03"])
    check(wait_until(lambda: s.notifications(), 12), "no notification without a tray")
    after = time.monotonic() - started
    check(after >= 2.5, f"the notification came {after:.1f} s after start, before its minute")
    check(WARNING in s.notifications()[0], s.notifications()[0])
    s.exit_with_alt_k()


def alerts(s):
    """The alerts a screen reader finds over AT-SPI, with their buttons."""
    return s.atspi_probe("--alert")


@scenario
def warning_window_without_actions(s):
    """A notification service that shows no actions: the warning's choices
    come in the program's own window, on top and bottom right, which takes
    neither the focus nor the keyboard from the window that has them; a
    screen reader finds it as an alert with its three buttons named, and a
    click on "Zrušit vypnutí" there cancels, as Reset does."""
    s.start_desktop()
    s.start_window_manager()
    s.start_accessibility()
    s.start_notification_service()  # the template's capabilities: no "actions"
    s.start_app(args=["--in", "0:01:03"])  # the warning 3 s after arming
    main = s.main_window()
    s.focus(main)
    before = s.x("xdotool", "getwindowfocus").strip()
    warning = wait_until(lambda: s.windows_named("Zhasník systému"), 15)
    check(warning, "no warning window")
    warning = warning[0]
    check(wait_until(lambda: s.mapped(warning), 5), "the warning window is not shown")
    time.sleep(0.5)
    check(s.x("xdotool", "getwindowfocus").strip() == before,
          "the warning window took the focus")
    check("False" in s.x("xprop", "-id", str(warning), "WM_HINTS"),
          "the warning window asks for the keyboard")
    check("_NET_WM_STATE_ABOVE" in s.x("xprop", "-id", str(warning), "_NET_WM_STATE"),
          "the warning window is not on top")
    x, y = s.position(warning)
    info = s.info(warning)
    right, bottom = x + int(info["Width"]), y + int(info["Height"])
    check(1024 - 40 <= right <= 1024 and 768 - 40 <= bottom <= 768,
          f"the warning window ends at {right},{bottom}, not near the screen's bottom right")
    s.screenshot("warning-window")
    found = wait_until(lambda: alerts(s) or None, 10)
    check(found and found[0]["name"].startswith("Zhasník systému"), f"the alerts: {found}")
    names = sorted(b["name"] for b in found[0]["buttons"])
    check(names == ["Odložit o 10 minut", "Zobrazit okno", "Zrušit vypnutí"],
          f"the warning's buttons: {names}")
    cancel = next(b for b in found[0]["buttons"] if b["name"] == "Zrušit vypnutí")
    bx, by, bw, bh = cancel["at"]
    s.x("xdotool", "mousemove", str(bx + bw // 2), str(by + bh // 2))
    time.sleep(0.3)
    s.x("xdotool", "click", "1")
    check(wait_until(lambda: not s.windows_named("Zhasník systému")
                     or not s.mapped(warning), 5), "the warning window stayed after the choice")
    code, output = s.run_again("--status")
    check(code == 1, f"after Zrušit vypnutí: {code} {output!r}")
    check(s.power_off_calls() == [], "unexpected PowerOff")
    s.exit_with_alt_k()


@scenario
def warning_where_actions_are_no_buttons(s):
    """mako and dunst list "actions" but draw no buttons (a menu of their own
    offers them): the program's own warning window offers the choices too,
    and one of them cancels. A service that names itself as one known to
    draw them gets no window beside its bubble."""
    s.start_desktop()
    s.start_window_manager()
    service = s.start_notification_service(capabilities=["body", "actions"], name="dunst")
    s.start_app(args=["--in", "0:01:03"])
    check(wait_until(lambda: s.notifications(), 12), "no notification")
    check('"cancel"' in s.notifications()[0], "the choices were not sent to dunst's menu")
    check(wait_until(lambda: s.windows_named("Zhasník systému"), 8),
          "under dunst, no warning window offers the choices")
    s.notification_clicked(1, "cancel")  # from dunst's menu
    check(wait_until(lambda: not s.windows_named("Zhasník systému"), 5),
          "cancelled from the menu, the warning window stayed")
    code, output = s.run_again("--status")
    check(code == 1, f"after the cancel: {code} {output!r}")
    s.stop(service)
    s.start_notification_service(capabilities=["body", "actions"], name="Xfce Notify Daemon")
    check(s.run_again("--in", "0:01:03")[0] == 0, "the later --in was not taken")
    check(wait_until(lambda: s.notifications(), 12), "no notification from xfce4-notifyd")
    time.sleep(3)
    check(not s.windows_named("Zhasník systému"),
          "a warning window beside a bubble that draws the buttons")
    check(s.run_again("--cancel")[0] == 0, "the last cancel was not taken")
    check(s.power_off_calls() == [], "unexpected PowerOff")
    s.exit_with_alt_k()


@scenario
def warning_from_a_late_service(s):
    """A service that answers Notify after the program stopped waiting (3 s,
    a busy machine): the program's own window has the warning by then, and
    the late bubble is closed, so that one warning is on screen."""
    s.start_desktop()
    s.start_window_manager()
    s.start_notification_service(capabilities=["body", "actions"], notify_after_s=3)
    s.start_app(args=["--in", "0:01:03"])
    check(wait_until(lambda: s.windows_named("Zhasník systému"), 12),
          "the late service's warning did not go to the program's own window")
    check(wait_until(lambda: s.notifications_closed() == [1], 8),
          f"the late bubble was not closed: {s.notifications_closed()}")
    check(s.windows_named("Zhasník systému"), "the program's own warning window went")
    check(s.run_again("--cancel")[0] == 0, "the cancel was not taken")
    check(s.power_off_calls() == [], "unexpected PowerOff")
    s.exit_with_alt_k()


@scenario
def warning_beside_the_real_dunst(s):
    """Debian's own dunst, not a stand-in: it names itself "dunst" and draws
    no buttons, so the program's own warning window offers the choices."""
    s.start_desktop()
    s.start_window_manager()
    s.start(["dunst"], env=dict(s.env, XDG_CONFIG_HOME=s.tmp))
    check(wait_until(lambda: s._session_bus().name_has_owner("org.freedesktop.Notifications"),
                     20), "dunst did not come up")
    s.start_app(args=["--in", "0:01:03"])
    check(wait_until(lambda: s.windows_named("Zhasník systému"), 12),
          "beside dunst, no warning window offers the choices")
    s.screenshot("warning-beside-dunst")
    check(s.run_again("--cancel")[0] == 0, "the cancel was not taken")
    check(wait_until(lambda: not s.windows_named("Zhasník systému"), 5),
          "cancelled, the warning window stayed")
    check(s.power_off_calls() == [], "unexpected PowerOff")
    s.exit_with_alt_k()
