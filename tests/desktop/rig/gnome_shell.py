"""GNOME Shell headless on mutter, with Debian's AppIndicator extension as its StatusNotifier
host."""

import json
import os
import subprocess
import time

from .input import RemoteDesktopInput
from .mutter import MutterSession
from .processes import close_quietly
from .screen import Image
from .status_notifier import StatusNotifierBus
from .wait import wait_for
from .wayland import wayland_user

# A tiny extension of the tests' own: it turns on GNOME Shell's unsafe mode, in which the
# shell answers Eval and its Screenshot interface to any caller.
UNSAFE_EXTENSION = "floating-timer-tests@localhost"
UNSAFE_METADATA = {"uuid": UNSAFE_EXTENSION, "name": "Unsafe mode for tests",
                   "description": "Lets the desktop tests ask the shell", "shell-version": ["43"]}
UNSAFE_SOURCE = """
function init() {}
function enable() { global.context.unsafe_mode = true; }
function disable() { global.context.unsafe_mode = false; }
"""
APPINDICATOR_EXTENSION = "ubuntu-appindicators@ubuntu.com"


class GnomeShellSession(StatusNotifierBus, MutterSession):
    """GNOME Shell headless with one virtual monitor, Debian's AppIndicator extension as its
    StatusNotifier host (its watcher is the shell itself, and owns no host name), and the
    tests' own extension for unsafe mode. The shell needs a system bus, or it aborts on
    logind: a private one of the user's, with nothing on it. Input is mutter's RemoteDesktop;
    the screen is the shell's Screenshot interface."""

    NAME = "gnome-shell"
    screen_readable = True

    # The AppIndicator extension's icons in the top bar: where each is, whether it shows, and
    # its menu's entries with where they are while the menu is open.
    INDICATORS = """Object.entries(Main.panel.statusArea)
        .filter(([key, icon]) => icon && key.startsWith('appindicator-')).map(([key, icon]) => {
            const box = a => [...a.get_transformed_position(), ...a.get_transformed_size()];
            return {key, shown: icon.is_mapped(), box: box(icon), open: icon.menu.isOpen,
                    entries: icon.menu._getMenuItems().map(
                        e => ({label: e.label ? e.label.text : '', box: box(e)}))};
        })"""

    def __init__(self, remote_input=True, **kw):
        # Without remote_input the program is driven through XTEST on the XWayland and the
        # top bar only through the shell's own pointer, opened for it; with it, every input
        # goes through the shell's own pointer and keyboard, as a user's does.
        super().__init__(remote_input=remote_input, **kw)
        self.shell_pointer = None

    def indicators(self):
        """[{"key", "shown", "box": [x, y, w, h], "open", "entries": [{"label", "box"}]}]."""
        return self.eval(self.INDICATORS) or []

    def open_shell_pointer(self):
        """Starts the shell's own pointer (mutter's RemoteDesktop) for the top bar. Its
        session puts an indicator of its own in the bar, which shifts the icons to its left:
        read where they are once it runs."""
        if self.input is None and self.shell_pointer is None:
            self.shell_pointer = RemoteDesktopInput(self.bus_address)
        wait_for(lambda: self.eval("Main.panel.statusArea.screenSharing.is_mapped()"),
                 what="the remote session's indicator in the top bar")

    def click_in_top_bar(self, x, y, button=1):
        """A real click through the shell's own pointer."""
        if self.input is not None:
            self.glide(x, y)
            self.click(x, y, button)
            return
        self.open_shell_pointer()
        self.shell_pointer.move(int(x), int(y))
        time.sleep(0.05)
        self.shell_pointer.button(button, True)
        time.sleep(0.05)
        self.shell_pointer.button(button, False)

    def keys_go_to_windows(self):
        # After a click in the top bar the shell keeps the keyboard on its own actor a moment
        # after a window has the focus: the stage itself is where keys go on to the window.
        return bool(self.eval("(() => { const f = global.stage.get_key_focus(); "
                              "return f === null || f === global.stage; })()"))

    def compositor_env(self):
        uid, gid = wayland_user()
        home = self.runtime_dir
        extension = os.path.join(home, "data", "gnome-shell", "extensions", UNSAFE_EXTENSION)
        os.makedirs(extension)
        with open(os.path.join(extension, "metadata.json"), "w") as f:
            json.dump(UNSAFE_METADATA, f)
        with open(os.path.join(extension, "extension.js"), "w") as f:
            f.write(UNSAFE_SOURCE)
        settings = os.path.join(home, "config", "glib-2.0", "settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as f:
            f.write("[org/gnome/shell]\n"
                    f"enabled-extensions=['{APPINDICATOR_EXTENSION}', '{UNSAFE_EXTENSION}']\n"
                    "disable-user-extensions=false\n"
                    "welcome-dialog-last-shown-version='999'\n")
        for root, dirs, files in os.walk(home):
            for name in dirs + files:
                os.chown(os.path.join(root, name), uid, gid)
        system_config = os.path.join(home, "system-bus.conf")
        with open(system_config, "w") as f:
            f.write("<busconfig><type>system</type><listen>unix:dir=%s</listen>"
                    "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>" % home)
        system = self._spawn(self.as_user + ["dbus-daemon", f"--config-file={system_config}",
                                             "--nofork", "--nopidfile", "--print-address=1"],
                             env={"PATH": "/usr/bin:/bin"}, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
        system_address = system.stdout.readline().decode().strip()
        return {"DBUS_SYSTEM_BUS_ADDRESS": system_address, "GSETTINGS_BACKEND": "keyfile",
                "XDG_CONFIG_HOME": os.path.join(home, "config"),
                "XDG_DATA_HOME": os.path.join(home, "data"),
                "XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_TYPE": "wayland",
                "NO_AT_BRIDGE": "1", "GNOME_SHELL_SLOWDOWN_FACTOR": "1"}

    def compositor_argv(self, client):
        w, h = self.screen_size
        return ["gnome-shell", "--wayland", "--headless", "--virtual-monitor", f"{w}x{h}",
                f"--wayland-display=wayland-{self.NAME}"]

    def _xwayland_display(self, display_file):
        # The shell runs no client of ours and starts its XWayland on demand: its display and
        # the XWayland's key come from the shell itself, and the first client starts it.
        wait_for(lambda: self.eval("Main.layoutManager._startingUp === false"),
                 timeout=30, what="GNOME Shell's start-up")
        name, auth = self.eval("[GLib.getenv('DISPLAY'), GLib.getenv('XAUTHORITY')]")
        subprocess.run(self.as_user + ["xhost", "+si:localuser:root"], check=True, timeout=30,
                       env={"DISPLAY": name, "XAUTHORITY": auth, "PATH": "/usr/bin:/bin"},
                       stdout=subprocess.DEVNULL)
        return name

    def stop(self):
        if self.shell_pointer is not None:
            close_quietly(self.shell_pointer)
            self.shell_pointer = None
        super().stop()

    def eval(self, script):
        """What a piece of the shell's JavaScript returns, as its JSON value (None while the
        shell does not answer)."""
        import dbus
        try:
            shell = self._bus().get_object("org.gnome.Shell", "/org/gnome/Shell")
            ok, out = shell.Eval(script, dbus_interface="org.gnome.Shell")
        except dbus.DBusException:
            return None
        return json.loads(str(out)) if ok and str(out) not in ("", "undefined") else None

    def screenshot(self, x=0, y=0, width=None, height=None):
        x0, y0, x1, y1 = self.screen_box(x, y, width, height)
        path = os.path.join(self.runtime_dir, "shot.png")
        shot = self._bus().get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot")
        ok, written = shot.ScreenshotArea(x0, y0, x1 - x0, y1 - y0, False, path,
                                          dbus_interface="org.gnome.Shell.Screenshot")
        if not ok:
            raise AssertionError("GNOME Shell took no screenshot")
        out = subprocess.run(["convert", str(written), "-depth", "8", "bgra:-"],
                             capture_output=True, check=True, timeout=20)
        os.remove(str(written))
        return Image(x0, y0, x1 - x0, y1 - y0, out.stdout)
