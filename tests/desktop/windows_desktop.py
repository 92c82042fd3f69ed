"""The Windows .exe under Wine on a real X desktop (Xvfb, openbox, xcompmgr, trayer), driven
with real X input: its place and window, the see-through, the menu in the fonts Wine finds
(Noto Color Emoji among them, a font of bitmaps only), a countdown, the wheel, the strip, the
dialog, the tray, and quitting; the windows' styles and the foreground window as Windows itself
has them (read by windows/probe/window_probe.c in the program's prefix), and an opacity chosen
after a colour. Run by the Windows build's ctest (windows/tests.cmake)."""

import os
import subprocess
import tempfile
import unittest

from Xlib import X
from Xlib import error as xerror

from rig.app import MINUTE_STARTED, STRIP
from rig.menus import (COLOR, CUSTOM, HIDE, OPACITY, QUICK_START, QUIT, choose, menu_rows,
                       open_menu)
from rig.screen import DESKTOP, is_desktop, near
from rig.wait import wait_for, wait_steady
from rig.wine import WINE, WineSession, windows_render_digits
from test_focus import focus_within, start_typing_window

EXE = os.environ.get("FLOATING_TIMER_EXE", "floating-timer.exe")
TEMPLATE = os.environ.get("FT_WINE_TEMPLATE", "")
WINE_DIR = os.environ.get("FT_WINE_DIR", "")
START_OPACITY = 0.85
PROBE = os.environ.get("FT_WINDOW_PROBE_EXE", "window_probe.exe")
DIALOG = "시간 입력"
WS_MINIMIZEBOX = 0x00020000
WS_SYSMENU = 0x00080000
WS_EX_TOPMOST = 0x00000008
WS_EX_TOOLWINDOW = 0x00000080
WS_EX_APPWINDOW = 0x00040000
WS_EX_NOACTIVATE = 0x08000000


def window_styles(s, title):
    """(handle, style, extended style) of the visible top-level window titled `title`, as
    Windows has them, or None where there is none."""
    done = s.wine(PROBE, "style", title, capture_output=True, timeout=60)
    if done.returncode != 0:
        return None
    fields = dict(f.split("=", 1) for f in done.stdout.decode().split())
    return fields["hwnd"], int(fields["style"], 16), int(fields["exstyle"], 16)


def foreground(s):
    """(handle, title) of the foreground window, as Windows has it."""
    out = s.wine(PROBE, "foreground", capture_output=True, timeout=60, check=True)
    hwnd, _, title = out.stdout.decode("utf-8").rstrip("\r\n").partition(" title=")
    return hwnd.removeprefix("hwnd="), title


def x_window_titled(s, part):
    """A top-level X window whose title contains `part`, or None. Windows come and go while
    the list is read: one that has gone is skipped."""
    for w in s.top_level_windows():
        try:
            if part in (s.window_name(w) or ""):
                return w
        except xerror.XError:
            continue
    return None


def settled_foreground(s):
    """The foreground window once it has stayed the same for a while: the system may hand the
    foreground on more than once after a window closes."""
    return wait_steady(lambda: foreground(s), quiet=1.0, timeout=30, what="the foreground window")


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
            want = tuple(round(255 * START_OPACITY + d * (1 - START_OPACITY)) for d in DESKTOP)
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

    def test_never_activated_and_a_dialog_without_minimise(self):
        with self.session("activation") as s:
            app = s.launch(program=EXE)
            timer, _, ex = window_styles(s, "Timer")
            self.assertEqual(ex & (WS_EX_NOACTIVATE | WS_EX_TOPMOST | WS_EX_TOOLWINDOW),
                             WS_EX_NOACTIVATE | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, hex(ex))
            self.assertFalse(ex & WS_EX_APPWINDOW, hex(ex))
            # The user's own window, a Windows program of the same desktop.
            editor = s._spawn([WINE, "notepad"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
            notepad = wait_for(lambda: next((h for h, t in [foreground(s)] if "Notepad" in t),
                                            None), timeout=30, what="Notepad in the foreground")
            notepad_x = wait_for(lambda: x_window_titled(s, "Notepad"), what="Notepad's X window")

            # The dialog: no minimise button, for it would have no taskbar button to come back
            # from; closed, it leaves the foreground to the window the user was in.
            choose(s, app, CUSTOM)
            dialog = wait_for(lambda: next(iter(app.windows_named(DIALOG)), None),
                              what="the custom time dialog")
            _, style, _ = window_styles(s, DIALOG)
            self.assertTrue(style & WS_SYSMENU, hex(style))  # its close button
            self.assertFalse(style & WS_MINIMIZEBOX, hex(style))
            # Under Wine a dialog opened while another program's window is active takes the
            # focus only once clicked (the same before the timer was never activated).
            dx, dy, _, _ = app.geometry(dialog)
            s.click(dx + 4, dy + 4)
            wait_for(lambda: foreground(s)[1] == DIALOG, what="the dialog in the foreground")
            wait_for(lambda: focus_within(s, dialog), what="the dialog to take the focus")
            s.key("Escape")
            wait_for(lambda: not app.windows_named(DIALOG), what="the dialog to close")
            self.assertEqual(settled_foreground(s)[0], notepad,
                             "the closed dialog left the foreground to another window")

            # The user's own window closes: the timer does not take the foreground, where a
            # key meant for the next window (Alt+F4 among them) would reach it.
            wait_for(lambda: focus_within(s, notepad_x), what="Notepad to have the focus")
            s.key("F4", modifiers=("Alt_L",))
            self.assertEqual(editor.wait(30), 0)
            self.assertNotEqual(settled_foreground(s)[0], timer,
                                "closing the user's window made the timer the foreground window")
            self.assertTrue(app.alive())

    def test_an_opacity_after_a_colour_shows_at_once(self):
        with self.session("opacity") as s:
            app = s.launch(program=EXE)
            choose(s, app, COLOR, sub=4)  # "🟢 초록"
            app.wait_shows("00:00", color="#00ff88", opacity=START_OPACITY, timeout=2)
            choose(s, app, OPACITY, sub=8)  # "  30%"
            # Nothing is drawn after the choice but what the choice draws itself.
            app.wait_shows("00:00", color="#00ff88", opacity=0.30, timeout=2)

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
