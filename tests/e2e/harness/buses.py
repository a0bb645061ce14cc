"""The D-Bus side of a session: the private session and system buses, the
fake logind, and the stand-in services (a locker, a power manager, a
notification service)."""

import json
import os
import sys

from .common import check, wait_until


class Buses:
    """Part of Session (session.py); the methods need its attributes."""

    def _bus(self, config_type, socket_name):
        socket = os.path.join(self.tmp, socket_name)
        config = os.path.join(self.tmp, socket_name + ".conf")
        with open(config, "w", encoding="utf-8") as f:
            f.write(f"""<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{config_type}</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_type="method_call"/>
    <allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>
""")
        read_end, write_end = os.pipe()
        self.buses[config_type] = self.start(["dbus-daemon", "--config-file=" + config,
                                              "--nofork", f"--print-address={write_end}"],
                                             pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            address = pipe.readline().strip()
        check(address.startswith("unix:path=" + socket), "bus did not start: " + address)
        return address

    def start_buses(self, logind_error=None, logind_delay_s=None, logind_idle_action="ignore"):
        """The private buses and the fake logind; its IdleAction is logind's
        default unless said (\"suspend\": logind itself suspends an idle machine)."""
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._bus("session", "session_bus")
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self._bus("system", "system_bus")
        self.start([sys.executable, "-m", "dbusmock", "--system", "--template", "logind",
                    "-p", json.dumps({"IdleAction": logind_idle_action}), "-l", self.logind_log])
        check(wait_until(lambda: self._logind_up(), 20), "fake logind did not come up")
        # PowerOff slow to answer, refused, or both.
        code = []
        if logind_delay_s:
            code.append(f"import time\ntime.sleep({logind_delay_s})")
        if logind_error:
            code.append(f"raise dbus.exceptions.DBusException('{logind_error[1]}', "
                        f"name='{logind_error[0]}')")
        if code:
            self._mock_call("AddMethod", "org.freedesktop.login1.Manager", "PowerOff", "b", "",
                            "\n".join(code))

    def _own_bus(self, variable, kind):
        import dbus  # Debian's python3-dbus, a dependency of python3-dbusmock
        address = self.env[variable]
        check(address.startswith("unix:path=" + self.tmp + "/"), f"not our own {kind} bus")
        return dbus.bus.BusConnection(address)

    def _system_bus(self):
        return self._own_bus("DBUS_SYSTEM_BUS_ADDRESS", "system")

    def _logind_up(self):
        try:
            return self._system_bus().name_has_owner("org.freedesktop.login1")
        except Exception:  # noqa: BLE001 - the bus may not answer yet
            return False

    def logind_idle_inhibitors(self):
        """The reasons of the "idle" inhibitors the fake logind holds."""
        logind = self._system_bus().get_object("org.freedesktop.login1", "/org/freedesktop/login1")
        listed = logind.ListInhibitors(dbus_interface="org.freedesktop.login1.Manager", timeout=5)
        return [str(why) for what, who, why, mode, uid, pid in listed
                if str(what) == "idle" and str(who) == "Zhasník systému" and str(mode) == "block"]

    def _mock_call(self, method, *args):
        bus = self._system_bus()
        mock = bus.get_object("org.freedesktop.login1", "/org/freedesktop/login1")
        getattr(mock, method)(*args, dbus_interface="org.freedesktop.DBus.Mock")

    def logind_would(self, can_power_off, inhibitors=()):
        """What the fake logind says a power-off would meet: CanPowerOff's
        answer and the inhibitors it lists, (what, who, why, mode) of another
        user's."""
        self._mock_call("AddMethod", "org.freedesktop.login1.Manager", "CanPowerOff", "", "s",
                        f"ret = {can_power_off!r}")
        listed = [(what, who, why, mode, os.getuid() + 1, 4321)
                  for what, who, why, mode in inhibitors]
        self._mock_call("AddMethod", "org.freedesktop.login1.Manager", "ListInhibitors", "",
                        "a(ssssuu)", f"ret = {listed!r}")

    def logind_calls(self, method):
        """The arguments of each call of `method` the fake logind was asked."""
        try:
            with open(self.logind_log, encoding="utf-8") as f:
                lines = [line.split() for line in f]
        except FileNotFoundError:
            return []
        # "<time> PowerOff False"; the mock also logs what an override raised.
        return [" ".join(p[2:]) for p in lines
                if len(p) >= 3 and p[1] == method and not p[2].startswith("raised")]

    def power_off_calls(self):
        return self.logind_calls("PowerOff")

    def start_locker(self, active=False):
        """A stand-in screen locker (org.freedesktop.ScreenSaver) that says
        whether it covers the screen; its ActiveChanged is sent with
        locker_says(). The process, to stop it by its PID."""
        name, path = "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"
        proc = self.start([sys.executable, "-m", "dbusmock", name, path, name])
        check(wait_until(lambda: self._session_bus().name_has_owner(name), 20),
              "the stand-in locker did not come up")
        self._session_bus().get_object(name, path).AddMethod(
            name, "GetActive", "", "b", f"ret = {active!r}",
            dbus_interface="org.freedesktop.DBus.Mock")
        return proc

    def start_power_manager(self):
        """A stand-in org.freedesktop.PowerManagement (XFCE's power manager)
        that logs each Inhibit and UnInhibit; each hold's cookie is one more."""
        self.power_manager_log = os.path.join(self.tmp, "power_manager.log")
        name, path = "org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit"
        interface = "org.freedesktop.PowerManagement.Inhibit"
        proc = self.start([sys.executable, "-m", "dbusmock", name, path, interface,
                           "-l", self.power_manager_log])
        check(wait_until(lambda: self._session_bus().name_has_owner(name), 20),
              "the stand-in power manager did not come up")
        mock = self._session_bus().get_object(name, path)
        mock.AddMethod(interface, "Inhibit", "ss", "u",
                       "self.cookie = getattr(self, 'cookie', 0) + 1\nret = self.cookie",
                       dbus_interface="org.freedesktop.DBus.Mock")
        mock.AddMethod(interface, "UnInhibit", "u", "", "",
                       dbus_interface="org.freedesktop.DBus.Mock")
        return proc

    def start_session_manager(self, program):
        """A real session manager, gnome-session or mate-session, on the
        session bus with no component of its own (an empty session, no
        autostart folders), as GNOME's and MATE's power managers ask it."""
        data, config = os.path.join(self.tmp, "xdg-data"), os.path.join(self.tmp, "xdg-config")
        sessions = os.path.join(data, "gnome-session", "sessions")
        os.makedirs(sessions, exist_ok=True)
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(sessions, "zhasnik-test.session"), "w", encoding="utf-8") as f:
            f.write("[GNOME Session]\nName=Test\nRequiredComponents=\n")
        # Its settings are the session's (settings()), which its power manager reads too.
        env = dict(self._daemon_env(), XDG_DATA_DIRS=data + ":/usr/share", XDG_CONFIG_DIRS=config)
        args = {"gnome-session": ["gnome-session", "--builtin", "--session=zhasnik-test"],
                "mate-session": ["mate-session"]}[program]
        proc = self.start(args, env=env)
        check(wait_until(lambda: self.session_inhibited(4) is not None, 20),
              f"{program} did not come up")
        return proc

    def session_inhibited(self, flags):
        """The session manager's IsInhibited(flags): what its power manager
        reads; None where no session manager answers."""
        import dbus
        try:
            manager = self._session_bus().get_object("org.gnome.SessionManager",
                                                     "/org/gnome/SessionManager")
            return bool(manager.IsInhibited(dbus.UInt32(flags),
                                            dbus_interface="org.gnome.SessionManager",
                                            timeout=5))
        except dbus.exceptions.DBusException:
            return None

    def power_manager_calls(self):
        """What the stand-in power manager was asked, without the times."""
        try:
            with open(self.power_manager_log, encoding="utf-8") as f:
                return [line.split(" ", 1)[1].strip() for line in f
                        if " Inhibit " in line or " UnInhibit " in line]
        except FileNotFoundError:
            return []

    def locker_says(self, active):
        name, path = "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"
        self._session_bus().get_object(name, path).EmitSignal(
            name, "ActiveChanged", "b", [active], dbus_interface="org.freedesktop.DBus.Mock")

    def start_notification_service(self, capabilities=None, name="Xfce Notify Daemon",
                                   notify_after_s=0):
        """A stand-in org.freedesktop.Notifications that logs each Notify;
        with the template's capabilities (no "actions") unless given, named
        as `name` (GetServerInformation: by default one that draws actions as
        buttons), answering each Notify after `notify_after_s`."""
        self.notify_log = os.path.join(self.tmp, "notifications.log")
        parameters = ["-p", json.dumps({"capabilities": " ".join(capabilities)})] \
            if capabilities else []
        proc = self.start([sys.executable, "-m", "dbusmock", "--template", "notification_daemon",
                           "-l", self.notify_log] + parameters)
        check(wait_until(lambda: self._session_bus().name_has_owner(
            "org.freedesktop.Notifications"), 20),
            "the stand-in notification service did not come up")
        mock = self._session_bus().get_object("org.freedesktop.Notifications",
                                              "/org/freedesktop/Notifications")
        interface = "org.freedesktop.Notifications"
        mock.AddMethod(interface, "GetServerInformation", "", "ssss",
                       f"ret = ({name!r}, 'stand-in', '1.0', '1.2')",
                       dbus_interface="org.freedesktop.DBus.Mock")
        if notify_after_s:
            # The template's Notify, late: a busy service's answer.
            mock.AddMethod(interface, "Notify", "susssasa{sv}i", "u",
                           f"import time\ntime.sleep({notify_after_s})\n"
                           "if args[1]:\n    ret = args[1]\nelse:\n"
                           "    ret = self.next_id\n    self.next_id += 1\n",
                           dbus_interface="org.freedesktop.DBus.Mock")
        return proc

    def notifications_closed(self):
        """The ids the program asked the stand-in service to close."""
        try:
            with open(self.notify_log, encoding="utf-8") as f:
                return [int(line.split()[2]) for line in f if " CloseNotification " in line]
        except FileNotFoundError:
            return []

    def notification_clicked(self, notice, action="default"):
        """The stand-in service says the user clicked notice `notice`, or
        one of its buttons."""
        import dbus
        mock = self._session_bus().get_object("org.freedesktop.Notifications",
                                              "/org/freedesktop/Notifications")
        mock.EmitSignal("org.freedesktop.Notifications", "ActionInvoked", "us",
                        [dbus.UInt32(notice), action], dbus_interface="org.freedesktop.DBus.Mock")

    def notifications(self):
        try:
            with open(self.notify_log, encoding="utf-8") as f:
                return [line for line in f if " Notify " in line]
        except FileNotFoundError:
            return []

    def _has_object(self, name, path, interface):
        """Whether `name` on the session bus has an object at `path` with `interface`."""
        try:
            obj = self._session_bus().get_object(name, path, introspect=False)
            xml = obj.Introspect(dbus_interface="org.freedesktop.DBus.Introspectable", timeout=5)
            return f'interface name="{interface}"' in xml
        except Exception:  # noqa: BLE001 - not up yet
            return False

    def _session_bus(self):
        return self._own_bus("DBUS_SESSION_BUS_ADDRESS", "session")
