#!/usr/bin/python3
"""Idle cost: CPU time the program uses over a span while its window is shown
and idle, and while it is hidden to the tray and animating, as a percentage
of one core; beside it, a bare Qt program doing the same visible work (a label
updated once a second; a tray icon stepped every 40 ms), as the floor of what
Qt costs on this machine. CPU time is the scheduler's own account of every
thread (/proc/PID/task/*/schedstat), not tick sampling, which misjudges
processes that wake on timer ticks. Runs in a private Xvfb with trayer and a
fake logind.

Usage: idle_cost.py [--build build/bench] [--seconds 60]
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import harness  # noqa: E402


def program_pid(session):
    """The process under `timeout`."""
    pid = session.app.pid
    children = open(f"/proc/{pid}/task/{pid}/children").read().split()
    return int(children[0]) if children else pid


def cpu_ns(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            total += int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0])
        except FileNotFoundError:
            pass  # a thread that just ended
    return total


def measure(pid, seconds):
    before, t0 = cpu_ns(pid), time.monotonic()
    time.sleep(seconds)
    after, t1 = cpu_ns(pid), time.monotonic()
    return 100.0 * (after - before) / 1e9 / (t1 - t0)


def run(binary, seconds, setup, args=()):
    s = harness.Session(os.path.abspath(binary))
    try:
        s.start_display()
        s.start_buses()
        s.start_tray()
        if args:
            env = dict(s.env, QT_QPA_PLATFORM="xcb")
            s.app = s.start([s.binary, *args], env=env)
            time.sleep(3)
        else:
            s.start_app()
            time.sleep(3)
        setup(s)
        return measure(program_pid(s), seconds)
    finally:
        s.close()


def hide_armed(s):
    harness.arm_countdown(s, "5")
    time.sleep(0.5)
    s.keys("alt+m")
    harness.check(harness.wait_until(lambda: not s.mapped(s.main_window()), 5), "did not hide")
    time.sleep(1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--seconds", type=int, default=60)
    args = parser.parse_args()
    zhasnik = os.path.join(args.build, "app", "zhasnik")
    bare = os.path.join(args.build, "bench", "bench_bare_clock")
    shown = run(zhasnik, args.seconds, lambda s: None)
    bare_shown = run(bare, args.seconds, lambda s: None, args=["--clock"])
    animating = run(zhasnik, args.seconds, hide_armed)
    bare_animating = run(bare, args.seconds, lambda s: None, args=["--tray"])
    print(f"idle cost over {args.seconds} s, % of one core ({os.cpu_count()} cores)")
    print(f"  shown, idle:               zhasnik {shown:6.3f} % | bare Qt label {bare_shown:6.3f} %"
          f" | ratio {shown / bare_shown:.2f}")
    print(f"  hidden to tray, animating: zhasnik {animating:6.3f} % | bare Qt tray  "
          f"{bare_animating:6.3f} % | ratio {animating / bare_animating:.2f}")


if __name__ == "__main__":
    main()
