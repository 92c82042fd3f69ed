"""Wayland sessions: sway nested in the session's Xvfb, and mutter and KWin headless, each
with its XWayland, run as an unprivileged user. The program runs on XWayland (launch) or on
Wayland itself (launch_native); the screen and the input are the compositor's where it
offers them."""

import glob
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

from Xlib import Xatom, display as xdisplay, error as xerror

from .app import MutterNativeApp
from .input import FakeInput, RemoteDesktopInput
from .processes import close_quietly, end, read_text
from .screen import DESKTOP, Image, split_ppm
from .session import Session
from .status_notifier import StatusNotifierBus, start_user_bus
from .wait import wait_for

WAYLAND_USER = "floating-timer-test"  # sway refuses to run as root
WAYBAR_HEIGHT = 30


def wayland_user():
    """(uid, gid) of the unprivileged user that runs the compositors, created when missing."""
    import pwd
    try:
        entry = pwd.getpwnam(WAYLAND_USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", WAYLAND_USER], check=True)
        entry = pwd.getpwnam(WAYLAND_USER)
    return entry.pw_uid, entry.pw_gid


def connect_xwayland(name):
    """An Xlib connection to an XWayland, or None while it does not take one yet."""
    # python-xlib trips over the event numbers of some of XWayland's extensions; the tests
    # read window shapes and send input only.
    from Xlib import ext
    every = ext.__extensions__
    ext.__extensions__ = [e for e in every if e[0] in ("SHAPE", "XTEST")]
    try:
        return xdisplay.Display(name)
    except xerror.DisplayError:
        return None
    finally:
        ext.__extensions__ = every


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
    keyboard_grab_seen = False  # the outer Xvfb sees sway's keys, not XWayland's grabs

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
        self.sway_log = open(os.path.join(self.runtime_dir, "sway.log"), "wb")
        env = {"DISPLAY": self.display_name, "XDG_RUNTIME_DIR": self.sway_dir,
               "HOME": self.sway_dir, "PATH": "/usr/bin:/bin", "WLR_BACKENDS": "x11",
               "WLR_RENDERER": "pixman", "WLR_X11_OUTPUTS": "1"}
        if os.environ.get("FT_SWAY_DEBUG") == "protocol":
            env["WAYLAND_DEBUG"] = "server"
        self.sway = self._spawn(
            ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups",
             "sway", *(["-d"] if os.environ.get("FT_SWAY_DEBUG") else []), "-c", config], env=env, stdout=self.sway_log, stderr=self.sway_log)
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
        self.close_status_notifier_bus()
        try:
            super().stop()
        finally:
            if getattr(self, "sway_log", None):
                self.sway_log.close()
            if self.outer is not None:
                close_quietly(self.outer)
                self.outer = None

    def env(self, **extra):
        e = super().env(**extra)
        if getattr(self, "xwayland_name", None):
            e["DISPLAY"] = self.xwayland_name
            e["WAYLAND_DISPLAY"] = self.wayland_display
            e["XDG_SESSION_TYPE"] = "wayland"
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


class HeadlessSession(Session):
    """A Wayland compositor that runs headless with one virtual output, and the XWayland it
    starts, run as the unprivileged user with a session bus of that user's own. The Xlib
    helpers talk to its XWayland, whose root shows no composited picture, so the screen is
    read only where a subclass asks the compositor for it. Input is the compositor's own when
    a subclass opens it (self.input), else XTEST on XWayland, which moves only XWayland's
    pointer, not the compositor's: one or the other in a session, never both."""

    keyboard_grab_seen = False  # the grab is XWayland's, seen through the compositor
    screen_readable = False
    NAME = ""  # the Wayland socket is wayland-NAME in the runtime folder

    def __init__(self, **kw):
        super().__init__(compositor=True, tray=False, wm=False, **kw)
        self.input = None  # the compositor's own input, when a subclass opens it
        self._pointer = (0, 0)

    def compositor_argv(self, client):
        """The compositor's command line, which starts the shell command `client` once its
        XWayland is up."""
        raise NotImplementedError

    def compositor_env(self):
        return {}

    def start(self):
        self.runtime_dir = tempfile.mkdtemp(prefix=f"ft-{self.NAME}-")
        uid, gid = wayland_user()
        os.chown(self.runtime_dir, uid, gid)
        self.as_user = ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups"]
        env = {"XDG_RUNTIME_DIR": self.runtime_dir, "HOME": self.runtime_dir,
               "PATH": "/usr/bin:/bin"}
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address = start_user_bus(self, env, self.runtime_dir)
        env.update(self.compositor_env())
        display_file = os.path.join(self.runtime_dir, "xwayland-display")
        # The compositor's own client, which outlives it unless ended too.
        client_file = os.path.join(self.runtime_dir, "client-pid")
        client = (f"xhost +si:localuser:root && echo $$ > {client_file} && "
                  f"echo $DISPLAY > {display_file} && exec sleep 1000000")
        self.log = open(os.path.join(self.runtime_dir, f"{self.NAME}.log"), "wb")
        self.compositor_proc = self._spawn(self.as_user + self.compositor_argv(client),
                                           env=env, stdout=self.log, stderr=self.log)
        self.display_name = self._xwayland_display(display_file)
        self.client_pid = int(read_text(client_file) or 0)
        self.wayland_display = os.path.join(self.runtime_dir, f"wayland-{self.NAME}")
        self.d = wait_for(lambda: connect_xwayland(self.display_name), what="XWayland")
        self.root = self.d.screen().root
        self._atoms = {}

    def _xwayland_display(self, display_file):
        """The XWayland's display name, once the compositor's client has written it."""
        return wait_for(lambda: read_text(display_file), timeout=30,
                        what=f"{self.NAME} and its XWayland")

    def _backdrop(self):
        """A desktop-type X window of the desktop's colour under every other window, for a
        compositor that paints its own background; waits until the screen shows it."""
        w, h = self.screen_size
        scr = self.d.screen()
        colour = scr.default_colormap.alloc_color(*(c * 257 for c in DESKTOP)).pixel
        self.backdrop = self.root.create_window(0, 0, w, h, 0, scr.root_depth,
                                                background_pixel=colour)
        self.backdrop.change_property(self.atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32,
                                      [self.atom("_NET_WM_WINDOW_TYPE_DESKTOP")])
        self.backdrop.map()
        self.d.sync()
        wait_for(lambda: self.screenshot(w // 2, h // 2, 1, 1).pixel(w // 2, h // 2) == DESKTOP,
                 what=f"the desktop's colour on {self.NAME}'s screen")

    def stop(self):
        if self.input is not None:
            close_quietly(self.input)
            self.input = None
        try:
            super().stop()
        finally:
            if getattr(self, "client_pid", None):  # 0: the compositor ran no client
                try:
                    os.kill(self.client_pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            if getattr(self, "log", None):
                self.log.close()

    def env(self, **extra):
        e = super().env(**extra)
        e["WAYLAND_DISPLAY"] = self.wayland_display
        e["XDG_SESSION_TYPE"] = "wayland"
        e.update(extra)
        return e


    # Input through the compositor's own input (self.input) when the session has it, else
    # XTEST on XWayland.
    def pointer(self):
        return self._pointer if self.input else super().pointer()

    def move(self, x, y):
        if not self.input:
            return super().move(x, y)
        self._pointer = (int(x), int(y))
        self.input.move(*self._pointer)

    def press(self, button=1):
        if not self.input:
            return super().press(button)
        self.input.button(button, True)

    def release(self, button=1):
        if not self.input:
            return super().release(button)
        self.input.button(button, False)

    def wheel(self, x, y, up=True, notches=1, pause=0.05):
        if not self.input:
            return super().wheel(x, y, up, notches, pause)
        self.move(x, y)
        for _ in range(notches):
            self.input.scroll(up)
            time.sleep(pause)

    def key(self, name, modifiers=()):
        if not self.input:
            return super().key(name, modifiers)
        for m in modifiers:
            self.input.key(m, True)
        self.input.key(name, True)
        self.input.key(name, False)
        for m in reversed(modifiers):
            self.input.key(m, False)

class MutterSession(HeadlessSession):
    """GNOME's compositor, headless with one virtual monitor. With remote_input, every input
    goes through mutter's RemoteDesktop D-Bus interface to mutter's own pointer and keyboard,
    on either route; without, through XTEST on its XWayland.

    With screen_cast (which brings remote_input), mutter also records its monitor for a
    ScreenCast session linked to the remote desktop, the only way mutter shows its screen:
    the stream goes through a PipeWire daemon and WirePlumber (which links a reader to the
    stream), both run as the user, and each screenshot is one frame read by gst-launch. The
    pointer then moves by absolute positions on that stream."""

    NAME = "mutter"
    native_app = MutterNativeApp

    def __init__(self, remote_input=False, screen_cast=False, **kw):
        super().__init__(**kw)
        self.remote_input = remote_input or screen_cast
        self.screen_cast = screen_cast
        self.screen_readable = screen_cast

    def start(self):
        super().start()
        if self.screen_cast:
            self._start_pipewire()
            added = os.path.join(self.runtime_dir, "stream-added")
            # The node id comes only in the stream's signal, sent once the session starts.
            with open(added, "wb") as out:
                monitor = self._spawn(
                    ["dbus-monitor", "--address", self.bus_address,
                     "type='signal',interface='org.gnome.Mutter.ScreenCast.Stream',"
                     "member='PipeWireStreamAdded'"],
                    env=self.user_env, stdout=out, stderr=subprocess.DEVNULL)
            try:
                wait_for(lambda: "NameAcquired" in (read_text(added) or ""),
                         what="the D-Bus monitor")
                self.input = RemoteDesktopInput(self.bus_address, record_monitor=True)
                line = wait_for(lambda: next((t for t in (read_text(added) or "").splitlines()
                                              if "uint32" in t), None),
                                what="mutter's PipeWire stream")
                self.node = int(line.split()[-1])
            finally:
                end(monitor.pid)
            self._backdrop()
        elif self.remote_input:
            self.input = RemoteDesktopInput(self.bus_address)
        if self.input:
            self.move(*self._pointer)

    def _start_pipewire(self):
        self.user_env = {"XDG_RUNTIME_DIR": self.runtime_dir, "HOME": self.runtime_dir,
                         "PATH": "/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS": self.bus_address}
        for name in ("pipewire", "wireplumber"):
            log = open(os.path.join(self.runtime_dir, f"{name}.log"), "wb")
            self._spawn(self.as_user + [name], env=self.user_env, stdout=log, stderr=log)
            log.close()
            if name == "pipewire":
                wait_for(lambda: os.path.exists(os.path.join(self.runtime_dir, "pipewire-0")),
                         what="PipeWire's socket")

    def screenshot(self, x=0, y=0, width=None, height=None):
        if not self.screen_cast:
            return super().screenshot(x, y, width, height)
        sw, sh = self.screen_size
        x0, y0, x1, y1 = self.screen_box(x, y, width, height)
        path = os.path.join(self.runtime_dir, "frame.raw")
        if os.path.exists(path):
            os.remove(path)
        grab = self._spawn(self.as_user + [
            "gst-launch-1.0", "-q", "pipewiresrc", f"path={self.node}", "num-buffers=1", "!",
            "video/x-raw,format=BGRx", "!", "filesink", f"location={path}"],
            env=self.user_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            grab.wait(timeout=20)
        finally:
            end(grab.pid)
            self._pids.remove(grab.pid)
        with open(path, "rb") as f:
            raw = f.read()
        if len(raw) != sw * sh * 4:
            raise AssertionError(f"a frame of {len(raw)} bytes from mutter's stream")
        rows = b"".join(raw[(row * sw + x0) * 4:(row * sw + x1) * 4] for row in range(y0, y1))
        return Image(x0, y0, x1 - x0, y1 - y0, rows)

    def compositor_argv(self, client):
        w, h = self.screen_size
        return ["mutter", "--wayland", "--headless", "--virtual-monitor", f"{w}x{h}",
                f"--wayland-display=wayland-{self.NAME}", "--", "sh", "-c", client]


class KWinSession(HeadlessSession):
    """KDE Plasma's compositor on its virtual backend. It runs from a plain copy of
    /usr/bin/kwin_wayland, whose file capability (CAP_SYS_RESOURCE) a container may refuse to
    grant; the copy keeps the name, which KWin reads.

    The screen is KWin's own picture (its ScreenShot2 D-Bus interface), over a desktop-type
    window of the desktop's colour, as KWin alone paints black. With fake_input, every input
    goes through KWin's fake-input protocol to KWin's own pointer and keyboard, on either
    route; without, through XTEST on its XWayland as under mutter."""

    NAME = "kwin"
    screen_readable = True

    def __init__(self, fake_input=False, **kw):
        super().__init__(**kw)
        self.fake_input = fake_input
        self._queries = 0

    def start(self):
        super().start()
        import dbus
        self.bus = dbus.bus.BusConnection(self.bus_address)
        self._backdrop()
        if self.fake_input:
            self.input = FakeInput(self.wayland_display, wayland_user())
            self.move(*self._pointer)

    def screenshot(self, x=0, y=0, width=None, height=None):
        import threading
        import dbus
        x0, y0, x1, y1 = self.screen_box(x, y, width, height)
        read_fd, write_fd = os.pipe()
        data = []

        def read():
            with os.fdopen(read_fd, "rb") as f:
                data.append(f.read())

        reader = threading.Thread(target=read)
        reader.start()
        try:
            shot = self.bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2")
            info = shot.CaptureArea(x0, y0, x1 - x0, y1 - y0, {}, dbus.types.UnixFd(write_fd),
                                    dbus_interface="org.kde.KWin.ScreenShot2")
        finally:
            os.close(write_fd)
            reader.join()
        w, h, stride = int(info["width"]), int(info["height"]), int(info["stride"])
        raw = data[0]
        # Premultiplied ARGB32 in memory order B, G, R, A: the layout of an X image.
        rows = b"".join(raw[row * stride:row * stride + w * 4] for row in range(h))
        return Image(x0, y0, w, h, rows)

    def wayland_windows(self, pid=None):
        """KWin's windows as {"pid", "name", "visible", "rect"}, read by a KWin script whose
        lines reach KWin's log."""
        self._queries += 1
        tag = f"FT-{self._queries}"
        path = os.path.join(self.runtime_dir, "windows.js")
        with open(path, "w") as f:
            f.write("for (const c of workspace.clientList()) print('%s ' + JSON.stringify("
                    "{pid: c.pid, name: c.caption, visible: !c.minimized, rect: {x: "
                    "c.frameGeometry.x, y: c.frameGeometry.y, width: c.frameGeometry.width, "
                    "height: c.frameGeometry.height}})); print('%s-END');\n" % (tag, tag))
        scripting = self.bus.get_object("org.kde.KWin", "/Scripting")
        scripting.loadScript(path, tag, dbus_interface="org.kde.kwin.Scripting",
                             signature="ss")
        scripting.start(dbus_interface="org.kde.kwin.Scripting")
        log = os.path.join(self.runtime_dir, f"{self.NAME}.log")
        lines = wait_for(lambda: (lambda t: t if f"{tag}-END" in t else None)(read_text(log)),
                         what="KWin's window list")
        scripting.unloadScript(tag, dbus_interface="org.kde.kwin.Scripting")
        found = [json.loads(line.split(tag + " ", 1)[1]) for line in lines.splitlines()
                 if tag + " " in line]
        return [n for n in found if pid is None or n["pid"] == pid]

    def compositor_argv(self, client):
        folder = os.path.join(self.runtime_dir, "bin")
        os.mkdir(folder)
        binary = os.path.join(folder, "kwin_wayland")
        shutil.copyfile("/usr/bin/kwin_wayland", binary)
        os.chmod(binary, 0o755)
        w, h = self.screen_size
        return [binary, "--virtual", "--xwayland", "--width", str(w), "--height", str(h),
                "--socket", f"wayland-{self.NAME}", f"sh -c '{client}'"]

    def compositor_env(self):
        # Lets the tests use the fake-input protocol and the screenshot interface; the
        # scripting log carries the window list that wayland_windows() asks for.
        return {"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1",
                "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
                "QT_LOGGING_RULES": "kwin_scripting=true"}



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

    def __init__(self, **kw):
        # The program is driven through XTEST on the XWayland, whose keyboard reaches its
        # menus; the top bar only through the shell's own pointer, opened for it.
        super().__init__(remote_input=False, **kw)
        self.shell_pointer = None

    def indicators(self):
        """[{"key", "shown", "box": [x, y, w, h], "open", "entries": [{"label", "box"}]}]."""
        return self.eval(self.INDICATORS) or []

    def open_shell_pointer(self):
        """Starts the shell's own pointer (mutter's RemoteDesktop) for the top bar. Its
        session puts an indicator of its own in the bar, which shifts the icons to its left:
        read where they are once it runs."""
        if self.shell_pointer is None:
            self.shell_pointer = RemoteDesktopInput(self.bus_address)
            wait_for(lambda: self.eval("Main.panel.statusArea.screenSharing.is_mapped()"),
                     what="the remote session's indicator in the top bar")

    def click_in_top_bar(self, x, y, button=1):
        """A real click through the shell's own pointer."""
        self.open_shell_pointer()
        self.shell_pointer.move(int(x), int(y))
        time.sleep(0.05)
        self.shell_pointer.button(button, True)
        time.sleep(0.05)
        self.shell_pointer.button(button, False)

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
        self.close_status_notifier_bus()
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


class PlasmaSession(StatusNotifierBus, KWinSession):
    """KDE Plasma's shell on KWin's virtual backend: kded5, whose module is the
    StatusNotifierWatcher, and plasmashell with its default panel along the bottom, whose
    system tray is the host, each run as the user on Wayland. Every input is KWin's fake input;
    the screen is KWin's picture of it. The activation environment is set first, so that the
    services the shell starts on the bus (kactivitymanagerd) find the compositor."""

    menu_takes_keys = False  # KWin's fake keyboard is the compositor's own

    def __init__(self, **kw):
        super().__init__(fake_input=True, **kw)
        self.plasmashell = None

    def plasma_env(self):
        return {"XDG_RUNTIME_DIR": self.runtime_dir, "HOME": self.runtime_dir,
                "PATH": "/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
                "WAYLAND_DISPLAY": f"wayland-{self.NAME}", "QT_QPA_PLATFORM": "wayland",
                "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "KDE",
                "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5"}

    def start(self):
        super().start()
        env = self.plasma_env()
        subprocess.run(self.as_user + ["dbus-update-activation-environment", *env],
                       env=env, check=True, timeout=30)
        self.kded_log = open(os.path.join(self.runtime_dir, "kded5.log"), "wb")
        self._spawn(self.as_user + ["kded5"], env=env, stdout=self.kded_log,
                    stderr=self.kded_log)
        wait_for(lambda: "org.kde.StatusNotifierWatcher" in map(str, self._bus().list_names()),
                 timeout=30, what="kded5's StatusNotifierWatcher")
        self.start_plasmashell()

    def start_plasmashell(self):
        """plasmashell, once its system tray is a host and its panel is on the screen."""
        log = open(os.path.join(self.runtime_dir, "plasmashell.log"), "ab")
        self.plasmashell = self._spawn(self.as_user + ["plasmashell", "--no-respawn"],
                                       env=self.plasma_env(), stdout=log, stderr=log)
        log.close()
        wait_for(self.host_names, timeout=60, what="plasmashell's system tray")
        w, h = self.screen_size
        wait_for(lambda: self.screenshot(0, h - 2, w, 1).count(lambda c: c != DESKTOP) > w // 2,
                 timeout=60, what="Plasma's panel on the screen")

    def stop_plasmashell(self):
        end(self.plasmashell.pid)
        self._pids.remove(self.plasmashell.pid)
        self.plasmashell = None

    def stop(self):
        self.close_status_notifier_bus()
        try:
            super().stop()
        finally:
            if getattr(self, "kded_log", None):
                self.kded_log.close()
