"""The program on a headless Wayland compositor, as `nobody`."""

import os
import shutil
import subprocess

from .common import Failure, TITLE, check, command, wait_until
from .session import Session


class WaylandSession(Session):
    """The program on a headless Wayland compositor (sway, its bar a real
    StatusNotifierItem host) with no X server at all. sway refuses to run as
    root, so everything of the session runs as the unprivileged `nobody`, in
    a folder of its own; the program is copied there, out of folders that
    user may not enter."""

    NOBODY = 65534
    SWAY_CONFIG = """output HEADLESS-1 resolution 1024x768
output * bg #405060 solid_color
xwayland disable
bar {
    position top
    tray_output *
    status_command while :; do echo Zhasnik-e2e; sleep 3600; done
}
"""

    def __init__(self, binary):
        super().__init__(binary)
        os.chown(self.tmp, self.NOBODY, self.NOBODY)
        self.binary = os.path.join(self.tmp, "zhasnik")
        shutil.copy(binary, self.binary)
        os.chmod(self.binary, 0o755)
        self.as_user = ["setpriv", f"--reuid={self.NOBODY}", f"--regid={self.NOBODY}",
                        "--clear-groups"]
        self.env.pop("DISPLAY", None)
        # Mesa's EGL driver is unloaded before the leak report, and the fast
        # unwinder stops inside it: the slow one reaches the Qt frame that
        # the suppressions name.
        self.env["LSAN_OPTIONS"] = ":".join(filter(None, [self.env.get("LSAN_OPTIONS"),
                                                          "fast_unwind_on_malloc=0"]))

    def start_compositor(self, bar=True):
        """sway, with its bar (a StatusNotifierItem host) or without any tray."""
        config = os.path.join(self.tmp, "sway.conf")
        with open(config, "w", encoding="utf-8") as f:
            f.write(self.SWAY_CONFIG if bar else self.SWAY_CONFIG.split("bar {")[0])
        sway = self.start(["sway", "-c", config], env=dict(
            self.env, WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1"))
        display = wait_until(lambda: [n for n in os.listdir(self.tmp) if n.startswith("wayland-")
                                      and not n.endswith(".lock")], 20)
        check(display, "the compositor did not come up:\n" + open(sway.log.name).read())
        self.env["WAYLAND_DISPLAY"] = display[0]
        sock = wait_until(
            lambda: [n for n in os.listdir(self.tmp) if n.startswith("sway-ipc.")], 10)
        check(sock, "the compositor opened no IPC socket")
        self.env["SWAYSOCK"] = os.path.join(self.tmp, sock[0])
        if bar:
            # The bar is the tray host: up once its watcher has a host.
            check(wait_until(self._watcher_has_host, 30, step_s=0.2), "the bar's tray is not up")

    def app_env(self):
        env = super().app_env()
        env["QT_QPA_PLATFORM"] = "wayland"
        return env

    def tree(self):
        import json
        out = self.x("swaymsg", "-t", "get_tree", "-r")
        try:
            return json.loads(out)
        except ValueError:
            return {}

    def nodes(self):
        """Every node of the compositor's tree, the floating ones too."""
        def walk(node):
            yield node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                yield from walk(child)
        return list(walk(self.tree()))

    def window_shown(self):
        """Whether the main window is mapped on the compositor's screen."""
        return any(n.get("name") == TITLE and n.get("visible") for n in self.nodes())

    def close_by_compositor(self):
        """Closed by the compositor, as its close key would: the program ends with 0."""
        self.x("swaymsg", f'[title="^{TITLE}$"] kill')
        try:
            code = self.app.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure("the compositor's close did not end the program") from None
        check(code == 0, f"exit code {code}:\n{self.app_output()}")

    def screenshot(self, name):
        shots = os.environ.get("ZHASNIK_E2E_SHOTS")
        if shots:
            os.makedirs(shots, exist_ok=True)
            subprocess.run(command(["grim", os.path.join(shots, name + ".png")]), env=self.env,
                           capture_output=True, timeout=10)
