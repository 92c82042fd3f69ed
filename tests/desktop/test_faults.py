"""Faults around the program: its X server dies, and a countdown far beyond any clock."""

import unittest

from rig.session import Session
from rig.menus import CUSTOM, HIDE, QUICK_START, choose
from rig.wait import wait_for

DIALOG = "시간 입력"


class XServerDies(unittest.TestCase):
    def test_the_program_exits_at_once_whatever_it_was_doing(self):
        def counting_with_a_dialog_open(s, app):
            choose(s, app, QUICK_START, sub=1)
            choose(s, app, CUSTOM)
            wait_for(lambda: app.windows_named(DIALOG), what="the dialog")

        def hidden_in_the_tray(s, app):
            choose(s, app, HIDE)
            wait_for(lambda: not app.mapped(), what="the window to hide")
            app.tray_icon()

        for setup in (None, counting_with_a_dialog_open, hidden_in_the_tray):
            with self.subTest(setup.__name__ if setup else "idle"), Session() as s:
                app = s.launch()
                if setup:
                    setup(s, app)
                s.kill_x_server()
                self.assertEqual(app.wait_exit(10), 1, "a hang or a crash, not a failure exit")


class HugeCountdown(unittest.TestCase):
    def test_a_million_million_seconds_from_the_dialog_show_and_tick(self):
        with Session(compositor=True) as s:
            app = s.launch()
            choose(s, app, CUSTOM)
            wait_for(lambda: app.windows_named(DIALOG), what="the dialog")
            for _ in range(3):  # to the seconds field
                s.key("Tab")
            s.key("a", modifiers=("Control_L",))
            s.type_text("1000000000000")
            s.key("Return")
            # 10^12 s is 277777777 h 46 min 40 s; the first tick comes at once.
            app.wait_shows("277777777:46:39", timeout=3)
            app.wait_shows("277777777:46:38", timeout=2.5)
            app.wait_shows("277777777:46:37", timeout=2.5)


if __name__ == "__main__":
    unittest.main()
