#!/usr/bin/python3
"""Reads the accessibility tree over AT-SPI, as a screen reader would, and
prints as JSON: the applications, the roles of focusable shown objects
without a name, and the spin button's name and text (the time picker).
Run with the session bus of the desktop under test in the environment.
With --press NAME, presses the menu item NAME instead (a "&" in its text
aside); its answer comes only once what it opened has closed. With --alert,
prints the shown alerts: each one's name and its buttons, each with its name
and its place on the screen (x, y, width, height). With --buttons APP, prints
the shown buttons of the application APP (another program's, a panel's) the
same way.

Usage: atspi_probe.py [--press NAME | --alert | --buttons APP]"""

import json
import sys

import pyatspi  # Debian's python3-pyatspi

MAX_DEPTH = 30


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    out = {"apps": [], "unnamed": [], "picker": None}

    def walk(node, depth):
        if node is None or depth > MAX_DEPTH:
            return
        states = node.getState()
        role = node.getRoleName()
        if (states.contains(pyatspi.STATE_FOCUSABLE) and states.contains(pyatspi.STATE_SHOWING)
                and not node.name.strip()):
            out["unnamed"].append(role)
        if role == "spin button":
            try:
                text = node.queryText().getText(0, -1)
            except NotImplementedError:
                text = None
            out["picker"] = {"name": node.name, "text": text}
        for i in range(node.childCount):
            walk(node.getChildAtIndex(i), depth + 1)

    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None:
            out["apps"].append(app.name)
            walk(app, 0)
    print(json.dumps(out, ensure_ascii=False))


def press(name):
    desktop = pyatspi.Registry.getDesktop(0)

    def find(node, depth):
        if node is None or depth > MAX_DEPTH:
            return None
        if node.getRoleName() == "menu item" and node.name.replace("&", "") == name:
            return node
        for i in range(node.childCount):
            found = find(node.getChildAtIndex(i), depth + 1)
            if found is not None:
                return found
        return None

    for i in range(desktop.childCount):
        item = find(desktop.getChildAtIndex(i), 0)
        if item is not None:
            item.queryAction().doAction(0)
            return 0
    print(f"no menu item {name!r}", file=sys.stderr)
    return 1


def buttons_under(node, into, keep=lambda node: True, depth=0):
    """Each push button under `node` that `keep` takes, with its name and
    its place on the screen (x, y, width, height)."""
    if node is None or depth > MAX_DEPTH:
        return
    if node.getRoleName() == "push button" and keep(node):
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        into.append({"name": node.name, "at": [box.x, box.y, box.width, box.height]})
    for i in range(node.childCount):
        buttons_under(node.getChildAtIndex(i), into, keep, depth + 1)


def alerts():
    desktop = pyatspi.Registry.getDesktop(0)
    found = []

    def walk(node, depth):
        if node is None or depth > MAX_DEPTH:
            return
        if node.getRoleName() == "alert" and node.getState().contains(pyatspi.STATE_SHOWING):
            alert = {"name": node.name, "buttons": []}
            buttons_under(node, alert["buttons"])
            found.append(alert)
            return
        for i in range(node.childCount):
            walk(node.getChildAtIndex(i), depth + 1)

    for i in range(desktop.childCount):
        walk(desktop.getChildAtIndex(i), 0)
    print(json.dumps(found, ensure_ascii=False))


def buttons_of(app_name):
    desktop = pyatspi.Registry.getDesktop(0)
    found = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == app_name:
            try:
                buttons_under(app, found, lambda node: node.name and node.getState().contains(
                    pyatspi.STATE_SHOWING))
            except Exception:  # noqa: BLE001 - a node went while it was read: asked again
                found.clear()
    print(json.dumps(found, ensure_ascii=False))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--buttons":
        sys.exit(buttons_of(sys.argv[2]))
    if len(sys.argv) == 3 and sys.argv[1] == "--press":
        sys.exit(press(sys.argv[2]))
    if len(sys.argv) == 2 and sys.argv[1] == "--alert":
        sys.exit(alerts())
    main()
