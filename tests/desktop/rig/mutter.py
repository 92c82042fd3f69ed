"""GNOME's compositor, mutter, headless with its XWayland; its screen through a ScreenCast
stream where a test asks for it."""

import os
import subprocess

from .app import MutterNativeApp
from .input import RemoteDesktopInput
from .processes import end, read_text
from .screen import Image
from .wait import wait_for
from .wayland import HeadlessSession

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
