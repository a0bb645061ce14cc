#!/usr/bin/python3
"""The program's resident memory over many arm/cancel cycles, each through
two later starts (--in 1:00:00, then --cancel), as a script that drives it
would: RSS every --every cycles, and the slope after the first hundred. On
the sanitized `dev` build the end is an ordinary exit, so LeakSanitizer
reports what the cycles left unfreed (it prints nothing where nothing leaked).

Usage: rss_cycles.py --binary build/bench/app/zhasnik [--cycles 1000] [--every 100]
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import harness  # noqa: E402


def rss_kib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/bench/app/zhasnik")
    parser.add_argument("--cycles", type=int, default=1000)
    parser.add_argument("--every", type=int, default=100)
    args = parser.parse_args()
    s = harness.Session(os.path.abspath(args.binary), helper_limit_s=args.cycles * 4 + 120)
    try:
        s.start_display()
        s.start_buses()
        s.start_app()
        pid = s.app_pid()
        time.sleep(1)
        samples = [(0, rss_kib(pid))]
        print(f"cycle 0: {samples[0][1]} KiB", flush=True)
        for cycle in range(1, args.cycles + 1):
            for later in (("--in", "1:00:00", "--hidden"), ("--cancel",)):
                code, output = s.run_again(*later)
                harness.check(code in (0, 1), f"cycle {cycle}, {later}: {code} {output!r}")
            if cycle % args.every == 0:
                samples.append((cycle, rss_kib(pid)))
                print(f"cycle {cycle}: {samples[-1][1]} KiB", flush=True)
        first = next((kib for c, kib in samples if c >= 100), samples[0][1])
        last_cycle, last = samples[-1]
        if last_cycle > 100:
            print(f"after the first 100: {(last - first) / (last_cycle - 100):.3f} KiB a cycle")
        print(f"in all: {last - samples[0][1]:+d} KiB over {last_cycle} cycles")
        s.keys("alt+m")  # the window back (the last start hid it), then the ordinary end
        s.run_again()
        time.sleep(1)
        s.exit_with_alt_k()
        leaks = [line for line in s.app_output().splitlines()
                 if "LeakSanitizer" in line or "SUMMARY" in line]
        print("\n".join(leaks) if leaks else "no leak reported at the exit")
    finally:
        s.close()


if __name__ == "__main__":
    main()
