"""The program under sway (wlroots), nested in the test's X server, on both routes: XWayland
(the default in a Wayland session with DISPLAY) and Wayland itself. The digits, the menu,
the wheel, the pointer after menu choices and after mapping under it, the drag that sway
carries out, and the opacity painted into the digits."""

import os
import subprocess
import unittest

from Xlib import Xatom

from rig.session import SessionPerClass
from rig.sway import SwaySession
from rig.menus import (COLOR, RESET, choose, menu_offset_from_pointer, menu_rows,
                       open_menu, pick_menu_row)
from rig.screen import SCREEN
from rig.wait import wait_for
from compositor_checks import BlendsAtThirtyPercent


class SwayXWayland(BlendsAtThirtyPercent, SessionPerClass, unittest.TestCase):
    SESSION = SwaySession

    def launch(self, pointer=(60, 60)):
        self.s.glide(*pointer)
        app = self.s.launch()
        self.addCleanup(app.stop)
        return app

    def right_click_opens_the_menu(self, app):
        px, py = app.point_on_digits()
        self.s.glide(px, py)
        app.wait_pointer()
        self.s.click(px, py, button=3)
        menu = wait_for(app.popup_menu, what="the context menu")
        self.s.key("Escape")
        wait_for(lambda: not app.popups(), what="the menu to close")
        return menu

    def test_the_window_keeps_the_pointer_after_mapping_under_it_and_after_choices(self):
        # sway centres a new floating window: it maps under a pointer at the screen's centre.
        # Before the pointer's next motion, XWayland may still place it where it was before
        # the window's first move (a plain Qt window shows the same), so the hand moves first.
        app = self.launch(pointer=(SCREEN[0] // 2, SCREEN[1] // 2))
        self.assertTrue(app.wait_shows("00:00"))  # see-through, at the start opacity
        app.wheel_grows()
        self.right_click_opens_the_menu(app)
        # A choice by a click on an entry below the window, so that the menu closes from
        # under the pointer.
        menu, _ = open_menu(self.s, app)
        wait_for(lambda: menu_rows(self.s, menu), what="the menu's entries")
        pick_menu_row(self.s, menu, RESET - 1)
        wait_for(lambda: not app.popups(), what="the menu to close")
        app.wheel_grows()
        self.right_click_opens_the_menu(app)
        # A choice by keys, from a submenu.
        choose(self.s, app, COLOR, sub=4)
        wait_for(lambda: not app.popups(), what="the menu to close")
        self.assertTrue(app.wait_shows("00:00", color="#00ff88", size=60))
        app.wheel_grows()
        self.right_click_opens_the_menu(app)

    def test_a_drag_moves_the_window_and_keeps_the_pressed_point_under_the_pointer(self):
        app = self.launch()
        (x, y, w, h), moved, _ = app.drag_digits(-300, -200)
        self.assertEqual(app.geometry(), (x - 300, y - 200, w, h))
        self.assertTrue(app.wait_shows("00:00"))
        self.assertEqual(moved[2:], (w, h))


class SwayNative(BlendsAtThirtyPercent, SessionPerClass, unittest.TestCase):
    SESSION = SwaySession

    def launch(self):
        self.s.glide(60, 60)
        app = self.s.launch_native()
        self.addCleanup(app.stop)
        return app

    def test_digits_menu_wheel_and_the_menu_again_after_a_choice(self):
        app = self.launch()
        self.assertTrue(app.wait_shows("00:00"))  # see-through, at the start opacity
        for _ in range(2):  # and again after the choice
            x, y, _, _ = app.geometry()
            self.assertLessEqual(menu_offset_from_pointer(self.s, app), (2, 2),
                                 "the menu opened away from the pointer")
            # Natively sway keeps the window's corner as it grows.
            self.assertEqual(app.wheel_grows()[:2], (x, y))
            choose(self.s, app, COLOR, sub=4)
            wait_for(lambda: not app.popups(), what="the menu to close")
        self.assertTrue(app.wait_shows("00:00", color="#00ff88", size=60))

    def test_a_drag_moves_the_window_and_keeps_the_pressed_point_under_the_pointer(self):
        app = self.launch()
        (x, y, w, h), _, _ = app.drag_digits(-300, -200)
        self.assertEqual(app.geometry(), (x - 300, y - 200, w, h))
        self.assertTrue(app.wait_shows("00:00"))


class SwayNames(SessionPerClass, unittest.TestCase):
    """The program names itself as its desktop entry does, also run from the build tree: the
    app id natively, the class and the clock face's icon on XWayland."""

    SESSION = SwaySession

    def test_the_app_id_natively_and_the_clock_face_on_xwayland(self):
        app = self.s.launch_native()
        self.addCleanup(lambda: app in self.s.apps and app.stop())
        node = wait_for(lambda: next(iter(self.s.sway_windows(app.pid)), None),
                        what="the native window in sway's tree")
        self.assertEqual(node.get("app_id"), "floating-timer")
        app.stop()
        app = self.s.launch()
        self.addCleanup(app.stop)
        self.assertEqual(app.window.get_wm_class(), ("floating-timer", "floating-timer"))
        icons = net_wm_icons(app.window.get_full_property(self.s.atom("_NET_WM_ICON"),
                                                          Xatom.CARDINAL))
        self.assertLessEqual({16, 32, 48, 64}, set(icons))
        self.assertEqual(icons[64], clock_face(64))


def net_wm_icons(prop):
    """{size: ARGB pixels} of a _NET_WM_ICON property's square icons."""
    found, values = {}, list(prop.value) if prop else []
    while len(values) >= 2:
        w, h = values[0], values[1]
        if w == h:
            found[w] = values[2:2 + w * h]
        values = values[2 + w * h:]
    return found


def clock_face(size):
    """The desktop entry's icon, data/floating-timer.svg, drawn at size × size, as the ARGB
    pixels of _NET_WM_ICON."""
    svg = os.path.join(os.path.dirname(__file__), "..", "..", "data", "floating-timer.svg")
    png = subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), svg],
                         capture_output=True, check=True, timeout=20).stdout
    raw = subprocess.run(["convert", "png:-", "-depth", "8", "rgba:-"], input=png,
                         capture_output=True, check=True, timeout=20).stdout
    return [raw[i + 3] << 24 | raw[i] << 16 | raw[i + 1] << 8 | raw[i + 2]
            for i in range(0, len(raw), 4)]


if __name__ == "__main__":
    unittest.main()
