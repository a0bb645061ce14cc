"""The session a scenario runs in, made of its parts."""

import os
import tempfile
from .buses import Buses
from .common import HELPER_LIMIT_S
from .desktops import Desktops
from .driving import Driving
from .powerdaemons import PowerDaemons
from .processes import Processes


class Session(Processes, Buses, Desktops, Driving, PowerDaemons):
    """One scenario's world: its folder, its helpers, its buses, its desktop
    and the program; every process stopped by its PID at close()."""

    def __init__(self, binary, helper_limit_s=HELPER_LIMIT_S):
        self.qpa = "xcb"  # the Qt platform the program is started on
        self.binary = binary
        # No helper of this session outlives it, even if the script is killed
        # hard; a long bench gives a longer one.
        self.helper_limit_s = helper_limit_s
        self.tmp = tempfile.mkdtemp(prefix="zhasnik-e2e-")
        self.procs = []
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.tmp,
            "XDG_RUNTIME_DIR": self.tmp,
            "LANG": "C.UTF-8",
        }
        # A sanitized build carries its own leak suppressions.
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                self.env[key] = os.environ[key]
        self.app = None
        self.trayer = None
        # What every helper and the program run under: this user, or another.
        self.as_user = []
        self.logind_log = os.path.join(self.tmp, "logind.log")
        self.logs = []
        self.buses = {}
        os.mkdir(os.path.join(self.tmp, "logs"))

    # -- processes -------------------------------------------------------
