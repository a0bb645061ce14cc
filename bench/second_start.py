#!/usr/bin/python3
"""A later start of the program hands its command line to the one that runs
and exits: process start to exit of `zhasnik` (no arguments, and with
--in 1:00:00) while a first `zhasnik` runs, beside a bare Qt Widgets window's
start-up to its first frame, alternated, in one private Xvfb. Prints medians
and the ratios later start/bare window.

Usage: second_start.py --build build/bench [--runs 21]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import harness  # noqa: E402  the session helpers: Xvfb, buses, cleanup by PID
from startup import one_run  # noqa: E402  the bare window's start-up to first frame


def later_start(session, binary, *args):
    env = dict(session.env, QT_QPA_PLATFORM="xcb")
    started = time.monotonic_ns()
    code = subprocess.run(harness.timed(30, [binary, *args]), env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=40).returncode
    if code != 0:
        raise RuntimeError(f"a later start ended with {code}")
    return (time.monotonic_ns() - started) / 1e6


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--runs", type=int, default=21)
    args = parser.parse_args()
    program = os.path.join(args.build, "app", "zhasnik")
    bare = (os.path.join(args.build, "bench", "bench_bare_window"),)
    session = harness.Session(program)
    try:
        session.start_display()
        session.start_buses()
        session.start_app()
        kinds = ("plain", "rearm", "bare")
        times = {k: [] for k in kinds}
        for _ in range(2):  # warm the file cache
            later_start(session, program)
            one_run(session, bare)
        for _ in range(args.runs):
            times["plain"].append(later_start(session, program))
            times["rearm"].append(later_start(session, program, "--in", "1:00:00"))
            times["bare"].append(one_run(session, bare))
        t = {k: statistics.median(v) for k, v in times.items()}
        print(f"later start to exit, median of {args.runs} alternated runs, {os.cpu_count()} cores")
        print(f"  zhasnik (to the front) {t['plain']:6.1f} ms (ratio {t['plain'] / t['bare']:.2f})"
              f" | zhasnik --in 1:00:00 {t['rearm']:6.1f} ms (ratio {t['rearm'] / t['bare']:.2f})"
              f" | bare window to first frame {t['bare']:6.1f} ms")
        session.exit_with_alt_k()
    finally:
        session.close()


if __name__ == "__main__":
    main()
