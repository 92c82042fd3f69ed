"""Storms of real X input. After each the program is alive, shows the right digits and answers
the next command; and a second identical round leaves its resident memory within 1 MB of the
first (a leak grows every round, caches fill in the first)."""

import os
import time
import unittest

from Xlib import error as xerror

from rig.app import MINUTE_STARTED, STRIP
from rig.session import SANITIZER_OPTIONS, Session
from rig.menus import (COLOR, CUSTOM, FONT, HIDE, OPACITY, OUTLINE, PAUSE, QUICK_START, RESET,
                       RESUME, menu_keys_wait, open_menu)
from rig.screen import render_digits
from rig.wait import wait_for

ROUND_GROWTH_KB = 1024
# The sanitizer's allocator holds freed memory back on purpose: resident memory says nothing.
SANITIZED = any(name in os.environ for name in SANITIZER_OPTIONS)


def resident_kb(app):
    with open(f"/proc/{app.pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


def stroke_at_every_size(session, sizes):
    """A point of the digits' canvas that a stroke covers at each of `sizes` (the window's
    corner stays as it grows): only the strokes take the wheel."""
    common = None
    for points in sizes:
        frame = render_digits(session, "00:00", size=points, outline=max(2, points // 25))
        painted = {(x, y) for y in range(frame.height) for x in range(frame.width)
                   if frame.pixel(x, y)[3] >= 200}
        common = painted if common is None else common & painted
    assert common, f"no point on a stroke at every size of {sizes}"
    cx = sum(p[0] for p in common) / len(common)
    cy = sum(p[1] for p in common) / len(common)
    return min(common, key=lambda p: (p[0] - cx) ** 2 + (p[1] - cy) ** 2)


class Storms(unittest.TestCase):
    def setUp(self):
        self.s = Session(compositor=True).__enter__()
        self.addCleanup(self.s.__exit__, None, None, None)
        self.app = self.s.launch()
        self.start = self.app.geometry()
        x, y, _, _ = self.start
        # Only the strokes and the strip take the pointer: the wheel goes where a stroke is at
        # every size that the wheel storm passes through.
        px, py = stroke_at_every_size(self.s, range(52, 93, 4))
        self.inside = (x + px, y + py)

    def strip_point(self):
        """A point on the strip, which takes the pointer whatever the digits' look, once the
        window has taken the size that the last command gave it."""
        x, y, _, h = self.app.steady_geometry(quiet=0.05)
        return x + 5, y + h - STRIP // 2

    # -- helpers ----------------------------------------------------------------------------

    def menu(self, position, sub=None):
        """Picks a context menu entry with the keyboard, as fast as the program takes it."""
        s, app = self.s, self.app
        open_menu(s, app, at=self.strip_point())
        for _ in range(position):
            s.key("Down")
        if sub is not None:
            s.key("Right")
            wait_for(lambda: len(app.popups()) == 2, what="the submenu")
            for _ in range(sub - 1):
                s.key("Down")
        s.key("Return")
        wait_for(lambda: not app.popup_menu(), what="the menu to close")

    def tray_state(self, icon):
        """Where the icon and the input are now, for a failure message: where a click went."""
        try:
            now = self.app.geometry(icon)
        except xerror.XError:
            now = "gone"
        return (f"the icon now at {now}, icons {[hex(i.id) for i in self.app.tray_icons()]}, "
                f"window shown: {self.app.mapped()}, program alive: {self.app.alive()}; "
                f"{self.s.input_state()}")

    def answers(self, **look):
        """The next command works: a preset counts down, and a reset clears it."""
        self.app.ready(*MINUTE_STARTED, "00:00", **look)  # each is on screen for a second
        self.menu(QUICK_START, sub=1)
        self.app.wait_shows_any(MINUTE_STARTED, timeout=3, **look)
        self.menu(RESET)
        self.app.wait_shows("00:00", timeout=3, **look)

    def rounds(self, storm, check, limit=120.0, **look):
        sizes = []
        for number in (1, 2):
            started = time.monotonic()
            storm()
            took = time.monotonic() - started
            if not self.app.alive():
                self.fail(f"round {number}: the program died with status {self.app.proc.poll()}: "
                          f"{self.app.stderr_text()[-2000:]}")
            check()
            self.answers(**look)
            self.assertLess(took, limit, f"round {number} took {took:.0f} s")
            self.s.settle(0.5)
            sizes.append(resident_kb(self.app))
        growth = sizes[1] - sizes[0]
        print(f"\n{self.id()}: resident {sizes[0]} kB, then {sizes[1]} kB (+{growth} kB)")
        if not SANITIZED:
            self.assertLessEqual(growth, ROUND_GROWTH_KB, f"resident memory {sizes}")

    def grows(self):
        """The storm is really under way: the digits have grown."""
        self.app.wait_geometry(lambda g: g[2] > self.start[2] and g[3] > self.start[3])

    def shows_start(self, **kw):
        self.app.wait_shows("00:00", timeout=10, **kw)
        self.assertEqual(self.app.geometry(), self.start)

    # -- storms -----------------------------------------------------------------------------

    def test_two_thousand_wheel_notches_in_a_burst(self):
        def storm():
            # Ten up and ten down, a hundred times: the size rises to 92 points and falls back.
            for n in range(100):
                self.s.wheel(*self.inside, up=True, notches=10, pause=0)
                if n == 0:
                    self.grows()
                self.s.wheel(*self.inside, up=False, notches=10, pause=0)
        self.rounds(storm, self.shows_start)

    def test_two_thousand_strip_drag_motions(self):
        x, y, w, h = self.start
        bar = (x + w // 2, y + h - STRIP // 2)

        def storm():
            self.s.move(*bar)
            time.sleep(0.05)  # a hand rests before it presses
            self.s.press()
            try:
                # Down 100 pixels (+40 points) and back in steps of 5, fifty times.
                for n in range(50):
                    for dy in list(range(5, 101, 5)) + list(range(95, -1, -5)):
                        self.s.move(bar[0], bar[1] + dy)
                        if n == 0 and dy == 100:
                            self.grows()
            finally:
                self.s.release()
        self.rounds(storm, self.shows_start)

    def test_two_hundred_menu_commands(self):
        # Twenty commands, ten times over; the last ones bring every setting back to a known one.
        commands = [(COLOR, 4), (OUTLINE, 1), (FONT, 2), (OPACITY, 3), (QUICK_START, 3),
                    (PAUSE, None), (RESUME, None), (COLOR, 8), (OUTLINE, 5), (FONT, 5),
                    (QUICK_START, 9), (PAUSE, None), (OPACITY, 8), (RESET, None), (COLOR, 2),
                    (RESUME, None), (COLOR, 1), (OUTLINE, 3), (FONT, 1), (OPACITY, 1)]

        def storm():
            for _ in range(10):
                for position, sub in commands:
                    self.menu(position, sub)
            self.menu(RESET)

        look = dict(color="#ffffff", opacity=1.0)

        def check():
            self.app.wait_shows("00:00", timeout=10, **look)
            self.assertEqual(self.app.geometry(), self.start)
        self.rounds(storm, check, **look)

    def test_fifty_dialogs_opened_and_closed(self):
        s, app = self.s, self.app

        def dialogs():
            return app.windows_named("시간 입력")

        def storm():
            for n in range(50):
                self.menu(CUSTOM)
                wait_for(dialogs, what="the custom time dialog")
                # It maps before it holds the keyboard; keys sent at once can be lost.
                wait_for(lambda: s.keyboard_focus() in {w.id for w in dialogs()},
                         what="the dialog to hold the keyboard")
                if n % 2:
                    # The window manager's close, with the dialog focused as it opens.
                    s.key("F4", modifiers=("Alt_L",))
                else:
                    s.key("Tab")
                    s.key("a", modifiers=("Control_L",))
                    s.type_text("2")
                    s.key("Return")
                wait_for(lambda: not dialogs(), what="the dialog to close")

        def check():
            # The last start was two hours; it runs in the hour form.
            wait_for(lambda: any(app.shows(f"01:59:{n}") for n in range(50, 60)),
                     what="the two-hour countdown")
        self.rounds(storm, check)

    def test_two_hundred_hide_and_show_cycles_through_the_tray(self):
        s, app = self.s, self.app

        def storm():
            for cycle in range(200):
                self.menu(HIDE)
                wait_for(lambda: not app.mapped(), what="the window to hide")
                icon = app.tray_icon()
                at = app.geometry(icon)
                x, y, w, h = at
                with menu_keys_wait(s, app, "the tray menu"):
                    s.click(x + w // 2, y + h // 2, button=3, pause=0)
                    try:
                        wait_for(app.popups, what="the tray menu")
                    except TimeoutError as e:
                        raise TimeoutError(f"{e} in cycle {cycle + 1}, after a right click on the "
                                           f"icon at {at}; {self.tray_state(icon)}") from None
                s.key("Down")
                s.key("Return")  # "타이머 열기"
                wait_for(app.mapped, what="the window to come back")

        self.rounds(storm, self.shows_start)


if __name__ == "__main__":
    unittest.main()
