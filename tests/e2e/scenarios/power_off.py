"""The power-off itself: countdowns, refusals, a slow or stopped logind, the
check before the moment."""

import os
import signal
import time

from harness import REFUSED, arm_countdown, check, scenario, wait_until


@scenario
def countdown(s):
    """A countdown of 0:00:03 typed and started in the window powers off
    through logind once, with PowerOff(false), and no second time after."""
    s.start_desktop()
    s.start_app()
    arm_countdown(s, "0", "0", "3")
    check(wait_until(lambda: s.power_off_calls(), 10), "no PowerOff within 10 s")
    time.sleep(2)
    check(s.power_off_calls() == ["False"], f"calls: {s.power_off_calls()}")
    s.exit_with_alt_k()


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


@scenario
def logind_error(s):
    """A refused power-off armed from the window."""
    s.start_desktop(logind_error=REFUSED)
    s.start_app()
    arm_countdown(s, "0", "0", "2")
    check_refusal_shown_and_enter_after_it_presses_nothing(s)


@scenario
def logind_error_cli(s):
    """A refused power-off armed from the command line."""
    s.start_desktop(logind_error=REFUSED)
    s.start_app(args=["--in", "0:00:02"])
    check_refusal_shown_and_enter_after_it_presses_nothing(s)


@scenario
def stalled_countdown(s):
    """A countdown is a duration: stopped for 6 s in the middle of a 0:00:12
    countdown, the program powers off 12 s after it was armed, not 18."""
    s.start_desktop()
    s.start_app(args=["--in", "0:00:12"])
    shown = time.monotonic()  # armed just before the window showed
    pid = s.app_pid()
    time.sleep(3)
    os.kill(pid, signal.SIGSTOP)
    time.sleep(6)
    os.kill(pid, signal.SIGCONT)
    woke = time.monotonic()
    check(wait_until(lambda: s.power_off_calls(), 12), "no PowerOff after the stall")
    # 12 s after arming is 3 s after the stall, 9 s if the stall were not
    # caught up: the room between is for a busy machine.
    fired_after = time.monotonic() - woke
    check(fired_after < 7, f"fired {fired_after:.1f} s after the stall, "
                           f"{woke - shown:.1f} s after the window showed")
    time.sleep(2)
    check(s.power_off_calls() == ["False"], f"calls: {s.power_off_calls()}")
    s.exit_with_alt_k()


@scenario
def slow_logind(s):
    """While logind takes its time to answer, the program goes on: a later
    start is answered at once."""
    s.start_desktop(logind_delay_s=8)
    s.start_app(args=["--in", "0:00:04"])
    # A later start before the request, for what one costs on this machine now.
    asked = time.monotonic()
    s.run_again()
    plain = time.monotonic() - asked
    check(wait_until(s.power_off_calls, 10), "no PowerOff asked")
    asked = time.monotonic()
    code, output = s.run_again()
    took = time.monotonic() - asked
    check(code == 0, f"a later start while logind answers slowly: {code} {output!r}")
    # Waiting for logind would cost the most of its 8 s.
    check(took - plain < 3, f"the later start took {took:.1f} s, {plain:.1f} s before")
    check(wait_until(lambda: s.power_off_calls(), 10), "no PowerOff logged")
    check(s.power_off_calls() == ["False"], f"calls: {s.power_off_calls()}")
    s.exit_with_alt_k()


@scenario
def hung_system_bus(s):
    """The system bus stopped (its daemon hung) when the power-off falls due:
    the window, the channel (a hiding later start too) and the tray item on
    the session bus go on answering, and once the bus answers again the
    request goes through."""
    s.start_desktop(tray="watcher")
    registered = len(s.sni_registrations())
    s.start_app()
    item = s.sni_item(after=registered)
    bus = s.helper_pid(s.buses["system"])
    os.kill(bus, signal.SIGSTOP)
    unanswered = []
    try:
        for args in (("--in", "0:00:02"), ("--in", "0:00:02", "--hidden")):
            asked = time.monotonic()
            code, output = s.run_again(*args)
            took = time.monotonic() - asked
            # Waiting for the bus would be the bus library's 25 s.
            check(code == 0 and took < 12,
                  f"the later start {' '.join(args)} while the bus hangs: {code} {output!r} "
                  f"in {took:.1f} s")
        # Due, and asking the stopped bus: the item answers throughout.
        until = time.monotonic() + 6
        while time.monotonic() < until:
            try:
                item.Get("org.kde.StatusNotifierItem", "ToolTip",
                         dbus_interface="org.freedesktop.DBus.Properties", timeout=2)
            except Exception as error:  # noqa: BLE001 - what went unanswered is the finding
                unanswered.append(type(error).__name__)
            time.sleep(0.2)
        asked = time.monotonic()
        code, output = s.run_again()
        took = time.monotonic() - asked
        check(code == 0 and took < 12,
              f"a later start while the bus hangs: {code} in {took:.1f} s")
    finally:
        os.kill(bus, signal.SIGCONT)
    check(not unanswered, f"the tray item went unanswered while the system bus hung: {unanswered}")
    check(wait_until(lambda: s.power_off_calls(), 15), "no PowerOff once the bus answered again")
    check(s.power_off_calls() == ["False"], f"calls: {s.power_off_calls()}")
    s.exit_with_alt_k()


@scenario
def request_after_a_slow_refusal(s):
    """A countdown that falls due while an earlier power-off request still
    awaits logind's answer is asked for once that one is refused."""
    s.start_desktop(logind_error=REFUSED, logind_delay_s=6)
    s.start_app(args=["--in", "0:00:02"])
    check(wait_until(lambda: s.power_off_calls(), 8), "no first PowerOff")
    code, output = s.run_again("--in", "0:00:02")
    check(code == 0, f"the later start ended with {code}: {output!r}")
    # Due about 2 s later, while the first is unanswered; asked once the first
    # is refused, about 6 s after it went out.
    check(wait_until(lambda: len(s.power_off_calls()) >= 2, 15),
          f"the countdown that fell due meanwhile was never asked for: {s.power_off_calls()}")
    check(s.power_off_calls() == ["False", "False"], f"calls: {s.power_off_calls()}")


@scenario
def power_off_check(s):
    """A power-off that logind would refuse is told as it is armed: a message
    box, and the reason in the icon's hint while armed; where it would go
    through, neither."""
    s.start_desktop(tray="watcher")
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


@scenario
def sleep_held_while_armed(s):
    """While a power-off is armed the desktop's power manager and logind (where
    it suspends an idle machine itself) are asked to hold off idle sleep, with
    the program's name and the moment, and are let go at a pause and a reset;
    a schedule that may sleep asks nothing."""
    s.start_desktop(logind_idle_action="suspend")
    s.start_power_manager()
    s.start_app(faketime="@2026-12-17 21:00:00")
    arm_countdown(s, "2", "30", "0")  # 2:30:00, so 23:30
    # The seconds that passed before the arming show in the moment.
    held = 'Inhibit "Zhasník systému" "Čeká na vypnutí počítače ve 23:30'

    def asked(*calls):
        said = s.power_manager_calls()
        return len(said) == len(calls) and all(a.startswith(c) for a, c in zip(said, calls))
    check(wait_until(lambda: asked(held), 10),
          f"armed, the power manager was asked: {s.power_manager_calls()}")
    check(wait_until(lambda: [why[:33] for why in s.logind_idle_inhibitors()]
                     == ["Čeká na vypnutí počítače ve 23:30"], 10),
          f"armed, logind holds {s.logind_idle_inhibitors()}")
    s.keys("alt+p")
    check(wait_until(lambda: asked(held, "UnInhibit 1"), 10),
          f"paused, the power manager was asked: {s.power_manager_calls()}")
    check(wait_until(lambda: s.logind_idle_inhibitors() == [], 10),
          f"paused, logind holds {s.logind_idle_inhibitors()}")
    s.keys("alt+o")  # P&okračovat: held again
    check(wait_until(lambda: asked(held, "UnInhibit 1", held), 10),
          f"continued, the power manager was asked: {s.power_manager_calls()}")
    s.keys("alt+r")
    check(wait_until(lambda: asked(held, "UnInhibit 1", held, "UnInhibit 2"), 10),
          f"reset, the power manager was asked: {s.power_manager_calls()}")
    code, output = s.run_again("--in", "1:00:00", "--allow-sleep")
    check(code == 0, f"the later start ended with {code}: {output}")
    time.sleep(2)
    check(len(s.power_manager_calls()) == 4,
          f"--allow-sleep, the power manager was asked: {s.power_manager_calls()}")
    check(s.logind_idle_inhibitors() == [], f"--allow-sleep, logind holds "
          f"{s.logind_idle_inhibitors()}")
    check(s.power_off_calls() == [], "unexpected PowerOff")
    s.exit_with_alt_k()


@scenario
def hung_system_bus_many_armings(s):
    """Armed again and again (a script's later starts) while the system bus
    hangs: one connection attempt and one check at a time, not a thread and
    a descriptor for each; once the bus answers, the latest arming powers off."""
    s.start_desktop()
    s.start_app()
    pid = s.app_pid()
    bus = s.helper_pid(s.buses["system"])
    os.kill(bus, signal.SIGSTOP)
    try:
        for _ in range(40):
            code, output = s.run_again("--in", "0:10:00")
            check(code == 0, f"a later start while the bus hangs: {code} {output!r}")
        threads = len(os.listdir(f"/proc/{pid}/task"))
        descriptors = len(os.listdir(f"/proc/{pid}/fd"))
        code, output = s.run_again("--in", "0:00:03")
        check(code == 0, f"the last later start: {code} {output!r}")
        time.sleep(4)  # due, and waiting for the bus
    finally:
        os.kill(bus, signal.SIGCONT)
    # Qt's own few threads, and one connecting: not one for each arming.
    check(threads < 15 and descriptors < 40,
          f"{threads} threads and {descriptors} descriptors after 40 armings")
    check(wait_until(lambda: s.power_off_calls(), 30), "no PowerOff once the bus answered again")
    time.sleep(2)
    check(s.power_off_calls() == ["False"], f"calls: {s.power_off_calls()}")
    check(s.app.poll() is None, "the program ended when the bus came back")
    s.exit_with_alt_k()


@scenario
def waits_out_a_blocking_program(s):
    """A power-off that logind refuses for another program's inhibitor waits
    for it: the tray hint and --status say what for, and once the inhibitor
    is gone the program looks again within half a minute and warns once
    more; a --cancel then ends it, and nothing more is asked of logind."""
    s.start_display()
    s.start_buses(logind_error=("org.freedesktop.login1.BlockedByInhibitorLock",
                                "Operation inhibited by \"Záloha\""))
    s.start_sni_watcher()
    s.start_notification_service(capabilities=["actions", "body"])
    registered = len(s.sni_registrations())
    s.start_app(args=["--hidden"], wait_for_window=False)
    item = s.sni_item(after=registered)
    code, output = s.run_again("--in", "0:00:03", "--hidden")
    check(code == 0, f"the later start ended with {code}: {output}")
    # Blocked from now on: the refusal at the moment finds the blocker.
    s.logind_would("challenge", [("shutdown", "Záloha", "kopíruje disk", "block")])
    check(wait_until(lambda: s.power_off_calls(), 15), "no PowerOff at the moment")
    waiting = "Čeká, až skončí Záloha (kopíruje disk)"
    wrong = s.sni_state(item, "Zhasník je spuštěn\n" + waiting, True)
    check(wrong is None, f"waiting, the icon shows {wrong}")
    code, output = s.run_again("--status")
    check(code == 0 and "Vypnutí čeká, až skončí Záloha (kopíruje disk)." in output,
          f"--status while waiting: {code} {output!r}")
    box = wait_until(s.message_box, 10)
    check(box, "no box for the refusal")
    warned = len([n for n in s.notifications() if "Počítač se za minutu vypne." in n])
    # The backup ends; logind would now go through.
    s.logind_would("yes")
    s._mock_call("AddMethod", "org.freedesktop.login1.Manager", "PowerOff", "b", "", "")
    check(wait_until(lambda: len([n for n in s.notifications()
                                  if "Počítač se za minutu vypne." in n]) > warned, 40),
          "no warning once the blocking program ended")
    wrong = s.sni_state(item, "Zhasník je spuštěn", True)
    check(wrong is None, f"warned again, the icon shows {wrong}")
    code, output = s.run_again("--cancel")
    check(code == 0, f"--cancel after the wait: {code} {output!r}")
    time.sleep(2)
    check(s.power_off_calls() == ["False"], f"calls: {s.power_off_calls()}")


@scenario
def session_manager_holds_sleep(s):
    """The real gnome-session (GNOME's gsd-power asks it) and mate-session
    (mate-power-manager asks it) hold off suspend while a power-off is armed,
    for a program started plainly, outside any app scope; one that takes the
    name over while armed is asked anew; a cancel lets go. The portal alone
    left gnome-session without an application id, which it refuses."""
    s.start_desktop()
    gnome = s.start_session_manager("gnome-session")
    check(s.session_inhibited(4) is False, "gnome-session held suspend before anything asked")
    s.start_app(args=["--in", "2:00", "--hidden"], wait_for_window=False)
    check(wait_until(lambda: s.session_inhibited(4), 10),
          "armed, gnome-session does not hold suspend")
    check(s.session_inhibited(8) is False, "the screen would not blank: idle is held too")
    s.stop(gnome)
    s.start_session_manager("mate-session")
    check(wait_until(lambda: s.session_inhibited(4), 10),
          "armed, the session manager that came next does not hold suspend")
    code, output = s.run_again("--cancel")
    check(code == 0, f"--cancel: {code} {output!r}")
    check(wait_until(lambda: s.session_inhibited(4) is False, 10),
          "cancelled, mate-session still holds suspend")
    check(s.power_off_calls() == [], "unexpected PowerOff")
