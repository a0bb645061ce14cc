"""The end-to-end harness: a session of the built program in a real X server
(Xvfb) or a headless Wayland compositor, with private session and system
buses, a fake logind, and whatever a scenario adds (a tray host, a window
manager, a notification service, a panel). Every helper process is started
under `timeout`, dies with the script, and is stopped by its PID when the
scenario ends, pass or fail.

Scenarios live in scenarios/, one file a topic, and register themselves with
@scenario; e2e.py runs one by name. The benches and the Wine scenarios use
the same Session.

Its parts, by kind: common (the registry, the programs table, checks and
waits), processes (helpers and the program), buses (the D-Bus stand-ins),
desktops (X, trays, panels, window managers, compositors), driving (keys,
clicks, windows, screenshots); session.py puts them together, wayland.py
the Wayland session."""

import argparse
import os
import sys

from .common import *  # noqa: F401,F403  the names scenarios use as harness.X
from .common import _die_with_parent  # noqa: F401  (the Wine scenarios use it)
from .common import HELPER_LIMIT_S, LIMITS, SCENARIOS, SKIPPED, WAYLAND_SCENARIOS, Failure, Skip
from .driving import arm_countdown  # noqa: F401
from .session import Session
from .wayland import WaylandSession


def run_scenario(session, name, scenario):
    """Runs one scenario and reports it; every process of the session is
    stopped afterwards, pass or fail. Returns the exit code."""
    try:
        scenario(session)
    except Skip as skip:
        print(f"skipped {name}: {skip}")
        return SKIPPED
    except Failure as failure:
        print(f"FAILED {name}: {failure}")
        if session.app is not None:
            print(session.app_output())
        print(session.helper_logs())
        return 1
    except BaseException:
        print(f"FAILED {name}: the harness itself broke; the helpers printed:\n"
              + session.helper_logs())
        raise
    finally:
        session.close()
    print(f"passed {name}")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary")
    parser.add_argument("--list", action="store_true",
                        help="print the scenarios' names, each with its limit in seconds")
    parser.add_argument("scenario", nargs="?", choices=sorted({**SCENARIOS, **WAYLAND_SCENARIOS}))
    args = parser.parse_args()
    if args.list:
        print("\n".join(f"{name} {LIMITS.get(name, HELPER_LIMIT_S)}"
                        for name in list(SCENARIOS) + list(WAYLAND_SCENARIOS)))
        return 0
    if not args.binary or not args.scenario:
        parser.error("--binary and a scenario are needed")
    if args.scenario in WAYLAND_SCENARIOS:
        if os.geteuid() != 0:
            print(f"skipped {args.scenario}: it needs root (to run the session as nobody)")
            return SKIPPED
        return run_scenario(WaylandSession(os.path.abspath(args.binary)), args.scenario,
                            WAYLAND_SCENARIOS[args.scenario])
    limit_s = LIMITS.get(args.scenario, HELPER_LIMIT_S)
    return run_scenario(Session(os.path.abspath(args.binary), helper_limit_s=limit_s),
                        args.scenario,
                        SCENARIOS[args.scenario])


if __name__ == "__main__":
    sys.exit(main())
