"""The StatusNotifier tray of a session's D-Bus session bus, read as a host reads it, and the
session bus of the unprivileged user that runs a desktop's shell and panels."""

import os
import subprocess

from .processes import close_quietly


class StatusNotifierBus:
    """Reads a session bus's StatusNotifier tray as a host would, for a session that has
    `bus_address`: the watcher's items with their properties and menus, and a menu entry's
    click as a host sends it. Mixed in before the session's class, whose stop() it extends."""

    def _bus(self):
        import dbus
        if getattr(self, "_sni_bus", None) is None:
            self._sni_bus = dbus.bus.BusConnection(self.bus_address)
        return self._sni_bus

    def _watcher(self, name):
        import dbus
        try:
            watcher = self._bus().get_object("org.kde.StatusNotifierWatcher",
                                             "/StatusNotifierWatcher")
            return watcher.Get("org.kde.StatusNotifierWatcher", name,
                               dbus_interface="org.freedesktop.DBus.Properties")
        except dbus.DBusException:
            return None

    def status_notifier_host(self):
        return bool(self._watcher("IsStatusNotifierHostRegistered"))

    def host_names(self):
        """The org.kde.StatusNotifierHost-* names on the bus: the hosts' own."""
        return [str(n) for n in self._bus().list_names()
                if str(n).startswith("org.kde.StatusNotifierHost-")]

    def status_notifier_items(self):
        """The items that the watcher lists: {"Id", "Title", "ToolTip", "IconPixmap", "Menu",
        "service", "path", ...} with plain Python values. Watchers list an item as
        "name/path", "name@path" (GNOME's extension) or by its name alone."""
        import dbus
        found = []
        for entry in self._watcher("RegisteredStatusNotifierItems") or []:
            entry = str(entry)
            cut = min([i for i in (entry.find("/"), entry.find("@")) if i >= 0], default=-1)
            service, path = ((entry[:cut], entry[cut:].lstrip("@")) if cut >= 0
                             else (entry, "/StatusNotifierItem"))
            try:
                item = self._bus().get_object(service, path)
                props = item.GetAll("org.kde.StatusNotifierItem",
                                    dbus_interface="org.freedesktop.DBus.Properties")
            except dbus.DBusException:
                continue  # gone between the list and the question
            props = {str(k): v for k, v in props.items()}
            props["service"], props["path"] = service, path
            found.append(props)
        return found

    def tray_menu(self, item):
        """[(id, label)] of a tray item's menu entries, read over com.canonical.dbusmenu."""
        menu = self._bus().get_object(item["service"], str(item["Menu"]))
        _revision, (_id, _props, children) = menu.GetLayout(
            0, -1, [], dbus_interface="com.canonical.dbusmenu")
        return [(int(c[0]), str(c[1].get("label", ""))) for c in children]

    def click_tray_entry(self, item, entry):
        """Sends a tray menu entry the click a host sends when the user picks it."""
        import dbus
        menu = self._bus().get_object(item["service"], str(item["Menu"]))
        menu.Event(entry, "clicked", dbus.String("", variant_level=1), dbus.UInt32(0),
                   dbus_interface="com.canonical.dbusmenu")

    def stop(self):
        if getattr(self, "_sni_bus", None) is not None:
            close_quietly(self._sni_bus)
            self._sni_bus = None
        super().stop()



def start_user_bus(session, env, folder):
    """A session bus run by the session's unprivileged user (session.as_user), which the
    tests and the program, as root, may join too; its configuration goes to `folder`, one of
    the user's. Returns its address."""
    config = os.path.join(folder, "bus.conf")
    with open(config, "w") as f:
        f.write("<busconfig><include>/usr/share/dbus-1/session.conf</include>"
                '<policy context="default"><allow user="root"/></policy></busconfig>')
    bus = session._spawn(session.as_user + ["dbus-daemon", f"--config-file={config}",
                                            "--nofork", "--nopidfile", "--print-address=1"],
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return bus.stdout.readline().decode().strip()
