"""The display: none at the start, one that cannot be opened, one lost
under the running program."""

import subprocess

from harness import Failure, check, scenario, timed


@scenario
def no_display(s):
    """No display at all: the program's own words and exit code 1, not Qt's
    English and an abort. A display that cannot be opened, or a platform
    that is not there, is told as such, with Qt's reason below it."""
    s.start_desktop()
    base = {k: v for k, v in s.app_env().items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    cases = (
        ("no display", {}, ["grafické prostředí není k dispozici"],
         ["platform plugin", "nepodařilo"]),
        ("a platform that is not there", {"DISPLAY": s.env["DISPLAY"], "QT_QPA_PLATFORM": "foo"},
         ["se nepodařilo otevřít", 'Qt platform plugin "foo"'], ["nastavte DISPLAY"]),
        ("a display nobody serves", {"DISPLAY": ":987"},
         ["se nepodařilo otevřít", "could not connect to display"], ["nastavte DISPLAY"]),
    )
    for name, env, said, unsaid in cases:
        result = subprocess.run(timed(30, [s.binary]), env=dict(base, **env),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=35)
        output = (result.stdout + result.stderr).decode(errors="replace")
        check(result.returncode == 1, f"{name}: exit code {result.returncode}: {output!r}")
        for text in said:
            check(text in output, f"{name}: {text!r} not in {output!r}")
        for text in unsaid:
            check(text not in output, f"{name}: {text!r} in {output!r}")


@scenario
def display_lost(s):
    """The X server dies under the program: it says so in Czech and ends with
    1, without a leak report from objects Qt left alive."""
    s.start_desktop()
    s.start_app(args=["--in", "1:00:00"])
    s.stop(s.xvfb)
    try:
        code = s.app.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("the program outlived its display") from None
    said = s.app_output()
    check(code == 1, f"exit code {code}: {said[-3000:]}")
    check("spojení s grafickým prostředím se přerušilo" in said, f"said: {said[-3000:]!r}")
    check("LeakSanitizer" not in said, f"a leak report: {said[-3000:]}")
    check(s.power_off_calls() == [], "unexpected PowerOff")
