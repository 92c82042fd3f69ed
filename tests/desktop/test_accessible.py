"""The time as a screen reader reads it over AT-SPI, while a countdown runs."""

import re
import unittest

from rig.app import MINUTE_STARTED
from rig.session import Session
from rig.menus import CUSTOM, QUICK_START, RESET, choose
from rig.wait import hold, wait_for

TIME = re.compile(r"^\d\d:\d\d(:\d\d)?$")


def seconds_of(text):
    total = 0
    for part in text.split(":"):
        total = total * 60 + int(part)
    return total


class ScreenReader(unittest.TestCase):
    def digits(self, s, app):
        """The accessible object whose name is a time, as (name, description)."""
        found = [(name, desc) for _, _, name, desc in s.accessible_tree(app.pid)
                 if TIME.match(name or "")]
        self.assertEqual(len(found), 1, found)
        return found[0]

    def test_the_name_follows_the_digits_on_screen(self):
        with Session(compositor=True) as s:
            env = s.start_accessibility()
            app = s.launch(env=env)
            name, description = wait_for(lambda: self.digits(s, app), timeout=15,
                                         what="the digits over AT-SPI")
            self.assertEqual(name, "00:00")
            self.assertIn("카운트다운", description)
            app.ready(*MINUTE_STARTED)  # painted ahead: each is on screen for a second
            choose(s, app, QUICK_START, sub=1)  # "  1분"
            app.wait_shows_any(MINUTE_STARTED, timeout=3)
            names = []
            for _ in range(4):
                name, _ = self.digits(s, app)
                # Read at the same moment from the screen: the same time, or one second on.
                self.assertTrue(app.shows(name) or app.shows(f"00:{int(name[3:]) - 1:02d}"),
                                name)
                names.append(name)
                hold(0.6, "the countdown runs on between two readings")
            counts = [seconds_of(n) for n in names]
            self.assertEqual(counts, sorted(counts, reverse=True), names)
            self.assertGreaterEqual(counts[0] - counts[-1], 1, names)
            self.assertTrue(all(50 <= c <= 59 for c in counts), names)
            choose(s, app, RESET)
            app.wait_shows("00:00", timeout=2)
            self.assertEqual(self.digits(s, app)[0], "00:00")

    def test_the_dialogs_fields_are_named(self):
        with Session(compositor=True) as s:
            app = s.launch(env=s.start_accessibility())
            choose(s, app, CUSTOM)
            wait_for(lambda: app.windows_named("시간 입력"), what="the custom time dialog")

            def fields():
                rows = s.accessible_tree(app.pid)
                return [name for _, role, name, _ in rows if role == "text"] == ["시", "분", "초"]

            wait_for(fields, timeout=10, what="the dialog's fields over AT-SPI")
            rows = s.accessible_tree(app.pid)
            self.assertIn("시간 입력", [name for _, _, name, _ in rows])
            self.assertIn(("push button", "▶"), [(role, name) for _, role, name, _ in rows])


if __name__ == "__main__":
    unittest.main()
