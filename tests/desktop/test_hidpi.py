"""A screen scaled 2x: the digits, the strip, the dots and the placement scale together."""

import unittest

from rig.app import STRIP
from rig.session import Session
from rig.screen import is_desktop, is_white


def look(scale):
    """Window geometry, the white digits' box and the hover dots' box, in device pixels."""
    env = {"QT_SCALE_FACTOR": str(scale)} if scale != 1 else {}
    with Session(env=env) as s:
        app = s.launch()
        x, y, w, h = app.geometry()
        digits = app.shot().bounds(is_white)
        s.move(*app.point_on_digits())
        s.settle(0.5)
        strip = s.screenshot(x, y + h - STRIP * scale, w, STRIP * scale)
        dots = strip.bounds(lambda c: not is_desktop(c))
        return (x, y, w, h), digits, dots


def size(box):
    return box[2] - box[0] + 1, box[3] - box[1] + 1


class ScaledTwice(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.plain = look(1)
        cls.scaled = look(2)

    def test_window_lands_at_the_top_centre(self):
        x, y, w, _ = self.scaled[0]
        # Placed in Qt's own pixels, half the device's: the left edge is (960 - w / 2) // 2 of
        # them.
        self.assertEqual(x, 2 * ((1920 - w) // 2 // 2))
        self.assertEqual(y, 162)

    def test_window_and_digits_are_twice_as_large(self):
        (_, _, w1, h1), digits1, _ = self.plain
        (_, _, w2, h2), digits2, _ = self.scaled
        self.assertEqual((w2, h2), (2 * w1, 2 * h1))
        (dw1, dh1), (dw2, dh2) = size(digits1), size(digits2)
        self.assertAlmostEqual(dw2 / dw1, 2.0, delta=0.05)
        self.assertAlmostEqual(dh2 / dh1, 2.0, delta=0.05)

    def test_strip_and_dots_scale_with_the_digits(self):
        (x1, y1, w1, h1), digits1, dots1 = self.plain
        (x2, y2, w2, h2), digits2, dots2 = self.scaled
        self.assertIsNotNone(dots2, "no hover dots on the scaled screen")
        # The strip under the digits is twice as high: nothing of the digits reaches into it.
        self.assertLess(digits2[3], y2 + h2 - 2 * STRIP)
        # The row of dots is twice as wide and still centred under the window.
        self.assertAlmostEqual(size(dots2)[0] / size(dots1)[0], 2.0, delta=0.15)
        self.assertLessEqual(abs((dots2[0] + dots2[2]) / 2 - (x2 + w2 / 2)), 2)
        self.assertGreater(size(dots2)[1], size(dots1)[1])


if __name__ == "__main__":
    unittest.main()
