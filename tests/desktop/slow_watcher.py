"""A StatusNotifier watcher and host of the tests' own that answers every call after a delay,
or never: `slow_watcher.py ADDRESS SECONDS|never`. It prints "ready" once it owns its names."""

import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"


class SlowWatcher(dbus.service.Object):
    def __init__(self, bus, delay):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.delay = delay

    def later(self, reply, *values):
        if self.delay is not None:
            GLib.timeout_add(int(self.delay * 1000), lambda: reply(*values) and False)

    @dbus.service.method(WATCHER, in_signature="s", async_callbacks=("reply", "error"))
    def RegisterStatusNotifierItem(self, service, reply, error):
        self.later(reply)

    @dbus.service.method(WATCHER, in_signature="s", async_callbacks=("reply", "error"))
    def RegisterStatusNotifierHost(self, service, reply, error):
        self.later(reply)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v",
                         async_callbacks=("reply", "error"))
    def Get(self, interface, name, reply, error):
        value = {"IsStatusNotifierHostRegistered": True, "ProtocolVersion": 0,
                 "RegisteredStatusNotifierItems": dbus.Array([], signature="s")}.get(name, "")
        self.later(reply, value)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}",
                         async_callbacks=("reply", "error"))
    def GetAll(self, interface, reply, error):
        self.later(reply, {"IsStatusNotifierHostRegistered": True})


def main():
    address, delay = sys.argv[1], sys.argv[2]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    names = [dbus.service.BusName(WATCHER, bus),
             dbus.service.BusName("org.kde.StatusNotifierHost-slow", bus)]
    watcher = SlowWatcher(bus, None if delay == "never" else float(delay))
    print("ready", flush=True)
    GLib.MainLoop().run()
    del names, watcher


if __name__ == "__main__":
    main()
