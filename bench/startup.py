#!/usr/bin/python3
"""Start-up: process start to the main window's first frame, and peak RSS, for
the program's start-up path and for a bare Qt Widgets window, alternated, in
one private Xvfb. Prints medians and the ratios program/bare.

Usage: startup.py --build build/bench [--runs 15]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import e2e  # noqa: E402  the session helpers: Xvfb, buses, cleanup by PID


def one_run(session, binary):
    env = dict(session.env, QT_QPA_PLATFORM="xcb")
    started = time.monotonic_ns()
    proc = subprocess.Popen(["timeout", "30", binary], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    out, _ = proc.communicate(timeout=40)
    frame = [line for line in out.decode().splitlines() if line.startswith("first-frame-ns")]
    if not frame:
        raise RuntimeError(f"{binary} printed no first frame")
    return (int(frame[0].split()[1]) - started) / 1e6


def peak_rss_kib(session, binary):
    env = dict(session.env, QT_QPA_PLATFORM="xcb")
    pid = os.fork()
    if pid == 0:
        os.execvpe("timeout", ["timeout", "30", binary], env)
    _, _, usage = os.wait4(pid, 0)
    return usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    ours = os.path.join(args.build, "bench", "bench_zhasnik_window")
    bare = os.path.join(args.build, "bench", "bench_bare_window")
    session = e2e.Session(ours)
    try:
        session.start_display()
        session.start_buses()
        times = {ours: [], bare: []}
        rss = {ours: [], bare: []}
        for _ in range(2):  # warm the file cache
            one_run(session, ours)
            one_run(session, bare)
        for _ in range(args.runs):
            for binary in (ours, bare):
                times[binary].append(one_run(session, binary))
                rss[binary].append(peak_rss_kib(session, binary))
        t_ours, t_bare = statistics.median(times[ours]), statistics.median(times[bare])
        r_ours, r_bare = statistics.median(rss[ours]), statistics.median(rss[bare])
        print(f"start-up to first frame, median of {args.runs} alternated runs, "
              f"{os.cpu_count()} cores")
        print(f"  zhasnik {t_ours:8.1f} ms | bare window {t_bare:8.1f} ms | "
              f"ratio {t_ours / t_bare:.2f}")
        print(f"  peak RSS: zhasnik {r_ours / 1024:6.1f} MiB | bare window {r_bare / 1024:6.1f} MiB"
              f" | ratio {r_ours / r_bare:.2f}")
    finally:
        session.close()


if __name__ == "__main__":
    main()
