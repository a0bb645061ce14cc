#!/usr/bin/python3
"""Idle cost: CPU time the program uses over a span while its window is shown
and idle, and while it is hidden to the tray and animating, as a percentage
of one core. Runs the built program in a private Xvfb with trayer and a fake
logind.

Usage: idle_cost.py --binary build/bench/app/zhasnik [--seconds 60]
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import e2e  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """utime + stime of the process that runs the program (the child of `timeout`)."""
    children = open(f"/proc/{pid}/task/{pid}/children").read().split()
    target = int(children[0]) if children else pid
    fields = open(f"/proc/{target}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def measure(session, seconds):
    pid = session.app.pid
    before, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    after, t1 = cpu_seconds(pid), time.monotonic()
    return 100.0 * (after - before) / (t1 - t0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/bench/app/zhasnik")
    parser.add_argument("--seconds", type=int, default=60)
    args = parser.parse_args()
    s = e2e.Session(os.path.abspath(args.binary))
    try:
        s.start_display()
        s.start_buses()
        s.start_tray()
        s.start_app()
        time.sleep(3)  # past start-up
        shown = measure(s, args.seconds)
        e2e.arm_countdown(s, "5")
        time.sleep(0.5)
        s.keys("alt+m")
        e2e.check(e2e.wait_until(lambda: not s.mapped(s.main_window()), 5), "did not hide")
        time.sleep(1)
        animating = measure(s, args.seconds)
        print(f"idle cost over {args.seconds} s, % of one core ({os.cpu_count()} cores)")
        print(f"  shown, idle:               {shown:6.3f} %")
        print(f"  hidden to tray, animating: {animating:6.3f} %")
    finally:
        s.close()


if __name__ == "__main__":
    main()
