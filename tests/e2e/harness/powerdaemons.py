"""The desktops' real power managers, each deciding on its own when an idle
session suspends: xfce4-power-manager, mate-power-manager, GNOME's gsd-power
and KDE's PowerDevil, with the fake logind and a stand-in UPower on the
private system bus. What they decide shows as Suspend calls to the fake
logind; anything else they could run to suspend is a stub that only logs."""

import json
import os
import sys

from .common import XFCONFD, check, command, need_root, wait_until

# What a power manager would run where it finds no logind: stubs that log
# and fail, first on its PATH, so that none of them can reach the machine.
_STUB = """#!/bin/sh
echo "$0 $*" >> "{log}"
exit 1
"""
_STUBBED = ("pkexec", "systemctl", "pm-suspend", "loginctl", "sudo")

# xfce4-power-manager and mate-power-manager ask logind only where its seats
# folder is there (else they try pkexec); where the machine has none, it is
# made in a mount namespace of their own, on a /run of their own.
_WITH_SEATS = """set -e
mount -t tmpfs zhasnik-e2e /run
mkdir -p /run/systemd/seats
exec "$@"
"""

XFCE_POWER_MANAGER = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-power-manager" version="1.0">
  <property name="xfce4-power-manager" type="empty">
    <property name="inactivity-on-ac" type="uint" value="{minutes}"/>
    <property name="inactivity-sleep-mode-on-ac" type="uint" value="1"/>
    <property name="lock-screen-suspend-hibernate" type="bool" value="false"/>
    <property name="dpms-enabled" type="bool" value="false"/>
    <property name="show-tray-icon" type="bool" value="false"/>
  </property>
</channel>
"""


class PowerDaemons:
    """Part of Session (session.py); the methods need its attributes."""

    def _daemon_env(self, **extra):
        stubs = os.path.join(self.tmp, "stubs")
        if not os.path.isdir(stubs):
            os.mkdir(stubs)
            self.stub_log = os.path.join(self.tmp, "stubs.log")
            for name in _STUBBED:
                path = os.path.join(stubs, name)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(_STUB.format(log=self.stub_log))
                os.chmod(path, 0o755)
        # Settings shared by the session's daemons, in a file of the session's.
        config = os.path.join(self.tmp, "config")
        return dict(self.env, PATH=stubs + ":" + self.env["PATH"], XDG_CONFIG_HOME=config,
                    GSETTINGS_BACKEND="keyfile", **extra)

    def settings(self, values):
        """GSettings for the session's daemons: {schema path: {key: text}}."""
        folder = os.path.join(self.tmp, "config", "glib-2.0", "settings")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "keyfile"), "w", encoding="utf-8") as f:
            for group, keys in values.items():
                f.write(f"[{group}]\n" + "".join(f"{k}={v}\n" for k, v in keys.items()))

    def start_upower(self, on_battery=False):
        """A stand-in UPower on the private system bus: mains power or battery."""
        self.start([sys.executable, "-m", "dbusmock", "--system", "--template", "upower",
                    "-p", json.dumps({"OnBattery": on_battery})])
        check(wait_until(lambda: self._system_bus().name_has_owner("org.freedesktop.UPower"), 20),
              "the stand-in UPower did not come up")

    def start_with_seats(self, args, env):
        if os.path.isdir("/run/systemd/seats"):
            return self.start(args, env=env)
        need_root("unshare", why="a logind seats folder in a mount namespace")
        return self.start(["unshare", "-m", "--propagation", "private", "sh", "-c", _WITH_SEATS,
                           "sh"] + command(args), env=env)

    def start_xfce_power_manager(self, minutes=1):
        """xfce4-power-manager, suspending after `minutes` idle on mains
        (its least), configured through a private xfconfd."""
        channel = os.path.join(self.tmp, "config", "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(channel, exist_ok=True)
        with open(os.path.join(channel, "xfce4-power-manager.xml"), "w", encoding="utf-8") as f:
            f.write(XFCE_POWER_MANAGER.format(minutes=minutes))
        env = self._daemon_env()
        self.start([XFCONFD], env=env)
        self.start_with_seats(["xfce4-power-manager", "--no-daemon"], env)
        check(wait_until(lambda: self._session_bus().name_has_owner(
            "org.freedesktop.PowerManagement"), 30), "xfce4-power-manager did not come up")

    def start_mate_power_manager(self, idle_minutes=1, sleep_s=20):
        """mate-power-manager with mate-session: the session idle after
        `idle_minutes` (its least), a suspend `sleep_s` on; no lock, no blank."""
        self.settings({
            "org/mate/desktop/session": {"idle-delay": idle_minutes,
                                         "default-session": "@as []",
                                         "required-components-list": "@as []"},
            "org/mate/power-manager": {"sleep-computer-ac": sleep_s,
                                       "action-sleep-type-ac": "'suspend'",
                                       "sleep-display-ac": 0, "lock-use-screensaver": "false",
                                       "lock-suspend": "false", "lock-blank-screen": "false",
                                       "check-type-cpu": "false", "network-sleep": "false"},
        })
        self.start_session_manager("mate-session")
        self.start_with_seats(["mate-power-manager", "--verbose"], self._daemon_env())
        check(wait_until(lambda: self._session_bus().name_has_owner(
            "org.mate.PowerManager"), 30), "mate-power-manager did not come up")

    def start_gsd_power(self, sleep_s=20):
        """GNOME's gsd-power with gnome-session and mutter (its idle
        monitor), suspending after `sleep_s` idle on mains; the screen
        would blank and lock as it does by default."""
        self.settings({
            "org/gnome/settings-daemon/plugins/power": {
                "sleep-inactive-ac-timeout": sleep_s, "sleep-inactive-ac-type": "'suspend'"},
        })
        env = self._daemon_env(XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_TYPE="x11")
        self.start(["mutter", "--x11", "--replace"], env=env)
        check(wait_until(lambda: self._session_bus().name_has_owner(
            "org.gnome.Mutter.IdleMonitor"), 30), "mutter's idle monitor did not come up")
        self.start_session_manager("gnome-session")
        # The portal GNOME runs, which the program asks too; its GTK backend
        # passes an Inhibit on to gnome-session with the caller's app id.
        self.start(["/usr/libexec/xdg-desktop-portal-gtk"], env=env)
        check(wait_until(lambda: self._session_bus().name_has_owner(
            "org.freedesktop.impl.portal.desktop.gtk"), 30), "the portal's backend did not come up")
        self.start(["/usr/libexec/xdg-desktop-portal"], env=env)
        check(wait_until(lambda: self._session_bus().name_has_owner(
            "org.freedesktop.portal.Desktop"), 30), "the portal did not come up")
        self.start(["/usr/libexec/gsd-power", "--verbose"], env=env)
        check(wait_until(lambda: self._session_bus().name_has_owner(
            "org.gnome.SettingsDaemon.Power"), 30), "gsd-power did not come up")

    def start_powerdevil(self, sleep_s=20):
        """KDE's PowerDevil, suspending after `sleep_s` idle on mains (its
        own org.freedesktop.PowerManagement; logind's inhibitors copied)."""
        config = os.path.join(self.tmp, "config")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "powermanagementprofilesrc"), "w", encoding="utf-8") as f:
            f.write(f"[AC][SuspendSession]\nidleTime={sleep_s * 1000}\nsuspendType=1\n"
                    "suspendThenHibernate=false\n")
        self.start(["/usr/lib/*/libexec/org_kde_powerdevil"],
                   env=self._daemon_env(XDG_CURRENT_DESKTOP="KDE", KDE_FULL_SESSION="true",
                                        QT_QPA_PLATFORM="xcb"))
        check(wait_until(lambda: self._session_bus().name_has_owner(
            "org.kde.Solid.PowerManagement"), 30), "PowerDevil did not come up")

    def powerdevil_inhibits(self, policy):
        """PowerDevil's PolicyAgent.HasInhibition(policy): 1 a suspend, 4 the
        screen's dimming and switching off."""
        import dbus
        name = "org.kde.Solid.PowerManagement.PolicyAgent"
        agent = self._session_bus().get_object(name, "/org/kde/Solid/PowerManagement/PolicyAgent")
        return bool(agent.HasInhibition(dbus.UInt32(policy), timeout=5, dbus_interface=name))

    def user_acts(self):
        """The pointer moves a little: the session is no longer idle."""
        self.x("xdotool", "mousemove_relative", "--", "3", "3")
        self.x("xdotool", "mousemove_relative", "--", "-3", "-3")

    def suspend_calls(self):
        return self.logind_calls("Suspend")

    def stub_calls(self):
        try:
            with open(self.stub_log, encoding="utf-8") as f:
                return f.read().splitlines()
        except (AttributeError, FileNotFoundError):
            return []
