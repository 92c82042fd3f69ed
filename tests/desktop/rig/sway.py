"""sway nested in the session's Xvfb, with its XWayland, run as the unprivileged user, and
waybar's StatusNotifier tray along the screen's bottom."""

import glob
import json
import os
import subprocess
import tempfile

from .processes import close_quietly, end, read_text
from .screen import DESKTOP, Image, split_ppm
from .session import Session
from .status_notifier import StatusNotifierBus
from .wait import wait_for
from .wayland import connect_xwayland, wayland_user

WAYBAR_HEIGHT = 30


class SwaySession(StatusNotifierBus, Session):
    """sway on wlroots' X11 backend, nested full-screen in the session's Xvfb, with XWayland.

    Real input is XTest on the outer X server, which sway reads as its pointer and keyboard;
    the screen is what grim reads from sway. The Xlib helpers (windows, properties, menus)
    talk to sway's XWayland, whose coordinates are the screen's, and which lets only its own
    user in unless told otherwise: the tests and the program run as root."""

    CONFIG = """
output * bg #{bg} solid_color
output X11-1 resolution {w}x{h} position 0 0
xwayland force
default_border none
default_floating_border none
focus_follows_mouse no
exec sh -c 'xhost +si:localuser:root && echo $DISPLAY > {runtime}/xwayland-display'
{extra}
"""

    def __init__(self, config="", **kw):
        super().__init__(compositor=False, tray=False, wm=False, **kw)
        self.config_extra = config
        self.outer = None

    def start(self):
        super().start()
        self.compositor = True  # sway blends every window
        self.outer = self.d
        uid, gid = wayland_user()
        self.sway_dir = tempfile.mkdtemp(prefix="ft-sway-")
        os.chown(self.sway_dir, uid, gid)
        w, h = self.screen_size
        config = os.path.join(self.sway_dir, "config")
        with open(config, "w") as f:
            f.write(self.CONFIG.format(bg="%02x%02x%02x" % DESKTOP, w=w, h=h,
                                       runtime=self.sway_dir, extra=self.config_extra))
        env = {"DISPLAY": self.display_name, "XDG_RUNTIME_DIR": self.sway_dir,
               "HOME": self.sway_dir, "PATH": "/usr/bin:/bin", "WLR_BACKENDS": "x11",
               "WLR_RENDERER": "pixman", "WLR_X11_OUTPUTS": "1"}
        if os.environ.get("FT_SWAY_DEBUG") == "protocol":
            env["WAYLAND_DEBUG"] = "server"
        with open(os.path.join(self.runtime_dir, "sway.log"), "wb") as log:
            self.sway = self._spawn(
                ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", "sway",
                 *(["-d"] if os.environ.get("FT_SWAY_DEBUG") else []), "-c", config],
                env=env, stdout=log, stderr=log)
        display_file = os.path.join(self.sway_dir, "xwayland-display")
        wait_for(lambda: read_text(display_file), timeout=20, what="sway and its XWayland")
        sockets = glob.glob(os.path.join(self.sway_dir, "wayland-*[0-9]"))
        self.wayland_display = sockets[0]
        self.sway_socket = glob.glob(os.path.join(self.sway_dir, "sway-ipc.*.sock"))[0]
        self.xwayland_name = read_text(display_file)
        self.d = wait_for(lambda: connect_xwayland(self.xwayland_name), what="XWayland")
        self.root = self.d.screen().root
        self._atoms = {}
        # sway's pointer starts where its output window first sees the outer one.
        self.move(w // 2, h // 2)

    def stop(self):
        try:
            super().stop()
        finally:
            if self.outer is not None:
                close_quietly(self.outer)
                self.outer = None

    def connect_programs_display(self):
        return wait_for(lambda: connect_xwayland(self.xwayland_name), what="XWayland")

    def watch_keyboard_grab(self, app=None):
        return None  # sway's XWayland reports no focus change for a menu's grab (tried)

    def env(self, **extra):
        e = super().env(**extra)
        if getattr(self, "xwayland_name", None):
            e["DISPLAY"] = self.xwayland_name
            e["WAYLAND_DISPLAY"] = self.wayland_display
            e["XDG_SESSION_TYPE"] = "wayland"
            e["SWAYSOCK"] = self.sway_socket  # as sway gives its clients
            e.update(extra)
        return e

    def swaymsg(self, *args):
        out = subprocess.run(["swaymsg", "-s", self.sway_socket, "-r", *args],
                             capture_output=True, check=True, timeout=10)
        return json.loads(out.stdout) if out.stdout.strip() else None

    def sway_windows(self, pid=None):
        """sway's view nodes (native and XWayland), of one process when pid is given."""
        found = []

        def walk(node):
            if node.get("pid") is not None and node.get("type") in ("con", "floating_con"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.swaymsg("-t", "get_tree"))
        return [n for n in found if pid is None or n["pid"] == pid]

    wayland_windows = sway_windows

    def screenshot(self, x=0, y=0, width=None, height=None):
        x0, y0, x1, y1 = self.screen_box(x, y, width, height)
        out = subprocess.run(["grim", "-t", "ppm", "-g", f"{x0},{y0} {x1 - x0}x{y1 - y0}", "-"],
                             env=self.env(), capture_output=True, check=True, timeout=20)
        header, pixels = split_ppm(out.stdout)
        w, h = header
        data = bytearray(w * h * 4)
        data[0::4], data[1::4], data[2::4] = pixels[2::3], pixels[1::3], pixels[0::3]
        return Image(x0, y0, w, h, bytes(data))

    # -- a StatusNotifier tray: waybar's -----------------------------------------------

    def start_waybar(self):
        """waybar along the screen's bottom with its tray, which is a StatusNotifierWatcher
        and host on the session's bus (started with the first waybar)."""
        if not getattr(self, "bus_address", None):
            self.start_session_bus()
        config = os.path.join(self.runtime_dir, "waybar.json")
        with open(config, "w") as f:
            json.dump({"position": "bottom", "height": WAYBAR_HEIGHT, "modules-right": ["tray"],
                       "tray": {"icon-size": 22}}, f)
        self.waybar = self._spawn(["waybar", "-c", config],
                                  env=self.env(DBUS_SESSION_BUS_ADDRESS=self.bus_address),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(self.status_notifier_host, what="waybar's tray")
        return self.waybar

    def stop_waybar(self):
        end(self.waybar.pid)
        wait_for(lambda: not self.status_notifier_host(), what="waybar's tray to go")

    # Real input goes to the outer X server, where sway's output window takes it.
    @property
    def input_display(self):
        return self.outer or self.d
