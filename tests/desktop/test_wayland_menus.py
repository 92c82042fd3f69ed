"""The context menu in Wayland sessions, driven as a user's hands drive it: through the
compositor's own pointer and keyboard (mutter's RemoteDesktop under GNOME Shell, KWin's fake
input under Plasma, the host's input into sway nested on Xvfb), which route the input by the
compositor's own focus and surfaces. On the XWayland route: a click on the desktop closes the
menu, a right click on the digits then opens it again, Escape closes it, the arrow keys and
Return choose an entry, and the window that had the focus before the menu has it again after.
Natively, where the compositor itself closes a popup: the click outside and Escape."""

import subprocess
import unittest

from rig.gnome_shell import GnomeShellSession
from rig.kwin import KWinSession
from rig.menus import COLOR, QUICK_START, choose, menu_box_at, open_menu
from rig.mutter import MutterSession
from rig.plasma import PlasmaSession
from rig.session import SessionPerClass
from rig.sway import WAYBAR_HEIGHT, SwaySession
from rig.wait import hold, wait_for

DESKTOP_POINT = (1500, 700)  # on the desktop, away from the window, its menu and any panel


class MenuCloses:
    """The menu closing as a menu does, for a TestCase of a session class whose input goes
    through the compositor; launch() starts the program on the route tested."""

    def launch(self):
        self.s.move(*DESKTOP_POINT)
        app = self.s.launch()
        self.addCleanup(app.stop)
        return app

    def wait_closed(self, app, menu, after):
        """Waits until the menu opened as `menu` (open_menu's) has left the screen."""
        if app.menus_are_windows:
            gone = lambda: not app.popups()
        else:  # natively only the screen shows it, where it opened
            gone = lambda: not menu_box_at(self.s, menu[0], menu[1])
        wait_for(gone, what=f"the menu to close after {after}")

    def outside_points(self):
        """[(what, point)]: where a click outside the menu must close it."""
        return [("a click on the desktop", DESKTOP_POINT)]

    def test_a_click_outside_and_escape_close_the_menu_and_it_opens_again(self):
        app = self.launch()
        for what, point in self.outside_points():
            with self.subTest(what):
                self.s.glide(*app.point_on_digits())
                menu, _ = open_menu(self.s, app)
                self.s.glide(*point)
                self.s.click(*point)
                self.wait_closed(app, menu, what)
        # The click that closed it was not the last: a right click on the digits opens it.
        self.s.glide(*app.point_on_digits())
        menu, _ = open_menu(self.s, app)
        self.s.key("Escape")
        self.wait_closed(app, menu, "Escape")
        self.assertTrue(app.alive())


class KeysAndFocus(MenuCloses):
    """On the XWayland route: the keys in the menu, and the focus given back after it."""

    def focus_after_menu(self, before, app):
        """The windows that may have the focus once the menu has closed."""
        return {before}

    def focused_x_window(self):
        """An X window of the test's own, focused as a taskbar focuses it; returns its id."""
        other = self.s._spawn(["xmessage", "-geometry", "300x100+100+700", "typing here"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: other.poll() is None and other.kill())
        windows = wait_for(lambda: [w for w in self.s.top_level_windows()
                                    if self.s.window_name(w) == "xmessage"],
                           what="the test's X window")
        self.s.ask_window_manager(windows[0], "_NET_ACTIVE_WINDOW", [2, 0, 0])
        return wait_for(lambda: next((w.id for w in windows if self.s.active_window() == w.id),
                                     None), what="the test's window to take the focus")

    @staticmethod
    def green_pixels(app):
        return app.shot().count(lambda c: c[1] > 180 and c[0] < 80 and c[2] < 160)

    def test_arrow_keys_and_return_choose_and_the_focus_goes_back(self):
        app = self.launch()
        before = self.focused_x_window()
        # Onto the digits as a hand comes, over the window that took the focus.
        self.s.glide(*app.point_on_digits())
        self.assertLess(self.green_pixels(app), 20)
        choose(self.s, app, COLOR, sub=4)
        # Green digits, over whatever the desktop's background is.
        wait_for(lambda: self.green_pixels(app) > 200, what="the digits in the green chosen")
        wait_for(lambda: self.s.active_window() in self.focus_after_menu(before, app),
                 what="the focus back on the window that had it before the menu")
        # Escape after a click outside reaches the same menu the same way.
        menu, _ = open_menu(self.s, app)
        self.s.key("Escape")
        self.wait_closed(app, menu, "Escape")
        wait_for(lambda: self.s.active_window() in self.focus_after_menu(before, app),
                 what="the focus back after Escape")


class CloseKeyWhileOpen:
    """Alt+F4 while the menu is open: the compositor asks the focused window to close, which
    is the menu's focus pixel; the menu closes and the countdown goes on."""

    def test_alt_f4_while_the_menu_is_open_leaves_the_countdown_running(self):
        app = self.launch()
        choose(self.s, app, QUICK_START, sub=1)  # 1분
        self.s.glide(*app.point_on_digits())
        menu, _ = open_menu(self.s, app)
        self.s.key("F4", modifiers=("Alt_L",))
        self.wait_closed(app, menu, "Alt+F4")
        self.s.move(*DESKTOP_POINT)
        self.s.settle()
        before = app.shot()._data
        hold(1.5, "a second of the countdown")
        self.assertTrue(app.alive())
        self.assertTrue(app.mapped())
        self.assertNotEqual(app.shot()._data, before, "the countdown stopped")


class GnomeShellXWayland(CloseKeyWhileOpen, KeysAndFocus, SessionPerClass, unittest.TestCase):
    SESSION = GnomeShellSession
    SESSION_ARGS = {"remote_input": True}

    def outside_points(self):
        return super().outside_points() + [("a click on the top bar", (960, 10))]


class PlasmaXWayland(CloseKeyWhileOpen, KeysAndFocus, SessionPerClass, unittest.TestCase):
    SESSION = PlasmaSession

    def outside_points(self):
        w, h = self.s.screen_size
        return super().outside_points() + [("a click on the panel", (w // 2, h - 20))]


class SwayXWayland(KeysAndFocus, SessionPerClass, unittest.TestCase):
    SESSION = SwaySession
    # The test's X window floats where it asks to be, away from the digits, as elsewhere.
    SESSION_ARGS = {"config": 'for_window [class="Xmessage"] floating enable, '
                              'move position 100 700'}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.s.start_waybar()

    def outside_points(self):
        w, h = self.s.screen_size
        return super().outside_points() + [("a click on waybar", (w // 2, h - WAYBAR_HEIGHT // 2))]

    def focus_after_menu(self, before, app):
        # sway focuses the window that a click lands on, whatever it asks: the right click
        # that opened the menu gave the timer sway's focus, which it gets back.
        return {before, app.window.id}


class NativeRoute(MenuCloses):
    def launch(self):
        self.s.move(*DESKTOP_POINT)
        app = self.s.launch_native()
        self.addCleanup(app.stop)
        return app


class SwayNative(NativeRoute, SessionPerClass, unittest.TestCase):
    SESSION = SwaySession


class KWinNative(NativeRoute, SessionPerClass, unittest.TestCase):
    SESSION = KWinSession
    SESSION_ARGS = {"fake_input": True}


class MutterNative(NativeRoute, SessionPerClass, unittest.TestCase):
    SESSION = MutterSession
    SESSION_ARGS = {"screen_cast": True}


if __name__ == "__main__":
    unittest.main()
