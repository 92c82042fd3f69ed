"""The window never lost off the screen, with real X input: growth at the right edge, a drag
that would leave too little of it on screen, two monitors with the primary on the right, and
screens that shrink or lose a monitor under it."""

import time
import unittest

from rig.app import STRIP
from rig.session import Session
from rig.menus import QUICK_START, choose
from rig.screen import SCREEN, is_desktop
from rig.wait import wait_for

TOP = SCREEN[1] * 15 // 100
HOUR = 9  # "60분", the last quick start


def inside(g, area):
    x, y, w, h = g
    ax, ay, aw, ah = area
    return ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah


def painted_on_screen(s, app):
    """Pixels of the digits in the part of the window that is on the screen."""
    x, y, w, h = app.geometry()
    return s.screenshot(x, y, w, h - STRIP).count(lambda c: not is_desktop(c))


def shows_one_of(app, texts, **kw):
    return wait_for(lambda: next((t for t in texts if app.shows(t, **kw)), None),
                    what=f"one of {texts[0]}..{texts[-1]} {kw}")


class Growth(unittest.TestCase):
    def test_at_the_right_edge_the_hour_form_and_a_zoom_stay_inside(self):
        screen = (0, 0) + SCREEN
        with Session(compositor=True) as s:
            app = s.launch()
            x, y, w, h = app.geometry()
            _, _, (x, y, w, h) = app.drag_digits(SCREEN[0] - (x + w), 0)
            self.assertEqual(x + w, SCREEN[0], "the drag did not reach the right edge")
            choose(s, app, QUICK_START, sub=HOUR)
            # "01:00:00" then "00:59:59", wider than "00:00": the window moves left to stay.
            grown = app.wait_geometry(lambda g: g[2] > w)
            self.assertTrue(inside(grown, screen), grown)
            self.assertEqual(grown[0] + grown[2], SCREEN[0])
            self.assertEqual(grown[1], y)
            shows_one_of(app, [f"00:59:{n:02d}" for n in range(59, 40, -1)])
            zoomed = app.wheel_grows()
            self.assertTrue(inside(zoomed, screen), zoomed)
            self.assertEqual(zoomed[0] + zoomed[2], SCREEN[0])
            self.assertEqual(zoomed[1], y)
            # Every second of the hour is read whole, the seconds included.
            shows_one_of(app, [f"00:59:{n:02d}" for n in range(59, 30, -1)], size=56)


def wheel_notches(s, app, notches, up):
    """Notch after notch, each on a painted pixel of the digits as they are then, each waited
    for; returns the geometry after the last."""
    for _ in range(notches):
        before = app.geometry()
        px, py = app.point_on_digits()
        s.move(px, py)
        app.wait_pointer()
        s.wheel(px, py, up=up)
        app.wait_geometry(lambda g: g[2:] != before[2:])
    return app.steady_geometry()


def strip_there_and_back(s, app, travel):
    """One press on the strip's middle dot, down by `travel` pixels and back up at a hand's
    pace; returns the geometry at the far end and the one after the release."""
    x, y, w, h = app.geometry()
    sx, sy = x + w // 2, y + h - STRIP // 2
    s.glide(*app.point_on_digits())  # over the window first, so that its dots show
    s.glide(sx, sy)
    app.wait_pointer()
    time.sleep(0.05)  # a hand rests before it presses
    s.press()
    try:
        for dy in list(range(5, travel + 1, 5)) + list(range(travel - 5, -1, -5)):
            s.move(sx, sy + dy)
            time.sleep(0.01)  # the pace of the hand
            if dy == travel:
                far = app.steady_geometry()
    finally:
        s.release()
    return far, app.steady_geometry()


class HomeCorner(unittest.TestCase):
    """Grown until a screen edge pushes it, then back to its first size: the window is back
    where the user put it, at the top centre of the start and at the right edge."""

    def test_by_the_wheel(self):
        with Session(compositor=True) as s:
            app = s.launch()
            start = app.geometry()
            # 52 to 300 points: 1078 pixels wide, past the right edge from the top centre.
            far = wheel_notches(s, app, 62, up=True)
            self.assertEqual(far[:2], (SCREEN[0] - far[2], TOP))
            self.assertEqual(wheel_notches(s, app, 62, up=False), start)
            _, _, corner = app.drag_digits(1690 - start[0], 930 - start[1])
            self.assertEqual(corner[:2], (1690, 930))
            # 52 to 92 points in the bottom-right corner: pushed left and up, then back.
            far = wheel_notches(s, app, 10, up=True)
            self.assertEqual(far[:2], (SCREEN[0] - far[2], SCREEN[1] - far[3]))
            self.assertEqual(wheel_notches(s, app, 10, up=False), corner)

    def test_by_the_strip(self):
        with Session(compositor=True) as s:
            app = s.launch()
            start = app.geometry()
            far, back = strip_there_and_back(s, app, 620)
            self.assertEqual(far[:2], (SCREEN[0] - far[2], TOP))
            self.assertEqual(back, start)
            _, _, corner = app.drag_digits(1690 - start[0], 300 - start[1])
            self.assertEqual(corner[:2], (1690, 300))
            far, back = strip_there_and_back(s, app, 100)
            self.assertEqual(far[:2], (SCREEN[0] - far[2], 300))
            self.assertEqual(back, corner)


class Drag(unittest.TestCase):
    def test_a_drag_that_leaves_less_than_half_on_screen_brings_half_back(self):
        with Session(compositor=True) as s:
            app = s.launch()
            x, y, w, h = app.geometry()
            # Dropped with only a third of its width on the screen, by a pointer still on it.
            target = SCREEN[0] - w // 3
            _, _, (x1, y1, w1, h1) = app.drag_digits(target - x, 0)
            self.assertEqual((w1, h1), (w, h))
            self.assertEqual(x1, SCREEN[0] - (w - w // 2), "not the least move to half on")
            self.assertEqual(y1, y)
            self.assertGreater(painted_on_screen(s, app), 0)


class TwoMonitors(unittest.TestCase):
    """A 3840×1080 screen split into two monitors side by side, the right one primary."""

    MONITORS = {"right": (1920, 0, 1920, 1080), "left": (0, 0, 1920, 1080)}

    def test_starts_at_the_top_centre_of_the_primary_monitor(self):
        with Session(screen=(3840, 1080), monitors=self.MONITORS) as s:
            app = s.launch()
            x, y, w, h = app.geometry()
            self.assertEqual((x, y), (1920 + (1920 - w) // 2, TOP))
            self.assertTrue(app.shows("00:00"))

    def test_removing_the_monitor_under_the_window_brings_it_onto_the_other(self):
        with Session(screen=(3840, 1080), monitors=self.MONITORS, compositor=True) as s:
            app = s.launch()
            x, y, w, h = app.geometry()
            # Onto the left monitor, near its bottom-right corner.
            _, _, (x, y, w, h) = app.drag_digits(1920 - 40 - (x + w), 1080 - 60 - (y + h))
            self.assertTrue(inside((x, y, w, h), self.MONITORS["left"]))
            s.xrandr("--delmonitor", "left")
            moved = app.wait_geometry(lambda g: inside(g, self.MONITORS["right"]))
            self.assertEqual(moved, (1920, y, w, h), "not the least move onto the right one")
            self.assertTrue(app.wait_shows("00:00"))


class SmallerScreen(unittest.TestCase):
    def test_a_smaller_screen_brings_the_window_inside_and_a_larger_one_back(self):
        # No tray: its panel would come to sit under the window's corner, in the way of the
        # digits' see-through margin.
        with Session(tray=False) as s:
            app = s.launch()
            x, y, w, h = app.geometry()
            # Near the bottom-right corner, where a 1280×720 screen has nothing.
            _, _, (x, y, w, h) = app.drag_digits(1694 - x, 902 - y)
            self.assertEqual((x, y), (1694, 902))
            s.resize_screen(1280, 720)
            moved = app.wait_geometry(lambda g: inside(g, (0, 0, 1280, 720)))
            self.assertEqual(moved, (1280 - w, 720 - h, w, h))
            self.assertTrue(app.wait_shows("00:00"))
            # The screen back at its size: the window back where the user put it.
            s.xrandr("-s", f"{SCREEN[0]}x{SCREEN[1]}")
            s.screen_size = SCREEN
            app.wait_geometry(lambda g: g != moved)
            self.assertEqual(app.steady_geometry(), (1694, 902, w, h))
            self.assertTrue(app.wait_shows("00:00"))


if __name__ == "__main__":
    unittest.main()
