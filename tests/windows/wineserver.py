#!/usr/bin/python3
"""Waits for a Wine prefix's wineserver to listen, for scripts/test and
wine_e2e.py alike: Wine's programs must find the server up, or they race it
for its folder. Fails loudly when it does not come up.

Usage: wineserver.py PREFIX [SECONDS]
"""

import os
import sys
import time


class NotListening(RuntimeError):
    pass


def listening(prefix):
    try:
        with open(os.path.join(prefix, "wineserver"), encoding="ascii") as f:
            folder = os.path.join("/tmp", f.read().strip())
        return any(os.path.exists(os.path.join(folder, d, "socket"))
                   for d in os.listdir(folder) if d.startswith("server-"))
    except OSError:
        return False


def wait_listening(prefix, seconds=10.0):
    deadline = time.monotonic() + seconds
    while not listening(prefix):
        if time.monotonic() > deadline:
            raise NotListening(f"the wineserver of {prefix} did not come up in {seconds:g} s")
        time.sleep(0.1)


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        wait_listening(argv[1], float(argv[2]) if len(argv) == 3 else 10.0)
    except NotListening as error:
        print(f"wineserver.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
