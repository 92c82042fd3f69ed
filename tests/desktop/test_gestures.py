"""Pointer gestures with real X input: wheel zoom, strip resize, window drag, hover dots."""

import time
import unittest

from rig.app import STRIP
from rig.session import Session
from rig.screen import blended, is_desktop, near

DOT_ROW = 7  # the dots fill rows 5 to 8 of the strip


def dot_runs(app):
    """(first, last) screen columns of each painted run across the middle of the strip."""
    x, y, w, h = app.geometry()
    shot = app.shot()
    row = y + h - STRIP + DOT_ROW
    runs, start = [], None
    for col in range(x, x + w + 1):
        painted = col < x + w and not is_desktop(shot.pixel(col, row))
        if painted and start is None:
            start = col
        elif not painted and start is not None:
            runs.append((start, col - 1))
            start = None
    return runs, shot, row


def digits_height(app):
    """Rows of the digits' painted pixels above the strip."""
    x, y, w, h = app.geometry()
    shot = app.session.screenshot(x, y, w, h - STRIP)
    box = shot.bounds(lambda c: not is_desktop(c))
    return box[3] - box[1] + 1


class WheelWithCompositor(unittest.TestCase):
    def test_notch_up_widens_keeping_the_corner_and_a_notch_down_undoes_it(self):
        with Session(compositor=True) as s:
            app = s.launch()
            x, y, w, h = start = app.geometry()
            s.wheel(*app.point_on_digits(), up=True)
            grown = app.wait_geometry(lambda g: g[2] > w)
            self.assertEqual(grown[:2], (x, y))
            self.assertGreater(grown[3], h)
            s.wheel(*app.point_on_digits(), up=False)
            self.assertEqual(app.wait_geometry(lambda g: g[2] < grown[2]), start)
            # The strip takes no wheel.
            s.wheel(x + w // 2, y + h - STRIP // 2, up=True)
            s.settle()
            self.assertEqual(app.geometry(), start)
            # One notch is one step of 4 points: the size a strip drag of 10 pixels gives.
            s.move(x + w // 2, y + h - STRIP // 2)
            time.sleep(0.05)  # a hand rests before it presses
            s.press()
            try:
                s.move(x + w // 2, y + h - STRIP // 2 + 10)
                self.assertEqual(app.wait_geometry(lambda g: g != start), grown)
            finally:
                s.release()

    def test_several_notches_keep_the_start_up_place(self):
        with Session(compositor=True) as s:
            app = s.launch()
            x, y, w, h = app.geometry()
            widths = [w]
            for _ in range(6):
                s.wheel(*app.point_on_digits(), up=True)
                widths.append(app.wait_geometry(lambda g: g[2] > widths[-1])[2])
                self.assertEqual(app.geometry()[:2], (x, y))
            s.wheel(*app.point_on_digits(), up=True, notches=6, pause=0)
            s.settle(0.5)
            self.assertEqual(app.geometry()[:2], (x, y))
            self.assertGreater(app.geometry()[2], widths[-1])


class WheelWithoutCompositor(unittest.TestCase):
    def test_notches_on_the_digits_resize_in_place(self):
        # The window is shaped to its digits: each notch must land on a painted pixel.
        with Session(compositor=False) as s:
            app = s.launch()
            x, y, w, _ = app.geometry()
            for _ in range(4):
                s.wheel(*app.point_on_digits(), up=True)
                w = app.wait_geometry(lambda g, w=w: g[2] > w)[2]
                self.assertEqual(app.geometry()[:2], (x, y))


class StripAndDrag(unittest.TestCase):
    def test_strip_drag_enlarges_going_down_and_restores_coming_back(self):
        with Session(compositor=True) as s:
            app = s.launch()
            start = app.geometry()
            x, y, w, h = start
            tall = digits_height(app)
            sx, sy = x + w // 2, y + h - STRIP // 2
            s.move(sx, sy)
            time.sleep(0.05)  # a hand rests before it presses
            s.press()
            heights = []
            try:
                for travel in (25, 50, 100):
                    for dy in range(travel - 25, travel + 1, 5):
                        s.move(sx, sy + dy)
                        time.sleep(0.01)  # the pace of the hand
                    s.settle(0.3)
                    heights.append(digits_height(app))
                    self.assertEqual(app.geometry()[:2], (x, y))
                for dy in range(100, -1, -5):
                    s.move(sx, sy + dy)
                    time.sleep(0.01)  # the pace of the hand
                s.settle(0.3)
            finally:
                s.release()
            self.assertLess(tall, heights[0])
            self.assertLess(heights[0], heights[1])
            self.assertLess(heights[1], heights[2])
            self.assertEqual(app.geometry(), start)
            self.assertEqual(digits_height(app), tall)

    def test_drag_on_the_digits_moves_the_window_by_the_pointer_travel(self):
        with Session(compositor=True) as s:
            app = s.launch()
            x, y, w, h = app.geometry()
            px, py = app.point_on_digits()
            s.drag((px, py), (px + 100 - x, py + 50 - y))
            self.assertEqual(app.wait_geometry(lambda g: g[:2] == (100, 50)),
                             (100, 50, w, h))
            px, py = app.point_on_digits()
            s.drag((px, py), (px + 5, py - 2), steps=1)
            self.assertEqual(app.wait_geometry(lambda g: g[:2] != (100, 50)),
                             (105, 48, w, h))
            # Past the top edge it stays where it is dropped while half of it is on the screen.
            px, py = app.point_on_digits()
            s.drag((px, py), (px - 105, py - 48 - 15), steps=10)
            self.assertEqual(app.wait_geometry(lambda g: g[:2] != (105, 48))[:2],
                             (0, -15))


class HoverDots(unittest.TestCase):
    def test_five_translucent_dots_while_the_pointer_is_over_the_window(self):
        with Session(compositor=True) as s:
            app = s.launch()
            x, y, w, h = app.geometry()
            self.assertEqual(dot_runs(app)[0], [])
            s.move(x + w // 2, y + (h - STRIP) // 2)  # onto the digits
            s.settle()
            runs, shot, row = dot_runs(app)
            centre = x + w // 2
            self.assertEqual(runs, [(centre + 12 * i - 2, centre + 12 * i + 1)
                                    for i in range(-2, 3)])
            # White at alpha 0x88 under the window's 0.85: the desktop shows through.
            dot = blended((255, 255, 255), 0.85 * 0x88 / 255)
            for i in range(-2, 3):
                self.assertTrue(near(shot.pixel(centre + 12 * i, row), dot, 6),
                                shot.pixel(centre + 12 * i, row))
            # Crossing from the digits onto the strip is still over the window.
            s.move(x + 20, y + h - 3)
            s.settle()
            self.assertEqual(len(dot_runs(app)[0]), 5)
            s.move(x + w + 40, y + h + 40)
            s.settle()
            self.assertEqual(dot_runs(app)[0], [])
            # And back: drawn afresh, still five.
            s.move(x + w // 2, y + h - 3)
            s.settle()
            self.assertEqual(len(dot_runs(app)[0]), 5)


if __name__ == "__main__":
    unittest.main()
