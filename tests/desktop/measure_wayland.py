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
import tempfile

from rig.gnome_shell import GnomeShellSession
from rig.kwin import KWinSession
from rig.mutter import MutterSession
from rig.screen import DESKTOP, SCREEN, Image, is_desktop, near, split_ppm
from rig.session import Session
from rig.sway import SwaySession
from rig.wait import wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
FULL = (0x20, 0xA0, 0x40)  # the fullscreen window's colour, which the timer never paints


# -- fullscreen ------------------------------------------------------------------------

def start_fullscreen(s, route):
    backend = "x11" if route == "xwayland" else "wayland"
    return s._spawn(["/usr/bin/python3", os.path.join(HERE, "fullscreen_window.py"),
                     "%02x%02x%02x" % FULL],
                    env=s.env(GDK_BACKEND=backend, NO_AT_BRIDGE="1"),
                    stdout=subprocess.DEVNULL,
                    stderr=open(os.path.join(s.runtime_dir, "fullscreen.log"), "wb"))


def fullscreen(session, route):
    with session as s:
        s.glide(60, 600)
        app = s.launch() if route == "xwayland" else s.launch_native()
        x, y, w, h = app.geometry()
        before = s.screenshot(x, y, w, h).count(lambda c: not is_desktop(c))
        start_fullscreen(s, route)
        sw, sh = SCREEN
        try:
            wait_for(lambda: near(s.screenshot(sw // 2, sh - 100, 1, 1).pixel(sw // 2, sh - 100),
                                  FULL, 4), timeout=30, what="the fullscreen window")
        except TimeoutError:
            print(open(os.path.join(s.runtime_dir, "fullscreen.log")).read()[-2000:],
                  s.screenshot(sw // 2, sh - 100, 1, 1).pixel(sw // 2, sh - 100), file=sys.stderr)
            raise
        # A user's click into the video gives it the focus.
        s.glide(200, sh - 200)
        s.click(200, sh - 200)
        s.settle(1.0)
        shot = s.screenshot(x, y, w, h)
        full = shot.count(lambda c: near(c, FULL, 6))
        after = w * h - full
        extra = ""
        if isinstance(s, SwaySession):
            nodes = {n["name"]: n for n in s.sway_windows()}
            video = nodes.get("Fullscreen video", {})
            extra = f" (sway: video fullscreen_mode={video.get('fullscreen_mode')}, " \
                    f"focused={video.get('focused')})"
        if after >= 0.9 * before:
            verdict = "above"
        elif after == 0:
            verdict = "covered"
        else:
            verdict = "partly"
        return (f"{verdict}: {after} of {before} digit pixels still on the screen, "
                f"{full} of the window's {w * h} pixels the video's{extra}")


# -- scaling ---------------------------------------------------------------------------

def crop_digits(image):
    """The digits' box (everything not the desktop) of an image, as a new Image."""
    box = image.bounds(lambda c: not is_desktop(c))
    if box is None:
        return None
    x0, y0, x1, y1 = box
    rows = []
    for row in range(y0 - image.y, y1 - image.y + 1):
        start = (row * image.width + x0 - image.x) * 4
        rows.append(image._data[start:start + (x1 - x0 + 1) * 4])
    return Image(0, 0, x1 - x0 + 1, y1 - y0 + 1, b"".join(rows))


def difference(a, b):
    """Mean absolute difference per channel of two images laid top-left on each other, over
    the larger one's box (pixels outside the smaller one count as the desktop)."""
    w, h = max(a.width, b.width), max(a.height, b.height)
    total = 0
    for py in range(h):
        for px in range(w):
            ca = a.pixel(px, py) if px < a.width and py < a.height else DESKTOP
            cb = b.pixel(px, py) if px < b.width and py < b.height else DESKTOP
            total += sum(abs(p - q) for p, q in zip(ca, cb))
    return total / (w * h * 3)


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

    def __init__(self, scale, own_scale=False, **kw):
        super().__init__(**kw)
        self.scale = scale
        self.own_scale = own_scale

    def compositor_env(self):
        env = super().compositor_env()
        if self.own_scale:
            config = os.path.join(self.runtime_dir, ".config")
            os.makedirs(config, exist_ok=True)
            with open(os.path.join(config, "kwinrc"), "w") as f:
                f.write("[Xwayland]\nScale=%g\n" % self.scale)
            uid, gid = __import__("rig.wayland", fromlist=["wayland_user"]).wayland_user()
            for path in (config, os.path.join(config, "kwinrc")):
                os.chown(path, uid, gid)
        return env

    def compositor_argv(self, client):
        return super().compositor_argv(client) + ["--scale", f"{self.scale:g}"]


def scaling(session, route, scale, references):
    crisp, stretched_bilinear, stretched_nearest, one_size = references
    with session as s:
        if isinstance(s, SwaySession):
            s.glide(60, 60)
        app = s.launch() if route == "xwayland" else s.launch_native()
        s.settle(1.0)
        shot = device_shot(s)
        digits = crop_digits(shot)
        if digits is None:
            return "no digits on the screen"
        try:
            geometry = app.geometry()
        except Exception:  # noqa: BLE001 - a native window that the compositor does not list
            geometry = None
    d_crisp = difference(digits, crisp)
    d_bilinear = difference(digits, stretched_bilinear)
    d_nearest = difference(digits, stretched_nearest)
    nearest = min((d_crisp, "crisp"), (d_bilinear, "stretched (bilinear)"),
                  (d_nearest, "stretched (nearest)"))[1]
    return (f"digits {digits.width}x{digits.height} device px ({digits.width / one_size[0]:.2f}x"
            f" the 1x {one_size[0]}x{one_size[1]}; crisp {crisp.width}x{crisp.height}), "
            f"window {geometry}; mean difference: crisp {d_crisp:.1f}, bilinear "
            f"{d_bilinear:.1f}, nearest {d_nearest:.1f} -> {nearest}")


def main():
    what = sys.argv[1]
    desktops = sys.argv[2:] or ["sway", "kwin", "gnome"]
    tempfile.tempdir = None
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
        for scale in (1.5, 2):
            crisp, _ = x11_digits(scale)
            refs = (crisp, stretched(one, scale, "Triangle"), stretched(one, scale, "Point"),
                    (one.width, one.height))
            sessions = {"sway": lambda: ScaledSway(scale),
                        "kwin": lambda: ScaledKWin(scale),
                        "kwin-own-scale": lambda: ScaledKWin(scale, own_scale=True)}
            for desktop in desktops:
                for route in ("xwayland", "native"):
                    if desktop == "kwin-own-scale" and route == "native":
                        continue
                    try:
                        result = scaling(sessions[desktop](), route, scale, refs)
                    except Exception as e:  # noqa: BLE001
                        result = f"not measured: {type(e).__name__}: {e}"
                    print(f"scaling {scale:g} {desktop} {route}: {result}", flush=True)


if __name__ == "__main__":
    main()
