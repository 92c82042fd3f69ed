"""The program under KDE Plasma's compositor (KWin, on its virtual backend), with KWin's own
picture of the screen. On the XWayland route with XTEST: placement, keeping above a focused
window and the wheel; with KWin's fake input there: the menu after a choice, the digits
see-through and 30% blended. With KWin's fake input on both routes: the drag that KWin
carries out, and natively the digits, the menu at the pointer, the wheel, the menu after a
choice and 30%."""

import unittest

from rig.session import SessionPerClass
from rig.kwin import KWinSession
from rig.menus import COLOR, choose, menu_offset_from_pointer
from rig.wait import wait_for
from compositor_checks import BlendsAtThirtyPercent, XWaylandChecks, XWaylandMenuChecks


class KWinXWayland(XWaylandChecks, unittest.TestCase):
    """XTEST on XWayland for the wheel: KWin's fake input has no wheel notch, only a smooth
    scroll, whose first event Qt's X client takes as its starting point. No menu here: XTEST
    moves XWayland's pointer and not KWin's, so a window that maps under KWin's (the menu's
    cover) draws XWayland's pointer away mid-click, which no user's pointer does."""

    SESSION = KWinSession


class KWinXWaylandMenus(BlendsAtThirtyPercent, XWaylandMenuChecks, unittest.TestCase):
    SESSION = KWinSession
    SESSION_ARGS = {"fake_input": True}


class KWinFakeInput(BlendsAtThirtyPercent, SessionPerClass, unittest.TestCase):
    SESSION = KWinSession
    SESSION_ARGS = {"fake_input": True}

    def launch(self, native=True, stop_at_end=True):
        self.s.move(60, 60)
        app = self.s.launch_native() if native else self.s.launch()
        if stop_at_end:
            self.addCleanup(app.stop)
        return app

    def test_a_drag_moves_the_window_on_both_routes(self):
        for native in (False, True):
            with self.subTest(native=native):
                app = self.launch(native, stop_at_end=False)
                self.addCleanup(lambda: app in self.s.apps and app.stop())
                (x, y, w, h), _, _ = app.drag_digits(-300, 200)
                self.assertEqual(app.geometry(), (x - 300, y + 200, w, h))
                self.assertTrue(app.wait_shows("00:00"))
                app.stop()

    def test_native_digits_menu_wheel_and_the_menu_again_after_a_choice(self):
        app = self.launch(native=True)
        self.assertTrue(app.wait_shows("00:00"))  # see-through, at the start opacity
        for _ in range(2):  # and again after the choice
            self.assertLessEqual(menu_offset_from_pointer(self.s, app), (2, 2),
                                 "the menu opened away from the pointer")
            app.wheel_grows()
            choose(self.s, app, COLOR, sub=4)
            wait_for(lambda: not app.popups(), what="the menu to close")
        self.assertTrue(app.wait_shows("00:00", color="#00ff88", size=60))


if __name__ == "__main__":
    unittest.main()
