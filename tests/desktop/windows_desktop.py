"""The Windows .exe under Wine on a real X desktop (Xvfb, openbox, xcompmgr, trayer), driven
with real X input: its place and window, the see-through, the menu in the fonts Wine finds
(Noto Color Emoji among them, a font of bitmaps only), a countdown, the wheel, the strip, the
dialog, the tray, and quitting. Run by the Windows build's ctest (windows/tests.cmake)."""

import os
import tempfile
import unittest

from Xlib import X

from rig.app import MINUTE_STARTED, STRIP
from rig.menus import CUSTOM, HIDE, QUICK_START, QUIT, choose, menu_rows, open_menu
from rig.screen import DESKTOP, is_desktop, near
from rig.wait import wait_for, wait_steady
from rig.wine import WineSession, windows_render_digits
from test_focus import focus_within, start_typing_window

EXE = os.environ.get("FLOATING_TIMER_EXE", "floating-timer.exe")
TEMPLATE = os.environ.get("FT_WINE_TEMPLATE", "")
WINE_DIR = os.environ.get("FT_WINE_DIR", "")
OPACITY = 0.85


def tray_menu_rows(s, menu):
    """menu_rows() with the pointer off the menu, once the menu has stopped changing. The
    menu opens where the click on the tray icon was, at the screen's corner, and its last
    entry can light up under the pointer there."""
    x, y, _, _ = s.apps[0].geometry(menu)
    s.glide(x - 100, y - 100)
    return wait_steady(lambda: menu_rows(s, menu), quiet=0.3, what="the tray menu's rows")


def pick_tray_row(s, menu, index):
    """pick_menu_row() with the pointer gliding onto the entry as a hand moves: under Wine
    a single jump onto the first entry of a menu that has just opened over the tray lights
    nothing up."""
    top, bottom = tray_menu_rows(s, menu)[index]
    x, y, w, h = s.apps[0].geometry(menu)
    before = s.screenshot(x, y, w, h)._data
    s.glide(x + w // 2, (top + bottom) // 2)
    wait_for(lambda: s.screenshot(x, y, w, h)._data != before,
             what="the entry under the pointer to light up")
    s.click(x + w // 2, (top + bottom) // 2)


class WindowsProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="ft-windows-")
        windows_render_digits(cls.tmp.name)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def session(self, name, **kw):
        return WineSession(TEMPLATE, os.path.join(WINE_DIR, name), compositor=True, **kw)

    def test_window_see_through_menu_countdown_gestures_and_quit(self):
        with self.session("desktop") as s:
            app = s.launch(program=EXE)
            x, y, w, h = app.geometry()
            sw, sh = s.screen_size
            # At the top centre, with no frame around it.
            self.assertEqual((x, y), ((sw - w) // 2, sh * 15 // 100))
            self.assertEqual(app.motif_decorations(), 0)
            # A click takes no focus from the window typed in, so Wine keeps the timer off the
            # window manager's hands: in no taskbar or pager, unframed, where it was.
            typing, typed_in = start_typing_window(s)
            self.assertTrue(app.stays_unmanaged(), "a click activated the timer")
            self.assertTrue(focus_within(s, typed_in), "a click took the keyboard focus")
            typing.kill()
            typing.wait()
            self.assertEqual(app.states(), set())
            self.assertEqual(app.geometry(), (x, y, w, h))

            # See-through: the desktop shows between the digits, and the digits at 85 %.
            shot = s.screenshot(x, y, w, h)
            gap = shot.pixel(x + 2, y + 2)
            self.assertTrue(is_desktop(gap), f"no see-through at the corner: {gap}")
            brightest = max(shot.pixels(), key=lambda p: sum(p[2]))[2]
            want = tuple(round(255 * OPACITY + d * (1 - OPACITY)) for d in DESKTOP)
            self.assertTrue(near(brightest, want, 6), f"digits {brightest}, not {want}")
            app.wait_shows("00:00")

            # Above other windows: a window opened later, over the same place, stays below.
            other = s.root.create_window(x - 20, y - 20, w + 40, h + 40, 0,
                                         s.d.screen().root_depth, X.InputOutput,
                                         background_pixel=s.d.screen().white_pixel)
            other.set_wm_name("other")
            other.map()
            s.d.sync()
            s.settle()
            self.assertTrue(app.shows("00:00"), "another window covers the timer")
            other.destroy()
            s.d.sync()
            s.settle()

            # The menu: every entry has a row of text, and the program lives on.
            menu, _ = open_menu(s, app)
            s.settle(0.3)
            rows = menu_rows(s, app.popup_menu())
            self.assertGreaterEqual(len(rows), 11, rows)
            s.click(x - 100, y + h // 2)  # on the desktop: the menu closes
            wait_for(lambda: not app.popups(), what="the menu to close")
            self.assertTrue(app.alive(), "the menu ended the program")

            # A preset counts down.
            app.ready(*MINUTE_STARTED)  # painted ahead: each is on screen for a second
            choose(s, app, QUICK_START, sub=1)
            app.wait_shows_any(MINUTE_STARTED[1:], timeout=3)

            # The dialog starts its own countdown.
            choose(s, app, CUSTOM)
            dialog = wait_for(lambda: next(iter(app.windows_named("시간 입력")), None),
                              what="the custom time dialog")
            self.assertIsNotNone(dialog)
            # It takes the focus, as a dialog does; the keys follow once it has.
            wait_for(lambda: focus_within(s, dialog), what="the dialog to take the focus")
            s.key("Tab")  # hours
            s.key("Tab")  # minutes
            s.key("a", modifiers=("Control_L",))
            s.type_text("2")
            s.key("Return")
            wait_for(lambda: not app.windows_named("시간 입력"), what="the dialog to close")
            app.wait_shows("01:58", timeout=3)

            # The wheel grows the digits; so does a drag down on the strip.
            _, _, w0, h0 = app.geometry()
            grown = app.wheel_grows()
            self.assertGreater(grown[3], h0)
            x, y, w, h = app.geometry()
            start = (x + w // 2, y + h - STRIP // 2)
            s.glide(*start)
            app.wait_pointer()
            s.drag(start, (start[0], start[1] + 60), steps=20, pause=0.02)
            taller = app.wait_geometry(lambda g: g[3] > h)
            self.assertEqual(taller[:2], (x, y), "the strip drag moved the window")

            # Quitting ends the program with status 0.
            choose(s, app, QUIT)
            self.assertEqual(app.wait_exit(20), 0)

    def test_hide_to_the_tray_and_back(self):
        with self.session("tray") as s:
            app = s.launch(program=EXE)
            placed = app.geometry()
            choose(s, app, HIDE)
            wait_for(lambda: not app.mapped(), what="the window to be hidden")
            icon = app.tray_icon()
            menu = app.open_tray_menu(icon)
            self.assertEqual(len(tray_menu_rows(s, menu)), 2)  # "타이머 열기", "종료"
            pick_tray_row(s, menu, 0)
            wait_for(app.mapped, what="the window to come back")
            wait_for(lambda: not app.tray_icons(), what="the icon to leave the tray")
            self.assertEqual(app.geometry()[:2], placed[:2])
            self.assertTrue(app.shows("00:00"))
            choose(s, app, HIDE)
            pick_tray_row(s, app.open_tray_menu(app.tray_icon()), 1)
            self.assertEqual(app.wait_exit(20), 0)


if __name__ == "__main__":
    unittest.main()
