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

Usage: desktop_cost.py [--build build/bench] [--seconds 20] [--hosts xfce,trayer]
"""

import argparse
import os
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


def measure(binary, host, args, seconds):
    s = harness.Session(os.path.abspath(binary))
    try:
        s.start_display()
        s.start_buses()
        if host == "xfce4-panel":
            s.start_xfce_panel()
        else:
            s.start_tray()
        s.start_app(args=args, wait_for_window=False)
        main = harness.wait_until(s.main_window, 20)
        harness.check(main and harness.wait_until(lambda: not s.mapped(main), 10), "not hidden")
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--hosts", default="xfce4-panel,trayer")
    args = parser.parse_args()
    binary = os.path.join(args.build, "app", "zhasnik")
    for host in args.hosts.split(","):
        idle = measure(binary, host, ["--hidden"], args.seconds)
        animating = measure(binary, host, ["--in", "1:00:00", "--hidden"], args.seconds)
        print(f"{host}: % of one core over {args.seconds} s, hidden ({os.cpu_count()} cores)")
        print(f"  {'process':<12} {'idle':>7} {'animating':>10}")
        for r in ROLES:
            if r in idle or r in animating:
                print(f"  {r:<12} {idle.get(r, 0.0):7.2f} {animating.get(r, 0.0):10.2f}")
        whole_idle, whole_animating = sum(idle.values()), sum(animating.values())
        print(f"  {'whole':<12} {whole_idle:7.2f} {whole_animating:10.2f}"
              f"   (animating/idle {whole_animating / max(whole_idle, 0.01):.1f})")


if __name__ == "__main__":
    main()
