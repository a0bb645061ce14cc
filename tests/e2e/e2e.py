#!/usr/bin/python3
"""Runs one end-to-end scenario of the built program by name, or lists them.

Usage: e2e.py --binary PATH SCENARIO
       e2e.py --list

The harness is harness.py; the scenarios are in scenarios/, one file a
topic (the power-off, the clock, later starts and the channel, the tray and
window managers, the warning, desktops and accessibility)."""

import sys

import harness
from scenarios import clock, desktops, power_off, starts, tray_wm, warning  # noqa: F401  register

if __name__ == "__main__":
    sys.exit(harness.main())
