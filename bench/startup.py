#!/usr/bin/python3
"""Start-up: process start to the main window's first frame, and peak RSS, for
the program's start-up path and for a bare Qt Widgets window, alternated, in
one private Xvfb. Prints medians and the ratios program/bare.

Usage: startup.py --build build/bench [--runs 30]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import harness  # noqa: E402  the session helpers: Xvfb, buses, cleanup by PID


def one_run(session, binary):
    env = dict(session.env, QT_QPA_PLATFORM="xcb")
    started = time.monotonic_ns()
    proc = subprocess.Popen(harness.timed(30, list(binary)), env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    out, _ = proc.communicate(timeout=40)
    frame = [line for line in out.decode().splitlines() if line.startswith("first-frame-ns")]
    if not frame:
        raise RuntimeError(f"{binary} printed no first frame")
    return (int(frame[0].split()[1]) - started) / 1e6


def peak_rss_kib(session, binary):
    env = dict(session.env, QT_QPA_PLATFORM="xcb")
    # subprocess, not a bare fork: a child that failed to exec must never run
    # on into main()'s clean-up and stop this session's Xvfb and buses.
    proc = subprocess.Popen(harness.timed(30, list(binary)), env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    # Reaped here for its resource usage; Popen is told, so it waits no more.
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError(f"{binary} ended with {proc.returncode}")
    return usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--runs", type=int, default=30)
    args = parser.parse_args()
    ours = (os.path.join(args.build, "bench", "bench_zhasnik_window"),)
    bare = (os.path.join(args.build, "bench", "bench_bare_window"),)
    text = (bare[0], "--text")
    session = harness.Session(ours[0])
    try:
        session.start_display()
        session.start_buses()
        kinds = (ours, bare, text)
        times = {k: [] for k in kinds}
        rss = {k: [] for k in kinds}
        for _ in range(2):  # warm the file cache
            for k in kinds:
                one_run(session, k)
        for _ in range(args.runs):
            for k in kinds:
                times[k].append(one_run(session, k))
                rss[k].append(peak_rss_kib(session, k))
        # Each round's own ratio as well: a shared machine that slows for a
        # while slows the runs of one round alike.
        paired = {k: statistics.median(a / b for a, b in zip(times[ours], times[k]))
                  for k in (bare, text)}
        t = {k: statistics.median(v) for k, v in times.items()}
        r = {k: statistics.median(v) / 1024 for k, v in rss.items()}
        print(f"start-up to first frame, median of {args.runs} alternated runs, "
              f"{os.cpu_count()} cores")
        print(f"  zhasnik {t[ours]:7.1f} ms | bare window {t[bare]:7.1f} ms (ratio "
              f"{t[ours] / t[bare]:.2f}) | bare window with text {t[text]:7.1f} ms (ratio "
              f"{t[ours] / t[text]:.2f})")
        print(f"  median of each round's ratio: bare window {paired[bare]:.2f} | "
              f"bare window with text {paired[text]:.2f}")
        print(f"  peak RSS: zhasnik {r[ours]:5.1f} MiB | bare window {r[bare]:5.1f} MiB (ratio "
              f"{r[ours] / r[bare]:.2f}) | bare window with text {r[text]:5.1f} MiB (ratio "
              f"{r[ours] / r[text]:.2f})")
    finally:
        session.close()


if __name__ == "__main__":
    main()
