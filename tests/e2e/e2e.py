#!/usr/bin/python3
"""Runs one end-to-end scenario of the built program by name, or lists them.

Usage: e2e.py --binary PATH SCENARIO
       e2e.py --list

The harness is the harness/ package; the scenarios are in scenarios/, one file a
topic (the power-off, the clock, later starts and the channel, the tray and
window managers, the warning, desktops and accessibility, the display)."""

import sys

import harness
from scenarios import (  # noqa: F401  each registers its scenarios
    clock, desktops, display, power_off, starts, tray_wm, warning)

if __name__ == "__main__":
    sys.exit(harness.main())
