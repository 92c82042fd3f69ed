"""KDE Plasma's compositor, KWin, on its virtual backend with its XWayland; its screen is
KWin's own picture of it."""

import json
import os
import shutil

from .input import FakeInput
from .processes import read_text
from .screen import Image
from .wait import wait_for
from .wayland import HeadlessSession, wayland_user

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
