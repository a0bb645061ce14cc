#!/usr/bin/python3
"""Runs one end-to-end scenario of the built program by name, or lists them.

Usage: e2e.py --binary PATH SCENARIO
       e2e.py --list

The harness is the harness/ package; the scenarios are in scenarios/, one file a
topic (the power-off, the clock, later starts and the channel, the tray and
window managers, the warning, desktops and accessibility, the display)."""

import importlib
import pkgutil
import sys

import harness
import scenarios

# Every topic file in scenarios/ registers its scenarios: found, not listed,
# so that a new file cannot be left out.
for _topic in pkgutil.iter_modules(scenarios.__path__):
    importlib.import_module(f"scenarios.{_topic.name}")

if __name__ == "__main__":
    sys.exit(harness.main())
