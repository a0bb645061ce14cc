"""What every part of the harness shares: the scenarios' registry, the
programs table and the way a program is started from it, the checks and
waits, and the stand-ins' fixed texts."""

import ctypes
import functools
import glob
import os
import shutil
import signal
import sysconfig
import time

SCENARIOS = {}  # name: scenario, in the order they registered
WAYLAND_SCENARIOS = {}  # run in a Wayland session of their own, as `nobody`
LIMITS = {}  # name: seconds, for the scenarios that may run longer than HELPER_LIMIT_S


def described(f):
    """`f`, a scenario, once its docstring says what it shows; refused
    without one, for the Linux scenarios and the Wine ones alike."""
    if not (f.__doc__ or "").strip():
        raise TypeError(f"scenario {f.__name__} has no docstring saying what it shows")
    return f


def scenario(function=None, *, wayland=False, limit_s=None):
    """Registers a scenario under its function's name: @scenario, or
    @scenario(wayland=True) for one that runs in a WaylandSession;
    limit_s for one that waits out real timeouts longer than the usual.
    Its docstring says what it shows: one without is refused here, and with
    it the list that ctest is made from."""
    def register(f):
        described(f)
        (WAYLAND_SCENARIOS if wayland else SCENARIOS)[f.__name__] = f
        if limit_s:
            LIMITS[f.__name__] = limit_s
        return f
    return register(function) if function is not None else register


# No helper outlives this, even if the script is killed hard; the default of
# Session's helper_limit_s, which a longer bench sets for its own session.
HELPER_LIMIT_S = 150

TITLE = "Časované vypnutí systému"

BOX_TITLE = "Zhasník systému"  # the message box's title
ABOUT_TITLE = "O aplikaci"

PR_SET_PDEATHSIG = 1


def _die_with_parent():
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def multiarch_triplet():
    return sysconfig.get_config_var("MULTIARCH") or "*"


def multiarch_path(relative):
    """A file under the machine's multiarch library folder (/usr/lib/<triplet>),
    named for the machine this runs on rather than for one kind of it."""
    triplet = multiarch_triplet()
    found = sorted(glob.glob(os.path.join("/usr/lib", triplet, relative)))
    return found[0] if found else os.path.join("/usr/lib", triplet, relative)


def preloading_faketime(env):
    """What an environment needs for libfaketime to be preloaded into a
    sanitized build, whose runtime would otherwise insist on coming first."""
    return {"ASAN_OPTIONS": ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                   "verify_asan_link_order=0"]))}


class Failure(Exception):
    pass


# tests/e2e, where the scenarios' own helper scripts are.
E2E_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMS_TABLE = os.path.join(E2E_DIR, "..", "programs.tsv")


def programs():
    """The table of the programs the tests start: {name: package}."""
    return _read_programs(PROGRAMS_TABLE)


@functools.lru_cache(maxsize=None)
def _read_programs(path):
    table = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                name, package = line.rstrip("\n").split("\t")[:2]
                table[name] = package
    return table


def tool(name):
    """The path of a program the tests start, as tests/programs.tsv names it;
    a missing one fails the scenario with the package that brings it."""
    package = programs().get(name)
    if package is None:
        raise Failure(f"{name} is not in tests/programs.tsv: name it there with its package")
    if "/" in name:
        found = sorted(glob.glob(name.replace("*", multiarch_triplet())))
        path = found[0] if found and os.access(found[0], os.X_OK) else None
    else:
        path = shutil.which(name)
    if path is None:
        raise Failure(f"{name} missing: package {package}, which `scripts/install-deps test` "
                      "installs")
    return path


def timed(limit_s, args):
    """`args` under `timeout` (so that it never outlives `limit_s`), every
    program of it looked up in the table."""
    return command(["timeout", str(limit_s)]) + command(args)


def command(args):
    """`args` with its program looked up in the table, unless it is a path
    of the tests' own (the built program, Python, a copy)."""
    args = list(args)
    if args and (args[0] in programs() or "/" not in args[0]):
        args[0] = tool(args[0])
    return args


class Skip(Exception):
    """What the scenario needs is not here: reported as skipped (exit 77)."""


def need_root(*tools, why):
    """Skips the scenario unless it runs as root; `tools` must be there."""
    if os.geteuid() != 0:
        raise Skip(f"{why} needs root")
    for t in tools:
        tool(t)


def check(condition, message):
    if not condition:
        raise Failure(message)


# How much longer than on a quiet machine anything is waited for: the
# machines are shared, and a busy one is slow. What comes sooner is not
# waited for longer.
PATIENCE = float(os.environ.get("ZHASNIK_E2E_PATIENCE", "3"))


def wait_until(predicate, timeout_s, step_s=0.05):
    deadline = time.monotonic() + timeout_s * PATIENCE
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step_s)
    return predicate()


REFUSED = ("org.freedesktop.DBus.Error.AccessDenied", "Permission denied")

WARNING = "Počítač se za minutu vypne."

XFCE_PANEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="28"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""

XFCONFD = "/usr/lib/*/xfce4/xfconf/xfconfd"

SKIPPED = 77  # ctest's SKIP_RETURN_CODE for these tests

# The window managers a scenario can run under: openbox, and those of KDE
# and GNOME on X11, each alone on the display.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "kwin": ["kwin_x11", "--replace"],
    "mutter": ["mutter", "--x11", "--replace"],
}
