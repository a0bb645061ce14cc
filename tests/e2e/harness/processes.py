"""The processes of a session: helpers started under `timeout` with a log of
their own, stopped by their PID; the program itself, its environment and
what it printed."""

import os
import shutil
import subprocess

from .common import (
    _die_with_parent,
    check,
    command,
    preloading_faketime,
    wait_until,
)


class Processes:
    """Part of Session (session.py); the methods need its attributes."""

    def start(self, args, env=None, stdout=None, pass_fds=(), stdin=subprocess.DEVNULL):
        """Starts a helper; what it prints goes to `stdout` (a file) or to a
        log of its own in the scenario's folder, never to a pipe that nobody
        reads, which would stall a chatty helper once it is full; it reads
        nothing unless given `stdin`."""
        if stdout is None:
            name = f"{len(self.procs):02}-{os.path.basename(args[0])}.log"
            stdout = open(os.path.join(self.tmp, "logs", name), "w+b")
            self.logs.append(stdout)
        proc = subprocess.Popen(
            command(["timeout", str(self.helper_limit_s)]) + command(self.as_user) + command(args),
            env=env or self.env,
            stdout=stdout,
            stderr=subprocess.STDOUT,
            stdin=stdin,
            pass_fds=pass_fds,
            preexec_fn=_die_with_parent,
        )
        proc.log = stdout
        self.procs.append(proc)
        return proc

    @staticmethod
    def helper_pid(proc):
        """The helper's own PID, not its `timeout`'s."""
        with open(f"/proc/{proc.pid}/task/{proc.pid}/children", encoding="ascii") as f:
            children = f.read().split()
        check(children, "the helper has no process")
        return int(children[0])

    @staticmethod
    def stop(proc):
        if proc.poll() is None:
            proc.terminate()  # by PID; `timeout` hands the signal to its child
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(timeout=5)

    def stop_for_good(self, proc):
        """Stops a helper before the session ends (a panel, a shell that a
        scenario restarts): it is not stopped again at close()."""
        self.stop(proc)
        self.procs.remove(proc)

    def helper_logs(self, lines=15):
        """The last lines each helper printed, for a failure's report."""
        tails = []
        for log in self.logs:
            log.flush()
            with open(log.name, "rb") as f:
                text = f.read().decode(errors="replace").splitlines()
            if text:
                tails.append(f"--- {os.path.basename(log.name)} (last {min(lines, len(text))}"
                             f" of {len(text)} lines)\n" + "\n".join(text[-lines:]))
        return "\n".join(tails)

    def close(self):
        for proc in reversed(self.procs):
            self.stop(proc)
        for log in self.logs:
            log.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    # -- services --------------------------------------------------------

    def app_env(self):
        # Never the machine's logind: the program only ever sees our buses.
        check(self.env.get("DBUS_SYSTEM_BUS_ADDRESS", "").startswith(
            "unix:path=" + self.tmp + "/"), "refusing to start without a private system bus")
        if self.qpa is None:  # the program's own choice
            return {k: v for k, v in self.env.items() if k != "QT_QPA_PLATFORM"}
        return dict(self.env, QT_QPA_PLATFORM=self.qpa)

    def start_app(self, faketime=None, speed=None, args=(), wait_for_window=True, wrapper=(),
                  extra_env=None):
        env = dict(self.app_env(), **(extra_env or {}))
        args = list(wrapper) + [self.binary] + list(args)
        if faketime:
            if speed is None:
                # A moved wall clock only; the timers keep to real time.
                env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1"
            env.update(preloading_faketime(env))
            args = ["faketime", "-f", faketime] + args
        self.app_log = open(os.path.join(self.tmp, "app.log"), "w+b")
        self.app = self.start(args, env=env, stdout=self.app_log)
        if wait_for_window:
            check(wait_until(lambda: self.main_window(), 20), "the main window did not appear")
            self.focus(self.main_window())

    def run_again(self, *args, timeout=30):
        """A later start of the program, run to its end: (exit code, output)."""
        result = subprocess.run(command(["timeout", str(timeout)]) + command(self.as_user)
                                + [self.binary] + list(args),
                                env=self.app_env(), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=timeout + 5)
        return result.returncode, (result.stdout + result.stderr).decode(errors="replace")

    def app_pid(self):
        """The program's own PID (not its `timeout`'s), from its window."""
        pid = self.x("xdotool", "getwindowpid", str(self.main_window())).strip()
        check(pid.isdigit(), "the window carries no PID")
        return int(pid)

    def app_output(self):
        self.app_log.flush()
        self.app_log.seek(0)
        return self.app_log.read().decode(errors="replace")

    # -- X helpers -------------------------------------------------------
