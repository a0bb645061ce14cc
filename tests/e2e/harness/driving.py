"""Driving the program as a user does and reading what shows: X windows,
keys and clicks, AT-SPI, screenshots, the boxes."""

import json
import os
import re
import subprocess
import sys
import time

from .common import (ABOUT_TITLE, BOX_TITLE, E2E_DIR, PATIENCE, TITLE, Failure, check, command,
                     timed, wait_until)


class Driving:
    """Part of Session (session.py); the methods need its attributes."""

    def start_accessibility(self):
        """The accessibility bus, and Qt's accessibility on for the program."""
        self.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        check(wait_until(lambda: self._session_bus().name_has_owner("org.a11y.Bus"), 10),
              "the accessibility bus did not come up")
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"

    def press_menu_item(self, name):
        """Presses the program's menu item `name` over AT-SPI, as a screen
        reader would (there is no keyboard to fake on Wayland). The press of
        one that opens a modal box is answered only once the box closes: the
        probe is left running, and stopped with the session."""
        self.start([sys.executable, os.path.join(E2E_DIR, "atspi_probe.py"), "--press", name])

    def atspi_probe(self, *args):
        """What atspi_probe.py prints with `args`, read as JSON."""
        result = subprocess.run(timed(30, [sys.executable, os.path.join(E2E_DIR, "atspi_probe.py")]
                                      + list(args)),
                                env=self.env, capture_output=True, timeout=40)
        check(result.returncode == 0, "the probe failed: " + result.stderr.decode()[-2000:])
        return json.loads(result.stdout)

    def pixel(self, x, y):
        """The colour (red, green, blue, 0–255) at a point of the X screen."""
        out = self.x("import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-")
        found = re.search(r"\((\d+),(\d+),(\d+)", out.splitlines()[-1] if out else "")
        check(found, f"no pixel read at {x},{y}: {out!r}")
        return tuple(int(v) for v in found.groups())

    def program_at(self, point):
        """Whether the program's light grey shows at `point`, rather than the
        dark desktop of the nested compositor."""
        return min(self.pixel(*point)) > 150

    def click_at(self, point):
        """A click at a point: the pointer goes there first, and presses only
        once the client under it can have been told that it entered."""
        self.x("xdotool", "mousemove", *map(str, point))
        time.sleep(0.3)
        self.x("xdotool", "click", "1")

    def x(self, *args, timeout=10):
        result = subprocess.run(command(args), env=self.env, capture_output=True,
                                timeout=timeout)
        return result.stdout.decode(errors="replace")

    def window_ids(self, *query):
        return [int(w) for w in self.x("xdotool", "search", *query).split()]

    def windows_named(self, title):
        """The program's windows whose title is `title`, whole."""
        return self.window_ids("--name", "^" + re.escape(title) + "$")

    def main_windows(self):
        return self.windows_named(TITLE)

    def main_window(self):
        ids = self.main_windows()
        return ids[0] if ids else None

    def info(self, window):
        fields = {}
        for line in self.x("xwininfo", "-id", str(window)).splitlines():
            if ":" in line:
                key, _, value = line.strip().partition(":")
                fields[key.strip()] = value.strip()
        return fields

    def mapped(self, window):
        return self.info(window).get("Map State") == "IsViewable"

    def position(self, window):
        i = self.info(window)
        return int(i["Absolute upper-left X"]), int(i["Absolute upper-left Y"])

    def focus(self, window):
        self.x("xdotool", "windowfocus", "--sync", str(window))
        time.sleep(0.2)

    def keys(self, *keys):
        for key in keys:
            self.x("xdotool", "key", "--delay", "30", key)
            time.sleep(0.05)

    def snapshot(self, window):
        return self.x("xwd", "-silent", "-id", str(window))

    def click(self, window):
        x, y = self.position(window)
        i = self.info(window)
        self.x("xdotool", "mousemove", str(x + int(i["Width"]) // 2),
               str(y + int(i["Height"]) // 2), "click", "1")

    def screenshot(self, name):
        shots = os.environ.get("ZHASNIK_E2E_SHOTS")
        if shots:
            os.makedirs(shots, exist_ok=True)
            with open(os.path.join(shots, name + ".xwd"), "wb") as f:
                f.write(subprocess.run(command(["xwd", "-silent", "-root"]), env=self.env,
                                       capture_output=True, timeout=10).stdout)

    def about_box(self):
        """The About box on screen, if it is."""
        shown = [w for w in self.windows_named(ABOUT_TITLE) if self.mapped(w)]
        return shown[0] if shown else None

    def message_box(self):
        """The message box on screen, if one is."""
        for w in self.windows_named(BOX_TITLE):
            i = self.info(w)
            if i.get("Map State") == "IsViewable" and int(i.get("Width", "0")) > 100:
                return w
        return None

    def exit_with_alt_k(self):
        self.focus(self.main_window())
        self.keys("alt+k")
        try:
            code = self.app.wait(timeout=20 * PATIENCE)
        except subprocess.TimeoutExpired:
            # What the keys met, for whoever reads the failure.
            focus = self.x("xdotool", "getwindowfocus").strip()
            raise Failure(f"Alt+K did not end the program (X focus on {focus}, main windows "
                          f"{self.main_windows()}, About box shown: {self.about_box()})") from None
        check(code == 0, f"exit code {code}:\n{self.app_output()}")


def arm_countdown(s, *digits):
    """Types a countdown into the picker (hours, minutes, seconds) and presses Alt+S."""
    s.keys("Tab")  # from "Konec programu" to the picker
    for i, field in enumerate(digits):
        if i:
            s.keys("Right")
        s.keys(*list(field))
    s.keys("alt+s")
