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
under trayer a fourth has the tray stopped under the armed program (no host
shows the icon), and under xfce4-panel a bare item (bench/bare_tray_item.py)
stepping one small picture at the same pace stands in for the program, to
show what the pace alone costs the host, the bus and the X server.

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


def threads(pid):
    """Thread name -> (CPU ns, times scheduled in, times it gave the CPU up
    itself) for each thread of `pid`, summed over threads of one name. The
    second counts preemptions too: a woken peer that takes the CPU from the
    thread that woke it (the bus, at a sent signal) adds one."""
    found = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return found
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat", encoding="ascii") as f:
                fields = f.read().split()
            with open(f"/proc/{pid}/task/{task}/comm", encoding="ascii", errors="replace") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{task}/status", encoding="ascii") as f:
                voluntary = int(next(line for line in f
                                     if line.startswith("voluntary_ctxt_switches")).split()[1])
        except (FileNotFoundError, ProcessLookupError):
            continue  # a thread that just ended
        ns, runs, gave = found.get(name, (0, 0, 0))
        found[name] = (ns + int(fields[0]), runs + int(fields[2]), gave + voluntary)
    return found


def cpu_ns(pid):
    return sum(ns for ns, _, _ in threads(pid).values())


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


def measure(binary, host, seconds, args=None, blank=False, bare_step_ms=None, gone=False):
    """Each role's share while the program runs with `args` (hidden), or,
    with `bare_step_ms`, while the bare item steps its pictures instead, or,
    with `gone`, after the tray host (trayer) was stopped under it; and
    the program's (or the bare item's) own: "own" its CPU, "own wake-ups"
    how often a second its threads were scheduled in, "thread NAME" each
    thread's."""
    s = harness.Session(os.path.abspath(binary))
    try:
        s.start_display()
        s.start_buses()
        if host == "xfce4-panel":
            s.start_xfce_panel()
        else:
            s.start_tray()
        if bare_step_ms is not None:
            subject = s.start([sys.executable, BARE_ITEM, "--step-ms", str(bare_step_ms)])
            harness.check(harness.wait_until(lambda: len(s.tray_items()) == 1, 20),
                          "the bare item did not register")
        else:
            s.start_app(args=args, wait_for_window=False)
            subject = s.app
            main = harness.wait_until(s.main_window, 20)
            harness.check(main and harness.wait_until(lambda: not s.mapped(main), 10),
                          "not hidden")
        if blank:
            s.x("xset", "s", "activate")  # the X server's screen saver, until input comes
        if gone:
            s.stop_tray()
        time.sleep(3)  # the icon registered and settled
        bus_pids = {kind: s.helper_pid(p) for kind, p in s.buses.items()}
        own = s.helper_pid(subject)
        procs = session_processes(s)
        before = {pid: cpu_ns(pid) for pid in procs}
        own_before = threads(own)
        t0 = time.monotonic()
        time.sleep(seconds)
        after = {pid: cpu_ns(pid) for pid in procs}
        own_after = threads(own)
        # A process that ended meanwhile has no account left: not counted.
        procs = {pid: name for pid, name in procs.items() if after[pid] >= before[pid]}
        elapsed = time.monotonic() - t0
        shares = {}
        for pid, name in procs.items():
            r = role(name, bus_pids, pid)
            if r is not None:
                shares[r] = shares.get(r, 0.0) + 100.0 * (after[pid] - before[pid]) / 1e9 / elapsed
        for name, (ns, runs, gave) in own_after.items():
            ns0, runs0, gave0 = own_before.get(name, (0, 0, 0))
            shares[f"thread {name}"] = (runs - runs0) / elapsed
            shares["own"] = shares.get("own", 0.0) + 100.0 * (ns - ns0) / 1e9 / elapsed
            shares["own wake-ups"] = shares.get("own wake-ups", 0.0) + (runs - runs0) / elapsed
            shares["own voluntary"] = shares.get("own voluntary", 0.0) + (gave - gave0) / elapsed
        return shares
    finally:
        s.close()


ROLES = ("the program", "tray host", "session bus", "X server", "system bus", "other")
# The desktop but the program: what its pictures cost others.
REST = ("tray host", "session bus", "X server")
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
    print(f"  {'whole':<12}" + "".join(f"{whole(shares):16.2f}" for _, shares in columns))
    print("  its own (the program, or the bare item), CPU % and times scheduled in a second:")
    threads_seen = {r for _, shares in columns for r in shares if r.startswith("thread ")}
    rows = ["own", "own wake-ups", "own voluntary"] + sorted(threads_seen)
    for r in rows:
        cells = (f"{shares[r]:16.2f}" if r in shares else f"{'-':>16}" for _, shares in columns)
        print(f"  {r[:28]:<28}" + "".join(cells))


def whole(shares):
    """The whole desktop's share: every role's, the program's own included."""
    return sum(shares.get(r, 0.0) for r in ROLES)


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
        if host == "trayer":
            phases.append(("tray gone", {"args": armed, "gone": True}))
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
        totals = {name: whole(shares) for name, shares in columns}
        idle = max(totals["idle"], 0.01)
        print(f"  whole desktop, animating/idle {totals['animating'] / idle:.1f}, "
              f"blanked/idle {totals['screen blanked'] / idle:.1f}")
        for name, _ in (phase for phase in phases if "bare_step_ms" in phase[1]):
            each = [whole(b) / max(whole(a), 0.01)
                    for a, b in zip(rounds["animating"], rounds[name])]
            print(f"  {name}: whole desktop {statistics.median(each):.2f} of the program's "
                  "animating (median of each round's ratio)")
            rest = [sum(a.get(r, 0.0) for r in REST) / max(sum(b.get(r, 0.0) for r in REST), 0.01)
                    for a, b in zip(rounds["animating"], rounds[name])]
            own = [a["own"] / max(b["own"], 0.001)
                   for a, b in zip(rounds["animating"], rounds[name])]
            print(f"  the program animating against {name}: its own CPU "
                  f"{statistics.median(own):.2f} times the bare item's, the rest of the desktop "
                  f"(host, bus, X) {statistics.median(rest):.2f} times (medians of each round's)")


if __name__ == "__main__":
    main()
