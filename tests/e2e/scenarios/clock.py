"""The clock and the time zone: clock-time targets, a clock moved or stepped
over, a zone changed."""

import datetime
import os
import shutil
import time

from harness import check, multiarch_path, need_root, preloading_faketime, scenario, wait_until


MOVE_ZONE = r'mount --bind "$0" /etc/localtime && exec "$@"'


@scenario
def zone_change(s):
    """The system's time zone changed while the program runs: the clock
    follows it, and a clock time in the new zone fires; the change stepped the
    clock over the warning's second, so the warning comes at once and the
    moment a minute after it."""
    need_root("unshare", why="a private mount namespace")
    from zoneinfo import ZoneInfo
    s.start_desktop()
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
    changed = time.monotonic()

    def said():
        return s.run_again("--status")[1]
    check(wait_until(lambda: "zbývá 0:00:5" in said() or "zbývá 0:01:00" in said(), 10),
          f"the moment did not move a minute past the warning: {said()!r}")
    check(wait_until(lambda: s.power_off_calls(), 80),
          f"no PowerOff a minute after {target:%H:%M:%S} Tokyo time after the zone changed")
    waited = time.monotonic() - changed
    check(waited >= 50, f"the PowerOff came {waited:.0f} s after the warning, not a minute")
    s.exit_with_alt_k()


def movable_clock(s, clock):
    """The program's wall clock at `clock` today, as an offset from the
    machine's in a file it reads at each call (libfaketime), so that it can
    be moved; the timers keep to real time. The environment to start it
    with, and a function that moves it to another clock time."""
    stamp = os.path.join(s.tmp, "faketime")

    def move(to):
        wanted = datetime.datetime.combine(datetime.date.today(), datetime.time.fromisoformat(to))
        offset = (wanted - datetime.datetime.now()).total_seconds()
        with open(stamp, "w", encoding="utf-8") as f:
            f.write(f"{offset:+.3f}\n")
        return time.monotonic()
    move(clock)
    return {"LD_PRELOAD": multiarch_path("faketime/libfaketime.so.1"),
            "FAKETIME_TIMESTAMP_FILE": stamp, "FAKETIME_NO_CACHE": "1",
            "FAKETIME_DONT_FAKE_MONOTONIC": "1", **preloading_faketime(s.env)}, move


def check_fired_at_two(s, moved, seconds_left):
    """The PowerOff for 14:00:00 came, and not before the clock, moved at
    `moved` with `seconds_left` to go, showed it. How much later is the
    machine's business: a busy one is slow to start the request."""
    check(wait_until(lambda: s.power_off_calls(), seconds_left + 30), "no PowerOff at 14:00:00")
    fired_after = time.monotonic() - moved
    check(fired_after >= seconds_left - 1,
          f"fired {fired_after:.1f} s after the clock was moved to {seconds_left} s before it")


@scenario
def clock_time(s):
    """A clock time armed from the keyboard powers off when the clock shows it."""
    s.start_desktop()
    # Far from the target while the keys are typed, however slowly the
    # program takes them; then moved close to it. Moved over the warning's
    # second, the warning would move the moment a minute on (zone_change
    # shows that): with none, the moment stays.
    env, move = movable_clock(s, "13:50:00")
    s.start_app(args=["--no-warning"], extra_env=env)
    # Clock-time mode from the keyboard: Tab to the selected mode item, Up.
    s.keys("Tab", "Tab", "Tab", "Up")
    # Back to the picker and type the target 14:00:00.
    s.keys("shift+Tab", "shift+Tab", "1", "4", "Right", "0", "0", "Right", "0", "0", "alt+s")
    check_fired_at_two(s, move("13:59:40"), 20)
    s.exit_with_alt_k()


@scenario
def cli_at(s):
    """--at 14:00 powers off once, when the clock shows it."""
    s.start_desktop()
    env, move = movable_clock(s, "13:50:00")
    # Armed before the window shows; no warning, whose second the move steps over.
    s.start_app(args=["--at", "14:00", "--no-warning"], extra_env=env)
    check_fired_at_two(s, move("13:59:54"), 6)
    time.sleep(1.5)
    check(len(s.power_off_calls()) == 1, f"calls: {s.power_off_calls()}")
    s.exit_with_alt_k()


@scenario
def clock_stepped_over(s):
    """The wall clock stepped forward over a clock-time target while the
    machine runs: the power-off comes then, not a day later. Stepped on by
    two days (NTP putting right a clock days behind), the target's next
    coming is still ahead: no power-off then."""
    s.start_desktop()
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
