"""Checks that more than one compositor's tests run, each a mixin for a TestCase of the
compositor's session class (SessionPerClass), whose launch() starts the program.

    XWaylandChecks         what a headless Wayland compositor (mutter, KWin) shows of the
                           program on its XWayland route, read through XWayland: placement,
                           keeping above a focused window, and the wheel
    XWaylandMenuChecks     the menu there with the compositor's own input: the menu after
                           a choice, and the opacity left to the digits' pixels
    BlendsAtThirtyPercent  the digits at 30 % on the screen of a compositor that blends
                           every window (sway, KWin), on the route that launch() takes
"""

import subprocess

from Xlib import X
from Xlib.protocol import event

from rig.session import SessionPerClass
from rig.menus import COLOR, OPACITY, choose, open_menu
from rig.screen import SCREEN
from rig.wait import wait_for, wait_steady

TOP = SCREEN[1] * 15 // 100


class XWaylandChecks(SessionPerClass):
    def launch(self):
        app = self.s.launch()
        self.addCleanup(app.stop)
        return app

    def test_top_centre_above_a_focused_window_and_out_of_the_taskbar(self):
        app = self.launch()
        x, y, w, h = app.geometry()
        self.assertEqual((x, y), ((SCREEN[0] - w) // 2, TOP))
        self.assertLessEqual({"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"}, app.states())
        stacking = self.s.atom("_NET_CLIENT_LIST_STACKING")
        active = self.s.atom("_NET_ACTIVE_WINDOW")

        def order():
            prop = self.s.root.get_full_property(stacking, 0)
            return list(prop.value) if prop else []

        before = set(order())  # the timer, and a desktop window where the session has one
        other = self.s._spawn(["xmessage", "-geometry", f"600x300+{x - 100}+{y - 50}", "cover"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: other.poll() is None and other.kill())
        cover = wait_for(lambda: next((c for c in order()
                                       if c not in before and c != app.window.id), None),
                         what="the covering window")
        # Focused as a taskbar would focus it.
        self.s.root.send_event(
            event.ClientMessage(window=self.s.d.create_resource_object("window", cover),
                                client_type=active, data=(32, [2, X.CurrentTime, 0, 0, 0])),
            event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.s.d.sync()
        wait_for(lambda: self.s.active_window() == cover,
                 what="the covering window to take the focus")
        wait_steady(order, what="the stacking order")
        self.assertEqual(order()[-1], app.window.id, "the timer went beneath the focused window")

    def test_the_wheel_grows_the_window_in_place(self):
        app = self.launch()
        x, y, w, h = app.geometry()
        px, py = app.point_on_digits()
        self.s.move(px + 1, py)
        app.wait_pointer()
        self.s.wheel(px, py, up=True)
        self.assertEqual(app.wait_geometry(lambda g: g[2] > w)[:2], (x, y))


class XWaylandMenuChecks(SessionPerClass):
    """The menu on a headless compositor's XWayland route, with the compositor's own input:
    a choice, the menu again after it, and the opacity left to the digits' pixels."""

    def launch(self):
        app = self.s.launch()
        self.addCleanup(app.stop)
        return app

    def test_menu_after_a_choice_and_opacity(self):
        app = self.launch()
        choose(self.s, app, COLOR, sub=4)
        wait_for(lambda: not app.popups(), what="the menu to close")
        open_menu(self.s, app)
        self.s.key("Escape")
        choose(self.s, app, OPACITY, sub=8)
        wait_for(lambda: not app.popups(), what="the menu to close")
        self.assertIsNone(app.opacity())  # the compositor would blend it over the painted opacity


class BlendsAtThirtyPercent:
    def test_thirty_percent_blends_the_digits_and_leaves_the_window_property_unset(self):
        app = self.launch()
        self.assertTrue(app.wait_shows("00:00"))  # see-through, at the start opacity
        choose(self.s, app, OPACITY, sub=8)
        self.assertTrue(app.wait_shows("00:00", opacity=0.30))
        self.assertIsNone(app.opacity())  # the compositor would blend it over the painted opacity
