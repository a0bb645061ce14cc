#!/usr/bin/python3
"""What the program's tray icon costs the whole desktop: the CPU time of
every process of the session (the program, the tray host, the session bus,
the X server), while the program is hidden and idle and while it is hidden,
armed and animating its icon, under xfce4-panel (a StatusNotifierItem host:
each picture travels over the session bus) and under trayer (an XEmbed tray:
each picture is drawn into the program's own tray window). CPU time is the
scheduler's account of every thread (/proc/PID/task/*/schedstat), as a
percentage of one core. Runs in a private Xvfb with private buses and a fake
logind; every process is stopped by its PID.

A third phase has the X server's screen saver on (nobody can see the icon),
and under xfce4-panel a bare item (bench/bare_tray_item.py) stepping one
small picture at the same pace stands in for the program, to show what the
pace alone costs the host, the bus and the X server.

Usage: desktop_cost.py [--build build/bench] [--seconds 20] [--rounds 1]
                       [--hosts xfce4-panel,trayer] [--bare-steps 40,80]
"""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import harness  # noqa: E402


def children_of():
    """Every process's children, from /proc."""
    tree = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (FileNotFoundError, ProcessLookupError, ValueError):
                continue
            tree.setdefault(parent, []).append(int(entry))
    return tree


def session_processes(session):
    """PID -> command name for every process the session started, at any depth."""
    tree = children_of()
    found = {}
    todo = [p.pid for p in session.procs]
    while todo:
        pid = todo.pop()
        try:
            with open(f"/proc/{pid}/comm", encoding="ascii", errors="replace") as f:
                found[pid] = f.read().strip()
        except FileNotFoundError:
            continue
        todo.extend(tree.get(pid, []))
    return found


def cpu_ns(pid):
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{task}/schedstat", encoding="ascii") as f:
                    total += int(f.read().split()[0])
            except (FileNotFoundError, ProcessLookupError):
                pass  # a thread that just ended
    except FileNotFoundError:
        pass
    return total


def role(name, bus_pids, pid):
    if name == "zhasnik":
        return "the program"
    if name.startswith("Xvfb"):
        return "X server"
    if name == "dbus-daemon":
        return "session bus" if pid == bus_pids["session"] else "system bus"
    if name in ("xfce4-panel", "wrapper-2.0", "panel-1-systray", "xfconfd", "trayer") or \
            name.startswith("panel-"):
        return "tray host"
    if name in ("timeout", "python3", "python3.11"):
        return None  # the harness's own wrappers and the fake services
    return "other"


def measure(binary, host, seconds, args=None, blank=False, bare_step_ms=None):
    """Each role's share while the program runs with `args` (hidden), or,
    with `bare_step_ms`, while the bare item steps its pictures instead."""
    s = harness.Session(os.path.abspath(binary))
    try:
        s.start_display()
        s.start_buses()
        if host == "xfce4-panel":
            s.start_xfce_panel()
        else:
            s.start_tray()
        if bare_step_ms is not None:
            s.start([sys.executable, BARE_ITEM, "--step-ms", str(bare_step_ms)])
            harness.check(harness.wait_until(lambda: len(s.tray_items()) == 1, 20),
                          "the bare item did not register")
        else:
            s.start_app(args=args, wait_for_window=False)
            main = harness.wait_until(s.main_window, 20)
            harness.check(main and harness.wait_until(lambda: not s.mapped(main), 10),
                          "not hidden")
        if blank:
            s.x("xset", "s", "activate")  # the X server's screen saver, until input comes
        time.sleep(3)  # the icon registered and settled
        bus_pids = {kind: s.helper_pid(p) for kind, p in s.buses.items()}
        procs = session_processes(s)
        before = {pid: cpu_ns(pid) for pid in procs}
        t0 = time.monotonic()
        time.sleep(seconds)
        after = {pid: cpu_ns(pid) for pid in procs}
        # A process that ended meanwhile has no account left: not counted.
        procs = {pid: name for pid, name in procs.items() if after[pid] >= before[pid]}
        elapsed = time.monotonic() - t0
        shares = {}
        for pid, name in procs.items():
            r = role(name, bus_pids, pid)
            if r is not None:
                shares[r] = shares.get(r, 0.0) + 100.0 * (after[pid] - before[pid]) / 1e9 / elapsed
        return shares
    finally:
        s.close()


ROLES = ("the program", "tray host", "session bus", "X server", "system bus", "other")
BARE_ITEM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bare_tray_item.py")


def print_table(title, columns):
    """One row per role, one column per phase, then the whole desktop."""
    print(title)
    print(f"  {'process':<12}" + "".join(f"{name:>16}" for name, _ in columns))
    for r in ROLES:
        if any(r in shares for _, shares in columns):
            cells = (f"{shares[r]:16.2f}" if r in shares else f"{'-':>16}"
                     for _, shares in columns)
            print(f"  {r:<12}" + "".join(cells))
    print(f"  {'whole':<12}" + "".join(f"{sum(shares.values()):16.2f}" for _, shares in columns))


def medians(rounds):
    """Each role's median share over rounds of {role: share}."""
    roles = {r for shares in rounds for r in shares}
    return {r: statistics.median(shares.get(r, 0.0) for shares in rounds) for r in roles}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--rounds", type=int, default=1,
                        help="alternated rounds of every phase; medians are printed")
    parser.add_argument("--hosts", default="xfce4-panel,trayer")
    parser.add_argument("--bare-steps", default="40",
                        help="paces in ms for the bare item under xfce4-panel; empty for none")
    args = parser.parse_args()
    binary = os.path.join(args.build, "app", "zhasnik")
    armed = ["--in", "1:00:00", "--hidden"]
    for host in args.hosts.split(","):
        # Every phase once a round, so that the machine's own wandering speed
        # falls on all of them alike.
        phases = [("idle", {"args": ["--hidden"]}), ("animating", {"args": armed}),
                  ("screen blanked", {"args": armed, "blank": True})]
        if host == "xfce4-panel" and args.bare_steps:
            phases += [(f"bare, {ms} ms", {"bare_step_ms": int(ms)})
                       for ms in args.bare_steps.split(",")]
        rounds = {name: [] for name, _ in phases}
        for _ in range(args.rounds):
            for name, how in phases:
                rounds[name].append(measure(binary, host, args.seconds, **how))
        columns = [(name, medians(rounds[name])) for name, _ in phases]
        print_table(f"{host}: % of one core over {args.seconds} s, median of {args.rounds} "
                    f"round(s), the program hidden ({os.cpu_count()} cores); the bare item's "
                    "own share is not counted", columns)
        whole = {name: sum(shares.values()) for name, shares in columns}
        idle = max(whole["idle"], 0.01)
        print(f"  whole desktop, animating/idle {whole['animating'] / idle:.1f}, "
              f"blanked/idle {whole['screen blanked'] / idle:.1f}")
        for name, _ in phases[3:]:
            each = [sum(b.values()) / max(sum(a.values()), 0.01)
                    for a, b in zip(rounds["animating"], rounds[name])]
            print(f"  {name}: whole desktop {statistics.median(each):.2f} of the program's "
                  "animating (median of each round's ratio)")


if __name__ == "__main__":
    main()
