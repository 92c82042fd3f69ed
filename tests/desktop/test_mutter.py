"""The program under GNOME's compositor (mutter, headless) on its XWayland route: placement,
keeping above a focused window, the wheel, the menu after a choice, and the opacity left to
the digits' pixels; with mutter's own input (RemoteDesktop), the drag that mutter carries
out."""

import time
import unittest

from desktop import MutterSession
from headless_checks import XWaylandChecks


class MutterXWayland(XWaylandChecks, unittest.TestCase):
    SESSION = MutterSession


class MutterRemoteInput(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = MutterSession(remote_input=True)
        cls.s.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.s.__exit__(None, None, None)

    def test_a_drag_moves_the_window_and_keeps_the_pressed_point_under_the_pointer(self):
        self.s.move(60, 60)
        app = self.s.launch()
        self.addCleanup(app.stop)
        x, y, w, h = app.geometry()
        px, py = app.point_on_digits()
        self.s.glide(px, py)
        time.sleep(0.2)
        self.s.drag((px, py), (px + 300, py + 200), steps=30, pause=0.02, hold=0.15)
        app.wait_geometry(lambda g: g[:2] != (x, y))
        time.sleep(0.3)
        self.assertEqual(app.geometry(), (x + 300, y + 200, w, h))


if __name__ == "__main__":
    unittest.main()
