"""The command line, later starts and the channel between them."""

import os
import signal
import subprocess
import sys
import time

from harness import PATIENCE, check, need_root, preloading_faketime, scenario, timed, wait_until


@scenario
def cli_in(s):
    """`--in 0:00:03` arms before the window shows: the power-off comes three
    seconds after the start, not after the window, and only once."""
    s.start_desktop()
    started = time.monotonic()
    s.start_app(args=["--in", "0:00:03"])
    shown = time.monotonic()  # armed before the window showed
    check(wait_until(lambda: s.power_off_calls(), 12), "no PowerOff after --in 0:00:03")
    fired = time.monotonic()
    check(fired - started >= 2.5 and fired - shown <= 7,
          f"fired {fired - started:.1f} s after the start, {fired - shown:.1f} s after the window")
    time.sleep(2)
    check(s.power_off_calls() == ["False"], f"calls: {s.power_off_calls()}")
    s.exit_with_alt_k()


@scenario
def cli_bad(s):
    """A refused command line exits with 2 and says why, each in its own
    words, with no window; --help prints and exits with 0; help or version
    that cannot be written (a full disk) is no success: 1 and a line saying so."""
    s.start_desktop()
    for args, message in ((["--in", "25:00"], "Neplatný čas „25:00“ u volby --in"),
                          (["--at", "1:60"], "Neplatný čas „1:60“ u volby --at"),
                          (["--in", "0:00"], "Nastavte čas vypnutí!"),
                          (["--bogus"], "Neznámá volba „--bogus“")):
        code, output = s.run_again(*args)
        check(code == 2, f"{args}: exit code {code}")
        check(message in output, f"{args}: printed {output!r}")
    check(s.main_window() is None, "a refused command line showed a window")
    code, output = s.run_again("--help")
    check(code == 0 and "--at H:MM:SS" in output, f"--help: {code} {output!r}")
    check(s.main_window() is None, "--help showed a window")
    # Help or version that cannot be written is no success.
    for option in ("--help", "--version"):
        with open("/dev/full", "wb") as full:
            result = subprocess.run(timed(30, [s.binary, option]), env=s.app_env(),
                                    stdin=subprocess.DEVNULL, stdout=full,
                                    stderr=subprocess.PIPE, timeout=35)
        said = result.stderr.decode(errors="replace")
        check(result.returncode == 1 and "nepodařilo vypsat" in said,
              f"{option} >/dev/full: {result.returncode} {said!r}")
    check(s.power_off_calls() == [], "unexpected PowerOff")


@scenario
def second_start_restores(s):
    """A later start with no arguments brings the hidden window back and
    exits with 0, with no second window; a line longer than the channel takes
    is refused as too long (2), and the window stays."""
    s.start_desktop(tray="trayer")
    s.start_app(args=["--in", "1:00:00", "--hidden"], wait_for_window=False)
    main = wait_until(s.main_window, 20)
    check(main, "the main window was never made")
    check(wait_until(lambda: not s.mapped(main), 5), "--hidden did not hide the window")
    code, output = s.run_again()
    check(code == 0, f"the second start ended with {code}: {output}")
    check(wait_until(lambda: s.mapped(main), 5), "the second start did not bring the window back")
    check(len(s.main_windows()) == 1, "a second window appeared")
    # A line longer than the channel takes is refused as such, not "try again".
    code, output = s.run_again(*["--hidden"] * 500)
    check(code == 2 and "dlouhý" in output, f"a 5 KiB line: {code} {output!r}")
    check(s.mapped(main), "the refused line hid the window")
    check(s.power_off_calls() == [], "unexpected PowerOff")
    s.exit_with_alt_k()


@scenario
def second_start_rearms(s):
    """A later start's `--in 0:00:05` replaces the running countdown of
    0:00:14: the power-off comes about five seconds after it, and the old
    moment brings no second one."""
    s.start_desktop()
    first = time.monotonic()
    s.start_app(args=["--in", "0:00:14"])
    time.sleep(1)
    again = time.monotonic()
    code, output = s.run_again("--in", "0:00:05")
    check(code == 0, f"the second start ended with {code}: {output}")
    check(wait_until(lambda: s.power_off_calls(), 12), "no PowerOff after the new --in 0:00:05")
    fired_after = time.monotonic() - again
    # The old schedule's moment would be 13 s after the second start.
    check(4 <= fired_after <= 11, f"fired {fired_after:.1f} s after the second start")
    # Past the old schedule's time: still the one request.
    time.sleep(max(0.0, 17 - (time.monotonic() - first)))
    check(s.power_off_calls() == ["False"], f"calls: {s.power_off_calls()}")
    s.exit_with_alt_k()


@scenario
def stale_endpoint(s):
    """After a crash (the program killed) the channel's endpoint is left
    over; the next start takes it over, and one program answers later starts."""
    s.start_desktop()
    s.start_app()
    # A crash: the program itself (not its `timeout`) killed, by the PID its window carries.
    os.kill(s.app_pid(), signal.SIGKILL)
    s.app.wait(timeout=10)
    check(os.path.exists(os.path.join(s.tmp, "zhasnik.instance")), "no endpoint was left over")
    s.start_app()
    check_one_program_takes_a_later_start(s, "after a crash")
    s.exit_with_alt_k()


def check_one_program_takes_a_later_start(s, context):
    code, output = s.run_again()
    check(code == 0, f"{context}: a later start ended with {code}: {output!r}")
    check(len(s.main_windows()) == 1, f"{context}: a second window")


@scenario
def stalled_hand_over(s):
    """A later start the program cannot answer in time is told no, and the
    program, once it runs again, does not carry it out. A question it cannot
    answer ends with a code of its own, never with "nothing armed"."""
    s.start_desktop()
    s.start_app()
    pid = s.app_pid()
    os.kill(pid, signal.SIGSTOP)
    try:
        code, output = s.run_again("--in", "0:00:03")
        asked, said = s.run_again("--status")
    finally:
        os.kill(pid, signal.SIGCONT)
    check(code == 1 and "nepřevzal" in output, f"a stalled program: {code} {output!r}")
    check(asked == 4 and "nepřevzal" in said, f"--status of a stalled program: {asked} {said!r}")
    time.sleep(6)
    check(s.power_off_calls() == [], "a command the sender was told no to was carried out")
    # Running again, it takes the next one.
    code, output = s.run_again("--in", "0:00:02")
    check(code == 0, f"the program did not take a later start: {code} {output!r}")
    check(wait_until(lambda: s.power_off_calls(), 8), "no PowerOff after the later --in 0:00:02")
    s.exit_with_alt_k()


def check_two_starts_make_one_program(s, context):
    """Two starts at the same moment: one becomes the program, the other hands
    over to it and ends with 0. The program is then ended."""
    pair = [s.start([s.binary], env=s.app_env()) for _ in range(2)]
    check(wait_until(lambda: any(p.poll() is not None for p in pair), 20),
          f"{context}: neither start handed over")
    ended = [p for p in pair if p.poll() is not None]
    check(len(ended) == 1 and ended[0].returncode == 0,
          f"{context}: exit codes {[p.poll() for p in pair]}")
    time.sleep(1)
    windows = s.main_windows()
    check(len(windows) == 1, f"{context}: {len(windows)} windows")
    survivor = next(p for p in pair if p.poll() is None)
    s.x("xdotool", "windowfocus", "--sync", str(windows[0]))
    s.keys("alt+k")
    check(survivor.wait(timeout=20 * PATIENCE) == 0, f"{context}: the program did not end")
    check(wait_until(lambda: not s.main_windows(), 5),
          f"{context}: a window stayed")


@scenario
def simultaneous_starts(s):
    """Two starts at the same moment make one program: the other hands over."""
    s.start_desktop()
    for round_ in range(3):
        check_two_starts_make_one_program(s, f"round {round_}")


def _remove_lock(path):
    if os.path.isdir(path) and not os.path.islink(path):
        os.rmdir(path)
    elif os.path.lexists(path):
        os.unlink(path)


def _plant_lock(path, kind):
    """Puts something the program cannot use as its lock where the lock goes,
    older than a lock being written."""
    _remove_lock(path)
    if kind == "a folder":
        os.mkdir(path)
    elif kind == "a dangling link":
        os.symlink(path + ".nowhere", path)
    else:
        with open(path, "w", encoding="utf-8") as f:
            f.write("" if kind == "empty" else "not a lock\n")
        if kind == "unreadable":
            os.chmod(path, 0)
        elif kind == "another user's":
            os.chown(path, 65534, 65534)
    old = time.time() - 60
    os.utime(path, (old, old), follow_symlinks=False)


@scenario
def unusable_lock(s):
    """A lock the program cannot use is not waited for, and two starts at the
    same moment still make one program."""
    s.start_desktop()
    lock = os.path.join(s.tmp, "zhasnik.instance.lock")
    # Its clocks twenty times slower: a wait for a lock held by a program
    # that runs (5 s) would take 100 s, while a start that does not wait
    # ends at once however busy the machine is.
    env = dict(s.app_env(), **preloading_faketime(s.app_env()))
    for kind in ("empty", "garbage", "unreadable", "another user's", "a folder",
                 "a dangling link"):
        _plant_lock(lock, kind)
        result = subprocess.run(timed(90, ["faketime", "-f", "+0 x0.05", s.binary, "--status"]),
                                env=env, capture_output=True, timeout=100)
        output = (result.stdout + result.stderr).decode(errors="replace")
        check(result.returncode == 3 and "neběží" in output,
              f"{kind}: --status ended with {result.returncode} {output!r} (124: it waited)")
        _plant_lock(lock, kind)
        s.start_app()
        s.exit_with_alt_k()
        _plant_lock(lock, kind)
        check_two_starts_make_one_program(s, kind)


FILL_AND_RUN = r'mount -t tmpfs -o size=16k,mode=700 zhasnik-full "$0" && ' \
               r'(cat /dev/zero > "$0/fill") 2>/dev/null; exec "$@"'


@scenario
def full_runtime_folder(s):
    """The runtime folder is full, so no lock can be written: a later start
    still finds the program and hands over, and nothing replaces its channel."""
    need_root("unshare", "nsenter", why="a private mount namespace")
    s.start_desktop()
    runtime = os.path.join(s.tmp, "run")
    os.mkdir(runtime, 0o700)
    s.env["XDG_RUNTIME_DIR"] = runtime
    s.start_app(args=["--in", "0:00:30"],
                wrapper=["unshare", "-m", "--propagation", "private", "sh", "-c", FILL_AND_RUN,
                         runtime])
    # The later start in the program's own mount namespace, where the full
    # folder is.
    result = subprocess.run(timed(30, ["nsenter", "-t", str(s.app_pid()), "-m", "--",
                                       s.binary, "--in", "0:00:04"]), env=s.app_env(),
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=35)
    said = (result.stdout + result.stderr).decode(errors="replace")
    check(result.returncode == 0, f"the later start: {result.returncode} {said!r}")
    check(len(s.main_windows()) == 1, "a second window")
    check(wait_until(lambda: s.power_off_calls(), 10), "no PowerOff after the later --in 0:00:04")
    time.sleep(2)
    check(s.power_off_calls() == ["False"], f"calls: {s.power_off_calls()}")
    s.exit_with_alt_k()


@scenario
def channel_file_deleted(s):
    """The channel's file deleted while the program runs is made again: a
    later start still finds the program."""
    s.start_desktop()
    s.start_app()
    channel = os.path.join(s.tmp, "zhasnik.instance")
    check(wait_until(lambda: os.path.exists(channel), 5), "no channel")
    os.unlink(channel)
    check(wait_until(lambda: os.path.exists(channel), 8), "the channel was not made again")
    check_one_program_takes_a_later_start(s, "after the channel's file was deleted")
    s.exit_with_alt_k()


SLOW_SENDER = r"""
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.settimeout(10)
s.connect(sys.argv[1])
time.sleep(3)
s.sendall(b'["--in","0:00:02"]\n')
print("answer", s.recv(16), flush=True)
time.sleep(3)
s.sendall(b"go\n")
print("sent go", flush=True)
"""


@scenario
def hand_over_limits(s):
    """A later start says "taken" only when its "go" reached the program: a
    listener that answers "ok" and reads no more gets a "not taken". A sender
    slow at each step, within each step's limit, is served."""
    s.start_desktop()
    channel = os.path.join(s.tmp, "zhasnik.instance")
    fake = s.start([sys.executable, "-c", STAND_IN_LISTENER, channel, "half"])
    check(wait_until(lambda: b"listening" in open(fake.log.name, "rb").read(), 10),
          "no stand-in listener")
    code, output = s.run_again("--in", "0:00:02")
    check(code == 1 and "nepřevzal" in output, f"an 'ok' with no 'go' read: {code} {output!r}")
    check(s.main_window() is None, "a window appeared")
    s.stop(fake)
    os.unlink(channel)
    s.start_app()
    # 3 s to the message and 3 s from the "ok" to the "go": 6 s in all.
    sender = subprocess.run(timed(20, [sys.executable, "-c", SLOW_SENDER, channel]),
                            env=s.env, capture_output=True, timeout=25)
    said = sender.stdout.decode(errors="replace") + sender.stderr.decode(errors="replace")
    check("answer b'ok\\n'" in said and "sent go" in said, f"the slow sender: {said!r}")
    check(wait_until(lambda: s.power_off_calls(), 8), "the slow sender's command was not applied")
    s.exit_with_alt_k()


@scenario
def descriptor_flood(s):
    """Hundreds of connections held open by the same user do not close the
    channel: later starts still find the one program."""
    s.start_desktop()
    limit = 256
    s.start_app(wrapper=["prlimit", f"--nofile={limit}:{limit}", "--"])
    import socket
    channel = os.path.join(s.tmp, "zhasnik.instance")
    check(wait_until(lambda: os.path.exists(channel), 5), "no channel")
    held = []
    try:
        # More than the program's descriptors, paced by its accepting.
        deadline = time.monotonic() + 40
        while len(held) < limit + 64 and time.monotonic() < deadline:
            c = socket.socket(socket.AF_UNIX)
            c.settimeout(1)
            try:
                c.connect(channel)
                held.append(c)
            except OSError:
                c.close()
                if not os.path.exists(channel):
                    break
                time.sleep(0.05)
        time.sleep(1)
        check(os.path.exists(channel), "the flood closed the channel")
        time.sleep(6)  # every connection it served has timed out by now
    finally:
        for c in held:
            c.close()
    check_one_program_takes_a_later_start(s, "after the flood")
    s.exit_with_alt_k()


@scenario
def trickling_clients(s):
    """Eight connections that each send a byte a second and never finish
    their message fill every place the program serves at once: a real later
    start, which says its message at once, still gets in."""
    s.start_desktop()
    s.start_app()
    import socket
    channel = os.path.join(s.tmp, "zhasnik.instance")
    check(wait_until(lambda: os.path.exists(channel), 5), "no channel")
    trickling = []
    try:
        for _ in range(8):
            c = socket.socket(socket.AF_UNIX)
            c.connect(channel)
            trickling.append(c)
        for second in range(3):
            for c in trickling:
                try:
                    c.send(b"[")
                except OSError:
                    pass  # let go to make room: as it should
            time.sleep(1)
            code, output = s.run_again("--in", "0:10:00")
            check(code == 0, f"a later start {second + 1} s into the trickle: {code} {output!r}")
    finally:
        for c in trickling:
            c.close()
    check(s.power_off_calls() == [], "unexpected PowerOff")
    s.exit_with_alt_k()


OTHER_USER_CLIENT = r"""
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(5)
try:
    s.connect(sys.argv[1])
    s.sendall(b'["--in","0:00:02"]\n')
    answer = s.recv(16)
except OSError as error:
    print("refused:", error)
    sys.exit(0)
print("answer:", answer)
"""


@scenario
def other_user(s):
    """Another user who reaches the channel (its folder opened on purpose)
    is refused by the program's own check of the peer: nothing is armed."""
    need_root("runuser", why="connecting as another user")
    s.start_desktop()
    s.start_app()
    channel = os.path.join(s.tmp, "zhasnik.instance")
    check(wait_until(lambda: os.path.exists(channel), 5), "no channel in the runtime folder")
    check(os.stat(channel).st_mode & 0o077 == 0, "the channel is open to others")
    # Open the way on purpose, so that the program's own peer check is what refuses.
    os.chmod(s.tmp, 0o711)
    os.chmod(channel, 0o777)
    result = subprocess.run(timed(20, ["runuser", "-u", "nobody", "--", sys.executable,
                                       "-c", OTHER_USER_CLIENT, channel]),
                            capture_output=True, timeout=25)
    output = (result.stdout + result.stderr).decode(errors="replace")
    check("answer: b''" in output or "refused" in output, f"another user got: {output!r}")
    time.sleep(4)
    check(s.power_off_calls() == [], "another user's message armed the program")
    os.chmod(s.tmp, 0o700)
    s.exit_with_alt_k()


# A stand-in listener on the channel's name: it answers every message "ok".
# As a squatter (another user's, who took the name first) it lets anybody
# connect and reports what it received; as a half listener it reads nothing
# after its "ok", so that the sender's "go" cannot arrive.
STAND_IN_LISTENER = r"""
import os, socket, sys
path, kind = sys.argv[1], sys.argv[2]
s = socket.socket(socket.AF_UNIX)
s.bind(path)
if kind == "squatter":
    os.chmod(path, 0o777)
s.listen(4)
print("listening", flush=True)
while True:
    c, _ = s.accept()
    c.settimeout(3)
    try:
        data = c.recv(4096)
    except OSError:
        data = b""
    if kind == "squatter":
        print("received", data, flush=True)
    elif data:
        c.shutdown(socket.SHUT_RD)
    if data or kind == "squatter":
        c.sendall(b"ok\n")
    c.close()
"""


def _shared_temporary_folder(s, session_mode):
    """A temporary folder everybody may write to, as the session's; the
    session's own folder opened to others with `session_mode`."""
    need_root("runuser", why="a squatting user")
    s.start_desktop()
    shared = os.path.join(s.tmp, "shared-tmp")
    os.mkdir(shared)
    os.chmod(s.tmp, session_mode)
    os.chmod(shared, 0o1777)
    s.env["TMPDIR"] = shared
    return shared


def _squatter(s, path):
    """Another user (nobody) listening at `path` first; the log of what it
    received, once it listens."""
    log = s.start(["runuser", "-u", "nobody", "--", sys.executable, "-c", STAND_IN_LISTENER,
                   path, "squatter"]).log
    check(wait_until(lambda: b"listening" in open(log.name, "rb").read(), 10), "no squatter")
    return log


@scenario
def squatted_channel(s):
    """Without a runtime folder the channel's name in the shared temporary
    folder may be another user's: the program runs on its own there, powers
    off when asked, and hands that user nothing of its command line."""
    # No runtime folder: the channel falls back to a name in the shared
    # temporary folder, where another user got there first.
    shared = _shared_temporary_folder(s, 0o711)
    del s.env["XDG_RUNTIME_DIR"]
    log = _squatter(s, os.path.join(shared, f"zhasnik-instance-{os.geteuid()}"))
    s.start_app(args=["--in", "0:00:03"])
    check(wait_until(lambda: s.power_off_calls(), 12), "the program did not run on its own")
    received = open(log.name, "rb").read()
    check(b"--in" not in received, f"the program handed its arguments to another user: {received}")
    os.chmod(s.tmp, 0o700)
    s.exit_with_alt_k()


@scenario
def runtime_folder_open_to_others(s):
    """The runtime folder is open to others (mode 0755), and another user has
    made the names the shared temporary folder would give first: a silent
    socket at the old name, the program's folder there and its lock. The
    channel goes to a folder of the user's own instead: a later start hands
    over, one window, the first schedule replaced."""
    shared = _shared_temporary_folder(s, 0o755)
    uid = os.geteuid()
    squat = s.start(["runuser", "-u", "nobody", "--", sys.executable, "-c",
                     "import os, sys\n"
                     "os.mkdir(sys.argv[1], 0o777)\nos.chmod(sys.argv[1], 0o777)\n"
                     "open(sys.argv[1] + '/zhasnik.instance.lock', 'w').write('1 x y\\n')\n"
                     "print('made', flush=True)\n",
                     os.path.join(shared, f"zhasnik-{uid}")]).log
    check(wait_until(lambda: b"made" in open(squat.name, "rb").read(), 10), "no squatted folder")
    log = _squatter(s, os.path.join(shared, f"zhasnik-instance-{uid}"))
    s.start_app(args=["--in", "0:00:06"])
    code, output = s.run_again("--in", "0:05:00")
    check(code == 0, f"the later start did not hand over: {code} {output!r}")
    time.sleep(9)  # past the first schedule's moment
    check(len(s.main_windows()) == 1, f"{len(s.main_windows())} windows")
    check(s.power_off_calls() == [], "the first schedule was not replaced")
    received = open(log.name, "rb").read()
    check(b"--in" not in received, f"a start handed its arguments to another user: {received}")
    os.chmod(s.tmp, 0o700)
    s.exit_with_alt_k()


@scenario
def channel_never_opened(s):
    """A channel that cannot be opened at start-up is said once and not tried
    again (it never closed: it never opened); the timer works all the same."""
    s.start_desktop()
    # No runtime folder, and a home and a "temporary folder" that are a
    # file: nothing can be made under them, not even by root.
    del s.env["XDG_RUNTIME_DIR"]
    s.env["TMPDIR"] = os.path.join(s.tmp, "not-a-folder")
    open(s.env["TMPDIR"], "w").close()
    s.env["HOME"] = s.env["TMPDIR"]
    started = time.monotonic()
    s.start_app(args=["--in", "0:00:03"])
    check(wait_until(lambda: s.power_off_calls(), 12), "the program without a channel did not run")
    time.sleep(max(0.0, 12 - (time.monotonic() - started)))  # two of the watch's rounds
    said = s.app_output()
    check(said.count("místní kanál") == 1 and "se zavřel" not in said,
          f"the channel that never opened: {said!r}")
    s.exit_with_alt_k()


@scenario
def status_and_cancel(s):
    """A later start asks what is set (--status) or cancels it (--cancel):
    one line each, and exit codes that tell armed (0), not armed (1) and no
    program at all (3)."""
    s.start_desktop()
    code, output = s.run_again("--status")
    check(code == 3 and "neběží" in output, f"no program: {code} {output!r}")
    s.start_app()
    asked = [("--status",), 1, "Vypnutí není naplánováno."]

    def says(args, expected_code, expected):
        code, output = s.run_again(*args)
        check(code == expected_code and expected in output and output.count("\n") == 1,
              f"{' '.join(args)}: {code} {output!r}, not {expected_code} {expected!r}")
    says(*asked)
    check(s.run_again("--in", "1:30:00")[0] == 0, "the later --in was not taken")
    says(("--status",), 0, "(odpočet, zbývá 1:")
    s.focus(s.main_window())
    s.keys("alt+p")
    says(("--status",), 1, "Odpočet je pozastaven, zbývá 1:")
    says(("--cancel",), 0, "Pozastavené vypnutí je zrušeno.")
    says(*asked)
    check(s.run_again("--at", "23:59")[0] == 0, "the later --at was not taken")
    says(("--status",), 0, "Vypnutí ve 23:59 (v nastavený čas, zbývá ")
    says(("--cancel",), 0, "Vypnutí ve 23:59 je zrušeno.")
    says(("--cancel",), 1, "Nebylo co zrušit: vypnutí není naplánováno.")
    code, output = s.run_again("--status", "--hidden")
    check(code == 2 and "nelze spojit" in output, f"--status --hidden: {code} {output!r}")
    check(s.power_off_calls() == [], "unexpected PowerOff")
    s.exit_with_alt_k()


LATE_CONFIRMATION = r"""
import json, socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.settimeout(10)
s.connect(sys.argv[1])
s.sendall(json.dumps(sys.argv[4:]).encode() + b"\n")
print("answer", s.recv(4096), flush=True)
time.sleep(float(sys.argv[2]))
if sys.argv[3] == "go":
    s.sendall(b"go\n")
print("done", flush=True)
"""


@scenario
def confirmed_after_the_moment(s):
    """A later start answered that the schedule is cancelled or replaced
    says its "go" only after the moment (a busy machine): the old schedule
    never fires. A cancel stays cancelled; a replacement never confirmed
    leaves the old schedule a minute with its warning, never an instant
    power-off."""
    s.start_desktop()
    s.start_app()
    channel = os.path.join(s.tmp, "zhasnik.instance")

    def late(seconds, confirm, *args):
        """Armed for 2 s from now; the later start's "go" (or its close)
        `seconds` after its "ok": past the moment, within the channel's 5 s."""
        check(s.run_again("--in", "0:00:02")[0] == 0, "the --in 0:00:02 was not taken")
        sender = subprocess.run(
            timed(20, [sys.executable, "-c", LATE_CONFIRMATION, channel, str(seconds),
                       confirm, *args]), env=s.env, capture_output=True, timeout=25)
        return sender.stdout.decode(errors="replace")

    said = late(3, "go", "--cancel")
    check("answer b'ok 0 Vypnut" in said and "zru" in said and "done" in said,
          f"the cancel: {said!r}")
    time.sleep(2)
    check(s.power_off_calls() == [], f"a cancelled schedule fired: {s.power_off_calls()}")
    code, output = s.run_again("--status")
    check(code == 1 and "není naplánováno" in output, f"after the cancel: {code} {output!r}")

    said = late(3, "close", "--cancel")
    check("answer b'ok 0" in said, f"the unconfirmed cancel: {said!r}")
    time.sleep(2)
    check(s.power_off_calls() == [], "an unconfirmed cancel fired all the same")

    said = late(3, "go", "--in", "0:10:00")
    check("answer b'ok\\n'" in said, f"the replacement: {said!r}")
    time.sleep(1)
    code, output = s.run_again("--status")
    check(code == 0 and "zbývá 0:09:5" in output, f"after the replacement: {code} {output!r}")
    check(s.power_off_calls() == [], "the replaced schedule fired")

    said = late(3, "close", "--in", "0:10:00")
    check("answer b'ok\\n'" in said, f"the unconfirmed replacement: {said!r}")
    time.sleep(1)
    code, output = s.run_again("--status")
    check(code == 0 and "(odpočet, zbývá 0:01:0" in output,
          f"the old schedule did not get its minute: {code} {output!r}")
    check(s.power_off_calls() == [], "the moment fired while the replacement was awaited")
    check(s.run_again("--cancel")[0] == 0, "the last cancel was not taken")
    s.exit_with_alt_k()
