#!/usr/bin/python3
"""A bare StatusNotifierItem for bench/desktop_cost.py: one picture of
22 × 22 pixels, changed every --step-ms (40 by default) by a NewIcon signal,
with nothing else of an icon. What a tray host, the session bus and the X
server spend on it is what any program stepping pictures at that pace costs
them, however little it sends.

Usage: bare_tray_item.py [--step-ms 40]
"""

import argparse
import os

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SIDE = 22
PICTURES = 7


def picture(phase):
    """A bar lit from the left by phase / PICTURES, in ARGB, network order."""
    rows = []
    for _ in range(SIDE):
        rows.append(b"".join(b"\xff\xff\xff\x00" if x * PICTURES // SIDE <= phase
                             else b"\xff\x00\x00\x00" for x in range(SIDE)))
    return dbus.Struct((dbus.Int32(SIDE), dbus.Int32(SIDE), dbus.ByteArray(b"".join(rows))),
                       signature="iiay")


class Item(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierItem")
        self.pictures = [dbus.Array([picture(p)], signature="(iiay)") for p in range(PICTURES)]
        self.shown = 0

    def properties(self):
        none = dbus.Array([], signature="(iiay)")
        return {"Category": "ApplicationStatus", "Id": "bare", "Title": "bare",
                "Status": "Active", "IconName": "", "IconPixmap": self.pictures[self.shown],
                "OverlayIconName": "", "OverlayIconPixmap": none,
                "AttentionIconName": "", "AttentionIconPixmap": none,
                "ItemIsMenu": False, "Menu": dbus.ObjectPath("/NO_DBUSMENU"),
                "ToolTip": dbus.Struct(("", none, "bare", ""), signature="sa(iiay)ss")}

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[name]

    @dbus.service.signal("org.kde.StatusNotifierItem", signature="")
    def NewIcon(self):
        pass

    def step(self):
        self.shown = (self.shown + 1) % PICTURES
        self.NewIcon()
        return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--step-ms", type=int, default=40)
    args = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(f"org.kde.StatusNotifierItem-{os.getpid()}-1", bus)
    item = Item(bus)
    watcher = bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
    watcher.RegisterStatusNotifierItem(name.get_name(),
                                       dbus_interface="org.kde.StatusNotifierWatcher")
    GLib.timeout_add(args.step_ms, item.step)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
