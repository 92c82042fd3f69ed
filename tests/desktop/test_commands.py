"""The context menu and the custom time dialog, used with real X input, and the countdown
they start, watched on screen."""

import time
import unittest

from Xlib import Xatom

from rig.app import AMBER, MINUTE_STARTED, RED, STRIP
from rig.session import Session
from rig.menus import COLOR, CUSTOM, OPACITY, PAUSE, QUICK_START, RESET, RESUME, choose, open_menu
from rig.screen import is_desktop
from rig.wait import hold, wait_for

class Menu(unittest.TestCase):
    def test_right_press_opens_the_menu_at_the_pointer(self):
        with Session(compositor=True) as s:
            app = s.launch()
            menu, (px, py) = open_menu(s, app)
            mx, my, mw, mh = app.geometry(menu)
            self.assertEqual((mx, my), (px, py))
            self.assertGreater(mh, 11 * 20)  # eleven entries and four separators
            s.key("Escape")
            wait_for(lambda: not app.popup_menu(), what="the menu to close")
            # The strip opens the same menu.
            x, y, w, h = app.geometry()
            s.click(x + w // 2, y + h - 5, button=3)
            menu = wait_for(lambda: app.popup_menu(), what="the menu from the strip")
            self.assertEqual(app.geometry(menu)[:2], (x + w // 2, y + h - 5))

    def test_preset_counts_down_one_second_per_second(self):
        with Session(compositor=True) as s:
            app = s.launch()
            app.ready(*MINUTE_STARTED)  # painted ahead: each is on screen for a second
            choose(s, app, QUICK_START, sub=1)  # "  1분"
            first = int(app.wait_shows_any(MINUTE_STARTED, timeout=3)[3:])
            started = time.monotonic()
            app.wait_shows(f"00:{first - 1:02d}", timeout=2.0)
            app.wait_shows(f"00:{first - 2:02d}", timeout=2.0)
            self.assertGreater(time.monotonic() - started, 1.0)

    def test_pause_freezes_resume_continues_reset_clears(self):
        with Session(compositor=True) as s:
            app = s.launch()
            app.ready(*MINUTE_STARTED)  # painted ahead: each is on screen for a second
            choose(s, app, QUICK_START, sub=1)
            app.wait_shows_any(MINUTE_STARTED[1:], timeout=3)
            choose(s, app, PAUSE)
            frozen = app.wait_shows_any([f"00:{n:02d}" for n in range(58, 49, -1)],
                                        timeout=10)
            hold(2.2, "the digits must not move while paused")
            self.assertTrue(app.shows(frozen), "the digits moved while paused")
            choose(s, app, RESUME)
            later = f"00:{int(frozen[3:]) - 2:02d}"
            app.wait_shows(later, timeout=3)
            choose(s, app, RESET)
            app.wait_shows("00:00", timeout=1)
            hold(1.2, "the countdown must not go on after the reset")
            self.assertTrue(app.shows("00:00"), "the countdown went on after the reset")

    def test_colour_and_opacity_entries_show_at_once(self):
        with Session(compositor=True) as s:
            app = s.launch()
            choose(s, app, COLOR, sub=4)  # "🟢 초록"
            app.wait_shows("00:00", color="#00ff88", timeout=1)
            choose(s, app, OPACITY, sub=8)  # "  30%"
            wait_for(lambda: abs((app.opacity() or 0) - 0.30) < 0.01, what="opacity 0.3")
            app.wait_shows("00:00", color="#00ff88", opacity=0.30, timeout=2)

    def test_quit_entry_ends_the_program_during_a_countdown(self):
        with Session(compositor=True) as s:
            app = s.launch()
            app.ready(*MINUTE_STARTED)  # painted ahead: each is on screen for a second
            choose(s, app, QUICK_START, sub=1)
            app.wait_shows_any(MINUTE_STARTED, timeout=3)
            menu, _ = open_menu(s, app)
            mx, my, mw, mh = app.geometry(menu)
            s.click(mx + mw // 3, my + mh - 14)  # the last entry, with the mouse
            self.assertEqual(app.wait_exit(10), 0)


# Motif window manager hints, as window managers read them.
MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE, MWM_DECOR_MAXIMIZE = 1 << 4, 1 << 5, 1 << 6


class CustomTime(unittest.TestCase):
    def open_dialog(self, s, app):
        choose(s, app, CUSTOM)
        return wait_for(lambda: next(iter(app.windows_named("시간 입력")), None),
                        what="the custom time dialog")

    def test_dialog_opens_and_closes_only_on_a_valid_start(self):
        with Session(compositor=True) as s:
            app = s.launch()
            dialog = self.open_dialog(s, app)
            self.assertEqual(app.geometry(dialog)[2:], (300, 120))
            self.assertIn("_NET_WM_STATE_ABOVE", app.states(dialog))
            s.key("Return")  # all fields "0": nothing happens
            s.settle(0.3)
            self.assertTrue(app.windows_named("시간 입력"))
            s.key("Tab")  # hours field
            s.key("a", modifiers=("Control_L",))
            s.type_text("x")
            s.key("Return")  # not a number: nothing happens
            s.settle(0.3)
            self.assertTrue(app.windows_named("시간 입력"))
            self.assertTrue(app.shows("00:00"))
            s.key("BackSpace")
            s.type_text("1")
            s.key("Return")
            wait_for(lambda: not app.windows_named("시간 입력"), what="the dialog to close")
            app.wait_shows_any(("00:59:59", "00:59:58", "00:59:57"), timeout=3)

    def test_dialog_offers_no_maximize_and_escape_closes_it_without_starting(self):
        with Session(compositor=True) as s:
            app = s.launch()
            dialog = self.open_dialog(s, app)
            # What the dialog asks of any window manager: a close control, no maximize.
            motif = s.atom("_MOTIF_WM_HINTS")
            flags, functions, decorations = dialog.get_full_property(motif, motif).value[:3]
            self.assertEqual(flags & 3, 3)  # both fields are set
            self.assertFalse(functions & MWM_FUNC_MAXIMIZE)
            self.assertFalse(decorations & MWM_DECOR_MAXIMIZE)
            self.assertTrue(functions & MWM_FUNC_CLOSE)
            # And what this window manager then allows.
            allowed = dialog.get_full_property(s.atom("_NET_WM_ALLOWED_ACTIONS"), Xatom.ATOM)
            actions = {s.atom_name(a) for a in (allowed.value if allowed else [])}
            self.assertIn("_NET_WM_ACTION_CLOSE", actions)
            self.assertFalse({"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"}
                             & actions, actions)
            s.key("Tab")  # hours field: a valid total that Escape must not start
            s.key("a", modifiers=("Control_L",))
            s.type_text("1")
            s.key("Escape")
            wait_for(lambda: not app.windows_named("시간 입력"), what="the dialog to close")
            hold(1.2, "a countdown would have ticked by now")
            self.assertTrue(app.shows("00:00"))
            self.assertTrue(app.alive())

    def test_short_countdown_turns_amber_then_red_flashes_and_ends_red(self):
        with Session(compositor=True) as s:
            app = s.launch()
            self.open_dialog(s, app)
            for _ in range(3):  # to the seconds field
                s.key("Tab")
            s.key("a", modifiers=("Control_L",))
            s.type_text("12")
            s.key("Return")  # Return in a field starts it
            app.wait_shows("00:11", color=AMBER, timeout=2)
            app.wait_shows("00:10", color=RED, timeout=2)
            app.wait_shows("00:01", color=RED, timeout=11)
            # At zero the digits flash: red, then gone, then red again.
            app.wait_shows("00:00", color=RED, timeout=3)
            x, y, w, h = app.geometry()
            vanished = wait_for(
                lambda: s.screenshot(x, y, w, h - STRIP).count(lambda c: not is_desktop(c)) == 0,
                timeout=2, interval=0.01, what="the digits to vanish in the flash")
            self.assertTrue(vanished)
            app.wait_shows("00:00", color=RED, timeout=1)
            hold(5.2, "the flash is over: red to stay")
            self.assertTrue(app.shows("00:00", color=RED))
            hold(0.7, "and red it stays")
            self.assertTrue(app.shows("00:00", color=RED))


if __name__ == "__main__":
    unittest.main()
