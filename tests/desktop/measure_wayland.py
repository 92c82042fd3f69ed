"""Measures what the Wayland sessions do with the timer where docs/wayland.md has a column for
it but no desktop test asserts it, and prints one line per desktop and route:

    fullscreen  a fullscreen window of our own (fullscreen_window.py, GTK) given the focus by
                a click through the compositor's own input: do the digits still show above it?
    scaling     an output scale of 1.5 and 2: the window's size on the screen in device
                pixels, and how close its digits come to the same digits drawn crisp at that
                scale (the program on X11 with QT_SCALE_FACTOR) against the 1x digits
                stretched (ImageMagick, bilinear and nearest).

Not part of ctest: each line starts one or two compositors and takes tens of seconds.
Run as the desktop tests run, from tests/desktop:

    FLOATING_TIMER=../../build/release/floating-timer \\
    RENDER_DIGITS=../../build/release/render_digits \\
    /usr/bin/python3 measure_wayland.py fullscreen|scaling [sway kwin gnome mutter]"""

import os
import subprocess
import sys

from Xlib import Xatom

from rig.gnome_shell import GnomeShellSession
from rig.kwin import KWinSession
from rig.mutter import MutterSession
from rig.screen import DESKTOP, SCREEN, Image, is_desktop, near, render_digits, split_ppm
from rig.session import Session
from rig.sway import SwaySession
from rig.wait import wait_for
from rig.wayland import wayland_user

HERE = os.path.dirname(os.path.abspath(__file__))
FULL = (0x20, 0xA0, 0x40)  # the fullscreen window's colour, which the timer never paints


# -- fullscreen ------------------------------------------------------------------------

def start_fullscreen(s, route):
    backend = "x11" if route == "xwayland" else "wayland"
    with open(os.path.join(s.runtime_dir, "fullscreen.log"), "wb") as log:
        return s._spawn(["/usr/bin/python3", os.path.join(HERE, "fullscreen_window.py"),
                         "%02x%02x%02x" % FULL],
                        env=s.env(GDK_BACKEND=backend, NO_AT_BRIDGE="1"),
                        stdout=subprocess.DEVNULL, stderr=log)


def focused_fullscreen(s, route, geometry):
    """Puts a fullscreen window over the timer at `geometry`, gives it the focus by a click
    into it, and reads the screen there: (the digits' stroke pixels that still show, their
    number, the see-through pixels where the video shows, their number)."""
    x, y, w, h = geometry
    frame = render_digits(s, "00:00")
    strokes = [(px, py) for py in range(frame.height) for px in range(frame.width)
               if frame.pixel(px, py)[3] >= 128]
    clear = [(px, py) for py in range(frame.height) for px in range(frame.width)
             if frame.pixel(px, py)[3] == 0]
    before = s.screenshot(x, y, w, h)
    if sum(not is_desktop(before.pixel(x + px, y + py)) for px, py in strokes) \
            < 0.99 * len(strokes):
        raise AssertionError(f"the digits are not where the window is said to be {geometry}")
    start_fullscreen(s, route)
    sw, sh = SCREEN
    wait_for(lambda: near(s.screenshot(sw // 2, sh - 100, 1, 1).pixel(sw // 2, sh - 100),
                          FULL, 4), timeout=30, what="the fullscreen window")
    if isinstance(s, SwaySession):
        # sway tiles the new window over the whole screen before it makes it fullscreen (on
        # XWayland a moment later): the colour alone does not tell the two apart.
        wait_for(lambda: video_node(s).get("fullscreen_mode") == 1,
                 what="sway to make the window fullscreen")
    # A user's click into the video gives it the focus.
    s.glide(200, sh - 200)
    s.click(200, sh - 200)
    if isinstance(s, SwaySession):
        wait_for(lambda: video_node(s).get("focused"), what="sway to focus the video")
    s.settle(1.0)
    shot = s.screenshot(x, y, w, h)
    shown = sum(not near(shot.pixel(x + px, y + py), FULL, 6) for px, py in strokes)
    video = sum(near(shot.pixel(x + px, y + py), FULL, 6) for px, py in clear)
    return shown, len(strokes), video, len(clear)


def video_node(s):
    """sway's node of the fullscreen window, {} while it has none."""
    return next((n for n in s.sway_windows() if n.get("name") == "Fullscreen video"), {})


def timer_geometry(s, app, route):
    if isinstance(s, GnomeShellSession) and route == "native":
        # The top bar is on the screen too: the shell says where the window is.
        return wait_for(lambda: (s.eval(
            "global.get_window_actors().map(a => a.meta_window)"
            ".filter(w => w.get_title() === 'Timer').map(w => { const r = "
            "w.get_frame_rect(); return [r.x, r.y, r.width, r.height]; })") or [None])[0],
            what="the shell's Timer window")
    return app.geometry()


def fullscreen(session, route):
    with session as s:
        if isinstance(s, GnomeShellSession):
            s._backdrop()  # the desktop's colour, where the native window is looked for
        s.glide(60, 600)
        app = s.launch() if route == "xwayland" else s.launch_native()
        shown, strokes, video, clear = focused_fullscreen(s, route,
                                                          timer_geometry(s, app, route))
        extra = ""
        if isinstance(s, SwaySession):
            node = video_node(s)
            extra = f" (sway: video fullscreen_mode={node.get('fullscreen_mode')}, " \
                    f"focused={node.get('focused')})"
        if shown >= 0.99 * strokes and video >= 0.99 * clear:
            verdict = "above"  # the digits, and the video through the see-through rest
        elif shown == 0:
            verdict = "covered"
        else:
            verdict = "partly"
        return (f"{verdict}: {shown} of the digits' {strokes} stroke pixels still on the "
                f"screen, the video in {video} of the {clear} see-through ones{extra}")


# -- scaling ---------------------------------------------------------------------------

def crop_box(image, x0, y0, x1, y1):
    """The part (x0, y0)-(x1, y1), exclusive, of an image, clipped to it."""
    x0, y0 = max(x0, image.x), max(y0, image.y)
    x1, y1 = min(x1, image.x + image.width), min(y1, image.y + image.height)
    rows = []
    for row in range(y0 - image.y, y1 - image.y):
        start = (row * image.width + x0 - image.x) * 4
        rows.append(image._data[start:start + (x1 - x0) * 4])
    return Image(x0, y0, x1 - x0, y1 - y0, b"".join(rows))


def crop_digits(image):
    """The digits' box (everything not the desktop) of an image, as a new Image."""
    box = image.bounds(lambda c: not is_desktop(c))
    if box is None:
        return None
    x0, y0, x1, y1 = box
    part = crop_box(image, x0, y0, x1 + 1, y1 + 1)
    return Image(0, 0, part.width, part.height, part._data)


def difference(a, b, reach=2):
    """Mean absolute difference per channel of two images laid on each other, over the larger
    one's box (pixels outside an image count as the desktop), at the best of the shifts of b
    by up to `reach` pixels either way: a scaled picture may start a pixel off."""
    w, h = max(a.width, b.width), max(a.height, b.height)
    pa = [[a.pixel(px, py) if px < a.width and py < a.height else DESKTOP for px in range(w)]
          for py in range(h)]
    best = None
    for dy in range(-reach, reach + 1):
        for dx in range(-reach, reach + 1):
            total = 0
            for py in range(h):
                row = pa[py]
                sy = py + dy
                for px in range(w):
                    sx = px + dx
                    cb = b.pixel(sx, sy) if 0 <= sx < b.width and 0 <= sy < b.height else DESKTOP
                    ca = row[px]
                    total += abs(ca[0] - cb[0]) + abs(ca[1] - cb[1]) + abs(ca[2] - cb[2])
            best = total if best is None else min(best, total)
    return best / (w * h * 3)


def stretched(image, scale, flt):
    """An image resized by ImageMagick's filter, as a compositor stretches a 1x buffer."""
    raw = bytearray(image._data)
    raw[3::4] = b"\xff" * (len(raw) // 4)
    out = subprocess.run(["convert", "-size", f"{image.width}x{image.height}", "-depth", "8",
                          "bgra:-", "-filter", flt, "-resize", f"{scale * 100:g}%", "bgra:-"],
                         input=bytes(raw), capture_output=True, check=True, timeout=20).stdout
    w, h = round(image.width * scale), round(image.height * scale)
    if len(out) != w * h * 4:  # ImageMagick rounds sizes its own way
        h = len(out) // (w * 4)
    return Image(0, 0, w, h, out)


def x11_digits(scale):
    """The digits on X11 with a compositor, at QT_SCALE_FACTOR=scale: crisp at that scale."""
    env = {"QT_SCALE_FACTOR": f"{scale:g}"} if scale != 1 else {}
    with Session(compositor=True, env=env) as s:
        app = s.launch()
        s.settle()
        return crop_digits(app.shot()), app.geometry()


def device_shot(s):
    """The whole screen in device pixels."""
    if isinstance(s, SwaySession):
        out = subprocess.run(["grim", "-t", "ppm", "-"], env=s.env(), capture_output=True,
                             check=True, timeout=20).stdout
        (w, h), pixels = split_ppm(out)
        data = bytearray(w * h * 4)
        data[0::4], data[1::4], data[2::4] = pixels[2::3], pixels[1::3], pixels[0::3]
        return Image(0, 0, w, h, bytes(data))
    if isinstance(s, KWinSession):
        return kwin_native_shot(s)
    return s.screenshot()


def kwin_native_shot(s):
    import threading
    import dbus
    read_fd, write_fd = os.pipe()
    data = []

    def read():
        with os.fdopen(read_fd, "rb") as f:
            data.append(f.read())

    reader = threading.Thread(target=read)
    reader.start()
    try:
        shot = s.bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2")
        info = shot.CaptureActiveScreen({"native-resolution": True},
                                        dbus.types.UnixFd(write_fd),
                                        dbus_interface="org.kde.KWin.ScreenShot2")
    finally:
        os.close(write_fd)
        reader.join()
    w, h, stride = int(info["width"]), int(info["height"]), int(info["stride"])
    raw = data[0]
    rows = b"".join(raw[row * stride:row * stride + w * 4] for row in range(h))
    return Image(0, 0, w, h, rows)


class ScaledSway(SwaySession):
    def __init__(self, scale, **kw):
        super().__init__(config=f"output X11-1 scale {scale:g}", **kw)


class ScaledKWin(KWinSession):
    """KWin with its virtual output at a scale; with own_scale, X clients are shown at device
    pixels and left to scale themselves (System Settings' "Apply scaling themselves")."""

    def __init__(self, scale, own_scale=False, xft_dpi=False, **kw):
        super().__init__(**kw)
        self.scale = scale
        self.own_scale = own_scale
        self.xft_dpi = xft_dpi  # Xft.dpi set as Plasma's start-up sets it for such clients

    def compositor_env(self):
        env = super().compositor_env()
        if self.own_scale:
            config = os.path.join(self.runtime_dir, ".config")
            os.makedirs(config, exist_ok=True)
            with open(os.path.join(config, "kwinrc"), "w") as f:
                f.write("[Xwayland]\nScale=%g\n" % self.scale)
            uid, gid = wayland_user()
            for path in (config, os.path.join(config, "kwinrc")):
                os.chown(path, uid, gid)
        return env

    def compositor_argv(self, client):
        return super().compositor_argv(client) + ["--scale", f"{self.scale:g}"]

    def _backdrop(self):
        # X clients at device pixels see a screen `scale` times as large.
        if not self.own_scale:
            return super()._backdrop()
        logical = self.screen_size
        self.screen_size = tuple(int(v * self.scale) for v in logical)
        try:
            w, h = self.screen_size
            scr = self.d.screen()
            colour = scr.default_colormap.alloc_color(*(c * 257 for c in DESKTOP)).pixel
            self.backdrop = self.root.create_window(0, 0, w, h, 0, scr.root_depth,
                                                    background_pixel=colour)
            self.backdrop.change_property(self.atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32,
                                          [self.atom("_NET_WM_WINDOW_TYPE_DESKTOP")])
            self.backdrop.map()
            self.d.sync()
        finally:
            self.screen_size = logical
        wait_for(lambda: self.screenshot(10, 10, 1, 1).pixel(10, 10) == DESKTOP,
                 what="the desktop's colour on KWin's screen")


class ScaledMutter(MutterSession):
    """mutter with its virtual monitor at a scale, set through its DisplayConfig interface as
    GNOME's Settings does; fractional scales need the experimental framebuffer scaling of
    GNOME's Settings ("scale-monitor-framebuffer"), which the settings file turns on."""

    def __init__(self, scale, **kw):
        super().__init__(screen_cast=True, **kw)
        self.scale = scale

    def compositor_env(self):
        env = super().compositor_env()
        home = self.runtime_dir
        settings = os.path.join(home, "config", "glib-2.0", "settings")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "keyfile"), "a") as f:
            f.write("[org/gnome/mutter]\nexperimental-features=['scale-monitor-framebuffer']\n")
        uid, gid = wayland_user()
        for root, dirs, files in os.walk(os.path.join(home, "config")):
            for name in dirs + files:
                os.chown(os.path.join(root, name), uid, gid)
            os.chown(root, uid, gid)
        env.update({"GSETTINGS_BACKEND": "keyfile",
                    "XDG_CONFIG_HOME": os.path.join(home, "config")})
        return env

    def _xwayland_display(self, display_file):
        name = super()._xwayland_display(display_file)
        import dbus
        bus = dbus.bus.BusConnection(self.bus_address)
        config = bus.get_object("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig")
        iface = "org.gnome.Mutter.DisplayConfig"
        serial, monitors, _logical, _props = config.GetCurrentState(dbus_interface=iface)
        (connector, *_), modes, _ = monitors[0]
        mode = next(m for m in modes if m[6].get("is-current"))
        supported = [float(v) for v in mode[5]]
        self.scale_set = min(supported, key=lambda v: abs(v - self.scale))
        config.ApplyMonitorsConfig(
            serial, 1,
            [(0, 0, dbus.Double(self.scale_set), dbus.UInt32(0), True,
              [(connector, mode[0], dbus.Dictionary({}, signature="sv"))])],
            dbus.Dictionary({}, signature="sv"), dbus_interface=iface)
        return name


def scaling(session, route, scale, references):
    crisp, stretched_bilinear, stretched_nearest, shrunk, one = references
    with session as s:
        if isinstance(s, SwaySession):
            s.glide(60, 60)
        if getattr(s, "xft_dpi", False):
            subprocess.run(["xrdb", "-merge"], input=b"Xft.dpi: %d\n" % round(96 * scale),
                           env=s.env(), check=True, timeout=10)
        app = s.launch() if route == "xwayland" else s.launch_native()
        s.settle(1.0)
        shot = device_shot(s)
        x, y, w, h = app.geometry()
        # Where the window is, in device pixels: X at device pixels with KWin's own-scale,
        # else logical. mutter tells no one where a native window is, and the rig finds it
        # on the screen by its 1x size: there it is the one thing on the screen.
        f = 1 if getattr(s, "own_scale", False) and route == "xwayland" else scale
        if isinstance(s, MutterSession) and route == "native":
            region = shot
        else:
            region = crop_box(shot, int(x * f), int(y * f), int((x + w) * f), int((y + h) * f))
        digits = crop_digits(region)
        if digits is None:
            return "no digits on the screen"
        geometry = (x, y, w, h)
    d_crisp = difference(digits, crisp)
    d_bilinear = difference(digits, stretched_bilinear)
    d_nearest = difference(digits, stretched_nearest)
    d_shrunk = difference(digits, shrunk) if shrunk else float("inf")
    d_one = difference(digits, one)
    ranked = sorted([(d_crisp, "crisp"), (d_bilinear, "stretched (bilinear)"),
                     (d_nearest, "stretched (nearest)"), (d_shrunk, "drawn at 2x, shrunk"),
                     (d_one, "drawn at 1x, not scaled")])
    # Within a level of each other, the comparison cannot tell the two apart.
    nearest = ranked[0][1] if ranked[1][0] - ranked[0][0] >= 1.0 else \
        f"unclear: {ranked[0][1]} or {ranked[1][1]}"
    one_size = (one.width, one.height)
    return (f"digits {digits.width}x{digits.height} device px ({digits.width / one_size[0]:.2f}x"
            f" the 1x {one_size[0]}x{one_size[1]}; crisp {crisp.width}x{crisp.height}), "
            f"window {geometry}; mean difference: crisp {d_crisp:.1f}, bilinear "
            f"{d_bilinear:.1f}, nearest {d_nearest:.1f}, 2x shrunk {d_shrunk:.1f}, 1x {d_one:.1f} -> {nearest}")


def main():
    what = sys.argv[1]
    desktops = sys.argv[2:] or ["sway", "kwin", "gnome"]
    if what == "fullscreen":
        sessions = {"sway": lambda: SwaySession(),
                    "kwin": lambda: KWinSession(fake_input=True),
                    "gnome": lambda: GnomeShellSession(),
                    "mutter": lambda: MutterSession(screen_cast=True)}
        for desktop in desktops:
            for route in ("xwayland", "native"):
                try:
                    result = fullscreen(sessions[desktop](), route)
                except Exception as e:  # noqa: BLE001 - a line of the table says what failed
                    result = f"not measured: {type(e).__name__}: {e}"
                print(f"fullscreen {desktop} {route}: {result}", flush=True)
    elif what == "scaling":
        one, _ = x11_digits(1)
        two, _ = x11_digits(2)
        for scale in (1.5, 2):
            crisp, _ = x11_digits(scale)
            # A compositor that tells its clients only whole scales has them draw at 2x and
            # shrinks that to 1.5x.
            shrunk = stretched(two, scale / 2, "Triangle") if scale != 2 else None
            refs = (crisp, stretched(one, scale, "Triangle"), stretched(one, scale, "Point"),
                    shrunk, one)
            sessions = {"sway": lambda: ScaledSway(scale),
                        "kwin": lambda: ScaledKWin(scale),
                        "kwin-own-scale": lambda: ScaledKWin(scale, own_scale=True),
                        "kwin-own-scale-xft": lambda: ScaledKWin(scale, own_scale=True,
                                                                 xft_dpi=True),
                        "mutter": lambda: ScaledMutter(scale)}
            for desktop in desktops:
                for route in ("xwayland", "native"):
                    if desktop.startswith("kwin-own-scale") and route == "native":
                        continue
                    try:
                        result = scaling(sessions[desktop](), route, scale, refs)
                    except Exception as e:  # noqa: BLE001
                        result = f"not measured: {type(e).__name__}: {e}"
                    print(f"scaling {scale:g} {desktop} {route}: {result}", flush=True)


if __name__ == "__main__":
    main()
