"""The program under GNOME's compositor (mutter, headless) on its XWayland route, with mutter's
own input (RemoteDesktop): placement, keeping above a focused window, the wheel, the menu
after a choice, the opacity left to the digits' pixels, and the drag that mutter carries
out. Natively, on mutter's own picture of the screen (ScreenCast): the digits see-through,
the menu at the pointer, the wheel, the menu after a choice, 30% and the drag."""

import unittest

from rig.session import SessionPerClass
from rig.mutter import MutterSession
from rig.menus import COLOR, OPACITY, choose_by_pointer, menu_box_at, open_menu
from rig.screen import digits_box
from rig.wait import wait_for
from compositor_checks import XWaylandChecks, XWaylandMenuChecks


class MutterXWayland(XWaylandMenuChecks, XWaylandChecks, unittest.TestCase):
    SESSION = MutterSession
    SESSION_ARGS = {"remote_input": True}


class MutterRemoteInput(SessionPerClass, unittest.TestCase):
    SESSION = MutterSession
    SESSION_ARGS = {"remote_input": True}

    def test_a_drag_moves_the_window_and_keeps_the_pressed_point_under_the_pointer(self):
        self.s.move(60, 60)
        app = self.s.launch()
        self.addCleanup(app.stop)
        (x, y, w, h), _, _ = app.drag_digits(300, 200)
        self.assertEqual(app.geometry(), (x + 300, y + 200, w, h))
        # It grows where mutter left it: that is where the user put it.
        self.assertEqual(app.wheel_grows()[:2], (x + 300, y + 200))


class MutterNative(SessionPerClass, unittest.TestCase):
    """The native route, on mutter's own picture of its screen and with mutter's own input.
    Key presses from mutter's remote keyboard reach no menu here, so menus are driven by
    clicks."""

    SESSION = MutterSession
    SESSION_ARGS = {"screen_cast": True}
    AWAY = (1500, 900)  # a point on the desktop, away from the window and its menus

    def launch(self):
        self.s.move(*self.AWAY)
        app = self.s.launch_native()
        self.addCleanup(app.stop)
        return app

    def digits_width(self):
        box = digits_box(self.s.screenshot())
        return box[2] - box[0] if box else 0

    def test_digits_menu_at_the_pointer_wheel_and_the_menu_again_after_a_choice(self):
        app = self.launch()
        self.assertTrue(app.wait_shows("00:00"))  # see-through, at the start opacity
        for size in (56, 60):  # and again after the choice
            x, y, w, h = app.geometry()
            (left, top, _, _), at = open_menu(self.s, app)
            self.assertLessEqual((abs(left - at[0]), abs(top - at[1])), (2, 2),
                                 "the menu opened away from the pointer")
            self.s.click(*self.AWAY)
            wait_for(lambda: not menu_box_at(self.s, left, top), what="the menu to close")
            px, py = app.point_on_digits()
            self.s.glide(px, py)
            app.wait_pointer()
            width = self.digits_width()  # with whatever the hover shows
            self.s.wheel(px, py, up=True)
            wait_for(lambda: self.digits_width() > width, what="the digits to grow")
            app.look["size"] = size
            choose_by_pointer(self.s, app, COLOR, sub=4)
            app.look["color"] = "#00ff88"
            self.s.move(*self.AWAY)
        self.assertTrue(app.wait_shows("00:00", color="#00ff88", size=60))

    def test_thirty_percent_blends_the_digits(self):
        app = self.launch()
        choose_by_pointer(self.s, app, OPACITY, sub=8)
        self.s.move(*self.AWAY)
        self.assertTrue(app.wait_shows("00:00", opacity=0.30))

    def test_a_drag_moves_the_window_and_keeps_the_pressed_point_under_the_pointer(self):
        app = self.launch()
        (x, y, w, h), _, _ = app.drag_digits(300, 200, rest_at=self.AWAY)
        self.assertEqual(app.geometry(), (x + 300, y + 200, w, h))
        self.assertTrue(app.wait_shows("00:00"))


if __name__ == "__main__":
    unittest.main()
