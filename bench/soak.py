#!/usr/bin/python3
"""Soak: a countdown of 1:30:00 under a wall clock sped up ten times
(faketime -f '@… x10'), in a private Xvfb with a fake logind: exactly one
PowerOff must arrive, when the sped-up clock says 1:30:00 have passed.

Usage: soak.py --binary build/bench/app/zhasnik [--hours 1 --minutes 30] [--speed 10]
"""

import argparse
import datetime
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import harness  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/bench/app/zhasnik")
    parser.add_argument("--hours", type=int, default=1)
    parser.add_argument("--minutes", type=int, default=30)
    parser.add_argument("--speed", type=int, default=10)
    args = parser.parse_args()
    duration = args.hours * 3600 + args.minutes * 60
    expected_real = duration / args.speed
    s = harness.Session(os.path.abspath(args.binary), helper_limit_s=int(expected_real + 300))
    try:
        s.start_display()
        s.start_buses()
        today = datetime.date.today().isoformat()
        s.start_app(faketime=f"@{today} 08:00:00 x{args.speed}", speed=args.speed)
        harness.arm_countdown(s, str(args.hours), f"{args.minutes:02d}")
        started = time.monotonic()
        harness.check(harness.wait_until(s.power_off_calls, expected_real + 120, step_s=0.2),
                      "no PowerOff")
        fired = time.monotonic() - started
        time.sleep(max(5.0, 30.0 / args.speed))
        calls = s.power_off_calls()
        error_fake = (fired - expected_real) * args.speed
        print(f"soak: {duration} s countdown at x{args.speed}: PowerOff after {fired:.2f} s real"
              f" (expected {expected_real:.1f} s), {error_fake:+.1f} s on the sped-up clock;"
              f" calls {calls}")
        harness.check(calls == ["False"], f"expected exactly one PowerOff(false), got {calls}")
        harness.check(abs(error_fake) <= 2 * args.speed, "PowerOff not at the right moment")
        print("soak passed")
    finally:
        s.close()


if __name__ == "__main__":
    main()
