"""The desktops' real power managers, each deciding by its own idle timeout
whether to suspend: without the program they suspend the idle session, with
a power-off armed they do not, and after a cancel they do again. Each waits
out the daemon's least timeout three times, so each has a longer limit; they
run beside the other scenarios."""

import time

from harness import check, scenario, wait_until


def _suspends_unless_armed(s, idle_s, while_armed=lambda: None):
    """The three runs, with the daemon started and the session idle from now:
    (a) nothing armed: a suspend within the idle timeout; (b) armed: none for
    twice the timeout, and while_armed() checks what else the daemon would
    still do; (c) cancelled: a suspend again."""
    started = time.monotonic()
    check(wait_until(lambda: s.suspend_calls(), idle_s + 20),
          f"nothing armed, the power manager did not suspend (the rig fails); "
          f"{s.stub_calls()}")
    print(f"nothing armed, suspended after {time.monotonic() - started:.1f} s")
    s.start_app(args=["--in", "0:30:00", "--hidden"], wait_for_window=False)
    if not wait_until(lambda: s.run_again("--status")[0] == 0, 20):
        check(False, f"the program did not start: {s.run_again('--status')} {s.app_output()}")
    time.sleep(2)  # its hold is asked for at once; the answer may come later
    suspended = len(s.suspend_calls())
    s.user_acts()  # the session idle afresh from here, with the program armed
    while_armed()
    time.sleep(2 * idle_s)
    check(len(s.suspend_calls()) == suspended,
          f"armed, the power manager suspended: {s.suspend_calls()}")
    code, output = s.run_again("--cancel")
    check(code == 0, f"--cancel: {code} {output!r}")
    s.user_acts()
    started = time.monotonic()
    check(wait_until(lambda: len(s.suspend_calls()) > suspended, idle_s + 20),
          "cancelled, the power manager still does not suspend")
    print(f"cancelled, suspended after {time.monotonic() - started:.1f} s")
    check(s.power_off_calls() == [], f"unexpected PowerOff: {s.power_off_calls()}")
    check(s.stub_calls() == [], f"a power manager went round logind: {s.stub_calls()}")


@scenario(limit_s=420)
def xfce_power_manager_holds_off_idle_sleep(s):
    """xfce4-power-manager (its own org.freedesktop.PowerManagement, the X
    server's idle counter), suspending after a minute idle on mains."""
    s.start_desktop()
    s.start_upower()
    s.start_window_manager()
    s.start_xfce_power_manager(minutes=1)
    _suspends_unless_armed(s, 60)


@scenario(limit_s=480)
def mate_power_manager_holds_off_idle_sleep(s):
    """mate-power-manager, which asks only mate-session (IsInhibited), with
    the session idle after a minute and a suspend 20 s on."""
    s.start_desktop()
    s.start_upower()
    s.start_window_manager()
    s.start_mate_power_manager(idle_minutes=1, sleep_s=20)
    _suspends_unless_armed(s, 80)


@scenario(limit_s=300)
def gnome_power_manager_holds_off_idle_sleep(s):
    """GNOME's gsd-power, which asks gnome-session (InhibitedActions), with
    mutter's idle monitor, suspending after 20 s idle, for a program started
    from a terminal (outside any app scope, where the portal gives
    gnome-session no application id)."""
    s.start_desktop()
    s.start_upower()
    s.start_gsd_power(sleep_s=20)

    def screen_still_blanks():
        check(s.session_inhibited(4), "armed, gnome-session holds no suspend")
        check(s.session_inhibited(8) is False, "armed, the screen would not blank and lock")
    _suspends_unless_armed(s, 20, screen_still_blanks)


@scenario(limit_s=300)
def kde_power_manager_holds_off_idle_sleep(s):
    """KDE's PowerDevil, with the X server's idle counter, suspending after
    20 s idle on mains."""
    s.start_desktop()
    s.start_upower()
    s.start_window_manager("kwin")
    s.start_powerdevil(sleep_s=20)

    def screen_still_dims():
        # PowerDevil takes a hold on only once it has lasted 5 s.
        check(wait_until(lambda: s.powerdevil_inhibits(1), 10),
              "armed, PowerDevil holds no suspend")
        check(s.powerdevil_inhibits(4) is False, "armed, the screen would not dim nor go off")
    _suspends_unless_armed(s, 20, screen_still_dims)
