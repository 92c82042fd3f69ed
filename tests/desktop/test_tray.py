"""Hiding to the tray and coming back, with trayer as the tray host and real X input."""

import time
import unittest

from rig.app import MINUTE_STARTED, STRIP
from rig.session import Session
from rig.menus import HIDE, QUICK_START, choose, menu_rows, open_menu, pick_menu_row
from rig.wait import hold, wait_for


def hide(s, app):
    choose(s, app, HIDE)
    wait_for(lambda: not app.mapped(), what="the window to be hidden")
    return app.tray_icon()


def visible_text(app, candidates):
    return next((t for t in candidates if app.shows(t)), None)


class Tray(unittest.TestCase):
    def test_hide_open_and_hide_again_while_a_countdown_runs(self):
        with Session(compositor=True) as s:
            app = s.launch()
            placed = app.geometry()
            app.ready(*MINUTE_STARTED)  # painted ahead: each is on screen for a second
            choose(s, app, QUICK_START, sub=1)
            app.wait_shows_any(MINUTE_STARTED, timeout=3)
            icon = hide(s, app)
            self.assertEqual(s.window_name(icon), "타이머")
            menu = app.open_tray_menu(icon)
            self.assertEqual(len(menu_rows(s, menu)), 2)  # "타이머 열기", "종료"
            hold(2.0, "the countdown goes on while hidden")
            pick_menu_row(s, menu, 0)
            wait_for(app.mapped, what="the window to come back")
            self.assertEqual(app.tray_icons(), [], "the icon stayed in the tray")
            self.assertEqual(app.geometry()[:2], placed[:2])
            shown = wait_for(lambda: visible_text(app, [f"00:{n:02d}" for n in range(50, 58)]),
                             what="the current digits")
            self.assertLessEqual(int(shown[3:]), 56)
            again = hide(s, app)
            self.assertNotEqual(again.id, icon.id, "the icon was not made afresh")

    def test_quit_from_the_tray_ends_the_program_during_a_countdown(self):
        with Session() as s:
            app = s.launch()
            choose(s, app, QUICK_START, sub=1)
            icon = hide(s, app)
            menu = app.open_tray_menu(icon)
            pick_menu_row(s, menu, 1)
            self.assertEqual(app.wait_exit(10), 0)

    def test_without_a_tray_the_window_stays(self):
        with Session(tray=False) as s:
            app = s.launch()
            choose(s, app, HIDE)
            hold(0.8, "with no tray the window must stay")
            self.assertTrue(app.mapped())
            self.assertTrue(app.shows("00:00"))

    def test_a_right_click_at_any_moment_after_hiding_keeps_the_menu_open(self):
        # The program lets go of the keyboard focus a tenth of a second after its window has
        # hidden, and a menu opened before then could be closed as it does. The clicks come
        # from 80 to 130 ms after the hide, a millisecond apart, across that moment.
        with Session(compositor=True) as s:
            app = s.launch()
            x, y, _, h = app.geometry()
            for ms in range(80, 131):
                # The whole strip takes the pointer, from the window's first frame on.
                open_menu(s, app, at=(x + 5, y + h - STRIP // 2))
                for _ in range(HIDE):
                    s.key("Down")
                s.key("Return")
                wait_for(lambda: not app.mapped(), interval=0.001,
                         what="the window to be hidden")
                hidden = time.monotonic()
                ix, iy, iw, ih = app.geometry(app.tray_icon())
                # The click's own moment, and never before the icon is there.
                time.sleep(max(0.0, hidden + ms / 1000 - time.monotonic()))
                s.click(ix + iw // 2, iy + ih // 2, button=3, pause=0)
                try:
                    wait_for(app.popups, timeout=5, what="the tray menu")
                except TimeoutError:
                    self.fail(f"no tray menu stayed open for a right click {ms} ms after the hide")
                hold(0.3, "the menu must stay open")
                self.assertTrue(app.popups(), f"the tray menu closed by itself ({ms} ms)")
                s.key("Down")
                s.key("Return")  # "타이머 열기"
                wait_for(app.mapped, what="the window to come back")

    def test_the_window_comes_back_when_the_tray_goes_away(self):
        with Session() as s:
            app = s.launch()
            placed = app.geometry()
            hide(s, app)
            s.stop_tray()
            wait_for(app.mapped, timeout=5, what="the window to come back")
            self.assertEqual(app.geometry()[:2], placed[:2])
            self.assertTrue(app.alive())


if __name__ == "__main__":
    unittest.main()
