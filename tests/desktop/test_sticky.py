"""The overlay is on every virtual desktop (openbox has four): a desktop switch, asked for or
made by a wheel notch that misses the digits, leaves it on the screen, also after a stay in
the tray."""

import subprocess
import unittest

from Xlib import Xatom

from rig.session import Session
from rig.menus import HIDE, choose, pick_menu_row
from rig.wait import wait_for

ALL_DESKTOPS = 0xFFFFFFFF


def desktop_of(s, window):
    prop = window.get_full_property(s.atom("_NET_WM_DESKTOP"), Xatom.CARDINAL)
    return prop.value[0] if prop else None


def current_desktop(s):
    return s.root.get_full_property(s.atom("_NET_CURRENT_DESKTOP"), Xatom.CARDINAL).value[0]


def switch_to(s, desktop):
    subprocess.run(["xdotool", "set_desktop", str(desktop)], env=s.env(), check=True)
    wait_for(lambda: current_desktop(s) == desktop, what=f"desktop {desktop}")


class EveryDesktop(unittest.TestCase):
    def test_desktop_switches_leave_the_digits_on_screen(self):
        with Session() as s:
            app = s.launch()
            self.assertEqual(desktop_of(s, app.window), ALL_DESKTOPS)
            switch_to(s, 1)
            s.settle()
            self.assertTrue(app.mapped())
            self.assertTrue(app.shows("00:00"))
            # A notch that misses the digits (they are shaped, with no compositor) is the
            # desktop's: openbox switches on.
            x, y, w, h = app.geometry()
            s.wheel(x + w // 2, y + h + 200, up=False)
            wait_for(lambda: current_desktop(s) != 1, what="the wheel to switch the desktop")
            s.settle()
            self.assertTrue(app.shows("00:00"))

    def test_still_on_every_desktop_after_the_tray(self):
        with Session() as s:
            app = s.launch()
            choose(s, app, HIDE)
            wait_for(lambda: not app.mapped(), what="the window to be hidden")
            pick_menu_row(s, app.open_tray_menu(), 0)  # "타이머 열기"
            wait_for(app.mapped, what="the window to come back")
            self.assertEqual(desktop_of(s, app.window), ALL_DESKTOPS)
            switch_to(s, 2)
            s.settle()
            self.assertTrue(app.shows("00:00"))

    def test_the_window_asks_to_be_sticky_before_it_is_mapped(self):
        # What a window manager reads at the map, before any rewrites it.
        with Session(wm=False, tray=False) as s:
            app = s.launch()
            self.assertIn("_NET_WM_STATE_STICKY", app.states())
            self.assertEqual(desktop_of(s, app.window), ALL_DESKTOPS)


if __name__ == "__main__":
    unittest.main()
