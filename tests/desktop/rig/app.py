"""The running program: its process, its window and where that sits, the window's state
and properties, the digits it shows on the screen, its tray icon and its popup menus."""

import os
import subprocess

from Xlib import X, Xatom, error as xerror

from .processes import end, live
from .menus import menu_rows
from .screen import (DESKTOP, MENU, frame_box, is_desktop, near, render_digits,
                     whole_screen_digits_box)
from .wait import wait_for, wait_steady

PROGRAM = os.environ.get("FLOATING_TIMER", "floating-timer")
STRIP = 14  # the resize strip under the digits, where the hover dots show
AMBER = "#ffaa00"  # the digits from 30 seconds left
RED = "#ff4444"  # the digits from 10 seconds left, and the expired "00:00"


# What a countdown of one minute shows in its first seconds, whichever a look first catches.
MINUTE_STARTED = ("00:59", "00:58", "00:57")


class App:
    """The running program and its window."""

    menus_are_windows = True  # popups() are X windows, one a menu or submenu

    def __init__(self, session, proc):
        self.session = session
        self.proc = proc
        self.pid = proc.pid
        self._window = None

    @property
    def window(self):
        if self._window is None:
            self._window = wait_for(self._find, what=f"a window of process {self.pid}")
        return self._window

    def _find(self, name="Timer"):
        return next(iter(self.windows_named(name)), None)

    def windows_named(self, name):
        """Viewable windows of this process with the given title."""
        found = []
        for w in self.session.top_level_windows():
            try:
                pid = w.get_full_property(self.session.atom("_NET_WM_PID"), Xatom.CARDINAL)
                if pid and pid.value[0] == self.pid and self.session.window_name(w) == name:
                    if w.get_attributes().map_state == X.IsViewable:
                        found.append(w)
            except xerror.XError:
                continue
        return found

    def popup_menu(self):
        """The program's open popup menu, if one is on screen."""
        return next(iter(self.popups()), None)

    def geometry(self, window=None):
        """(x, y, width, height) of the window on the screen."""
        w = window or self.window
        g = w.get_geometry()
        pos = self.session.root.translate_coords(w, 0, 0)
        return pos.x, pos.y, g.width, g.height

    def wait_geometry(self, predicate, timeout=5.0):
        """Waits until predicate((x, y, width, height)) holds, and returns that geometry."""
        found = []

        def check():
            g = self.geometry()
            if predicate(g):
                found.append(g)
                return True
            return False

        wait_for(check, timeout, what="the window's geometry")
        return found[0]

    def steady_geometry(self, quiet=0.3, timeout=10.0):
        """Waits until the window has neither moved nor changed its size for `quiet` seconds
        (a move or a resize is over), and returns its geometry."""
        return wait_steady(self.geometry, quiet, timeout, what="the window's geometry")

    def wheel_grows(self):
        """Comes onto the digits as a hand would, turns the wheel one notch up
        and returns the geometry once the window has grown."""
        _, _, w, _ = self.geometry()
        px, py = self.point_on_digits()
        self.session.glide(px, py)
        self.wait_pointer()
        self.session.wheel(px, py, up=True)
        return self.wait_geometry(lambda g: g[2] > w)

    def drag_digits(self, dx, dy, rest_at=None):
        """Drags the window by its digits as a hand does: onto them, a press, a moment's rest
        (a compositor takes the move over from where the pointer is when its request
        arrives), then (dx, dy) in even steps. With `rest_at` the pointer goes there after
        the release. Returns the geometry before, the first one moved and the one the move
        comes to rest at."""
        start = self.geometry()
        px, py = self.point_on_digits()
        self.session.glide(px, py)
        self.wait_pointer()
        self.session.drag((px, py), (px + dx, py + dy), steps=30, pause=0.02, hold=0.15)
        if rest_at is not None:
            self.session.move(*rest_at)
        moved = self.wait_geometry(lambda g: g[:2] != start[:2])
        return start, moved, self.steady_geometry()

    def has_pointer(self):
        """Whether the X server puts the pointer inside the window, as the program then
        hears it."""
        _, _, w, h = self.geometry()
        p = self.window.query_pointer()
        return p.same_screen and 0 <= p.win_x < w and 0 <= p.win_y < h

    def wait_pointer(self, timeout=10.0):
        """Waits until the pointer is over the window as the program sees it, for a gesture
        that the window must take (a compositor passes the pointer on a moment later)."""
        wait_for(self.has_pointer, timeout, what="the pointer over the window")

    def mapped(self):
        try:
            return self._window is not None and (
                self._window.get_attributes().map_state == X.IsViewable)
        except xerror.XError:
            return False

    def states(self, window=None):
        w = window or self.window
        prop = w.get_full_property(self.session.atom("_NET_WM_STATE"), Xatom.ATOM)
        return {self.session.atom_name(a) for a in (prop.value if prop else [])}

    def opacity(self):
        prop = self.window.get_full_property(
            self.session.atom("_NET_WM_WINDOW_OPACITY"), Xatom.CARDINAL)
        return None if prop is None else prop.value[0] / 0xFFFFFFFF

    def motif_decorations(self):
        a = self.session.atom("_MOTIF_WM_HINTS")
        prop = self.window.get_full_property(a, a)
        if prop is None:
            return None
        flags, _functions, decorations = prop.value[0], prop.value[1], prop.value[2]
        return decorations if flags & 2 else None

    def frame_extents(self):
        prop = self.window.get_full_property(
            self.session.atom("_NET_FRAME_EXTENTS"), Xatom.CARDINAL)
        return tuple(prop.value) if prop else None

    def shaped_rectangles(self, pointer=False):
        """The window's bounding shape (or with `pointer` its input shape) as rectangles in
        window coordinates."""
        from Xlib.ext import shape
        reply = self.window.shape_get_rectangles(shape.SK.Input if pointer else shape.SK.Bounding)
        return [(r.x, r.y, r.width, r.height) for r in reply.rectangles]

    def point_on_digits(self):
        """A screen point on the painted digits or their ring, where a press reaches the window."""
        x, y, w, h = self.geometry()
        if not self.session.screen_readable:
            # Only the strokes take the pointer: one of them in the program's own painting.
            frame = render_digits(self.session, **getattr(self, "look", {"text": "00:00"}))
            row = frame.height // 2
            for px in range(frame.width // 4, frame.width):
                if frame.pixel(px, row)[3] >= 128:
                    return x + px, y + row
            raise AssertionError("no stroke along the digits' middle row")

        def find():
            shot = self.shot()
            for py in range(y + (h - STRIP) // 2, y + h - STRIP):
                for px in range(x + w // 4, x + w):
                    if not self.session.shows_desktop(px, py, shot.pixel(px, py)):
                        return px, py
            return None

        # A window uncovered a moment ago may not be painted again yet: under Wine, where a
        # menu closed over it, for up to a frame or two.
        try:
            return wait_for(find, timeout=2.0, what="a digit pixel on the screen")
        except TimeoutError:
            raise AssertionError("no digit pixel found on screen") from None

    def shows(self, text, color="white", size=52, outline=2, family="Arial Black",
              opacity=0.85, tolerance=4, allowed=0.004):
        """Whether the screen shows the digits `text` as the overlay paints them."""
        frame = render_digits(self.session, text, color, size, outline, family)
        x, y, w, h = self.geometry()
        if (frame.width, frame.height) != (w, h - STRIP):
            return False
        shot = self.session.screenshot(x, y, frame.width, frame.height)
        bad = 0
        limit = int(frame.width * frame.height * allowed)
        composited = self.session.compositor
        for py in range(frame.height):
            for px in range(frame.width):
                r, g, b, a = frame.pixel(px, py)
                if composited:
                    want = tuple(round(c * opacity + d * (1 - a / 255 * opacity))
                                 for c, d in zip((r, g, b), DESKTOP))
                else:
                    want = (r, g, b) if a >= 128 else DESKTOP
                if not near(shot.pixel(x + px, y + py), want, tolerance):
                    bad += 1
                    if bad > limit:
                        return False
        return True

    def ready(self, *texts, **kw):
        """Paints the look of each text ahead, so that a look at the screen costs no painting:
        a second of a countdown is on the screen for a second only."""
        look = {k: kw[k] for k in ("color", "size", "outline", "family") if k in kw}
        for text in texts:
            render_digits(self.session, text, **look)

    def wait_shows(self, text, timeout=5.0, **kw):
        self.ready(text, **kw)
        return wait_for(lambda: self.shows(text, **kw), timeout=timeout,
                        what=f"the digits {text} {kw}")

    def wait_shows_any(self, texts, timeout=5.0, **kw):
        """The first of `texts` that the screen is seen to show: for a countdown seen at a
        moment that the machine's load decides, any of its next seconds."""
        self.ready(*texts, **kw)
        return wait_for(lambda: next((t for t in texts if self.shows(t, **kw)), None),
                        timeout=timeout, what=f"one of the digits {texts} {kw}")

    def shot(self, margin=0):
        x, y, w, h = self.geometry()
        return self.session.screenshot(x - margin, y - margin, w + 2 * margin, h + 2 * margin)

    def _pid_of(self, window):
        try:
            prop = window.get_full_property(self.session.atom("_NET_WM_PID"), Xatom.CARDINAL)
        except xerror.XError:
            return None
        return prop.value[0] if prop else None

    def tray_icons(self):
        """This process's icons that the tray host has embedded."""
        return [w for w in self.session.embedded_windows() if self._pid_of(w) == self.pid]

    def tray_icon(self, timeout=10.0):
        """Waits until exactly one icon of this process sits in the tray, and returns it."""
        def one():
            icons = self.tray_icons()
            return icons[0] if len(icons) == 1 else None
        return wait_for(one, timeout, what="one tray icon")

    def popups(self):
        """Viewable override-redirect windows of this process other than tooltips and its
        main window (which is one under Wine): its open menus (Qt gives them no menu window
        type)."""
        tooltip = self.session.atom("_NET_WM_WINDOW_TYPE_TOOLTIP")
        found = []
        for w in self.session.root.query_tree().children:
            if self._window is not None and w.id == self._window.id:
                continue
            try:
                attrs = w.get_attributes()
                if (self._pid_of(w) != self.pid or not attrs.override_redirect
                        or attrs.map_state != X.IsViewable):
                    continue
                kind = w.get_full_property(self.session.atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM)
                if not (kind and tooltip in kind.value):
                    found.append(w)
            except xerror.XError:
                continue
        return found

    def open_tray_menu(self, icon=None):
        """Opens the tray icon's menu with a real right-button click and returns the menu."""
        x, y, w, h = self.geometry(icon or self.tray_icon())
        before = {p.id for p in self.popups()}
        self.session.click(x + w // 2, y + h // 2, button=3)
        menus = wait_for(lambda: [p for p in self.popups() if p.id not in before],
                         what="the tray menu")
        wait_for(lambda: menu_rows(self.session, menus[0]), what="the tray menu's entries")
        self.session.settle(0.2)
        return menus[0]

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        """Ends the program by its PID, so that a session can serve the next test."""
        end(self.pid)
        if self.proc.stderr:
            self.proc.stderr.close()
        self.session.apps.remove(self)

    def wait_exit(self, timeout=10.0):
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        live.pop(self.pid, None)
        return code

    def stderr_text(self):
        self.proc.wait(5)
        return self.proc.stderr.read().decode(errors="replace")


class WaylandApp(App):
    """The program on the native Wayland route: no X window to read, so its place comes from
    the compositor (session.wayland_windows) and its menus from the screen."""

    menus_are_windows = False  # popups() is the one box of menu colour at the pointer

    @property
    def window(self):
        return wait_for(self._node, what=f"a Wayland window of process {self.pid}")

    def _node(self):
        nodes = [n for n in self.session.wayland_windows(self.pid) if n.get("name") == "Timer"
                 and n.get("visible")]
        return nodes[0] if nodes else None

    def geometry(self, window=None):
        r = (window or self.window)["rect"]
        return r["x"], r["y"], r["width"], r["height"]

    def mapped(self):
        return self._node() is not None

    def has_pointer(self):
        """Whether the program shows that the pointer is over its window: its hover dots in
        the strip under the digits (no X server knows where a Wayland pointer is)."""
        x, y, w, h = self.geometry()
        strip = self.session.screenshot(x, y + h - STRIP, w, STRIP)
        return strip.count(lambda c: not is_desktop(c)) > 0

    def opacity(self):
        return None  # Wayland has no such window property

    def popups(self):
        """The open menu as the box of menu-coloured pixels around the last right click."""
        x, y = self.session.pointer()
        shot = self.session.screenshot(x - 10, y - 10, 240, 200)
        box = shot.bounds(lambda c: near(c, MENU, 3))
        if box is None or (box[2] - box[0]) * (box[3] - box[1]) < 100 * 100:
            return []
        return [box]


class MutterNativeApp(WaylandApp):
    """The program on mutter's native route. mutter tells no one where a Wayland window is,
    so the window is found on the screen: the box of everything not desktop-coloured, which
    holds the digits of `look` (render_digits' arguments, kept up to date by the test) as
    they sit in the window. Only one such window may be on the screen, and no other."""

    def __init__(self, session, proc):
        super().__init__(session, proc)
        self.look = {"text": "00:00"}

    def _node(self):
        if self.proc.poll() is not None:
            return None
        box = whole_screen_digits_box(self.session.screenshot())
        if box is None:
            return None
        frame = render_digits(self.session, **self.look)
        painted = frame_box(frame)
        return {"rect": {"x": box[0] - painted[0], "y": box[1] - painted[1],
                         "width": frame.width, "height": frame.height + STRIP}}

