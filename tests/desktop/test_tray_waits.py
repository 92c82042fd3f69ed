"""A StatusNotifier watcher that answers late or never holds nothing up: the timer hides, no
host takes its icon, and the window comes back on its own within 5 s, while the countdown
goes on in step and the wheel is drawn at once."""

import os
import subprocess
import time
import unittest

from rig.session import Session
from rig.menus import HIDE, QUICK_START, choose
from rig.wait import hold, wait_for

WATCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "slow_watcher.py")
# Far less than the second that a blocking call waited on such a watcher, and than the tick.
AT_ONCE = 0.5


class SlowWatcher(unittest.TestCase):
    def run_with_watcher(self, delay):
        with Session(tray=False) as s:
            address = s.start_session_bus()
            watcher = s._spawn(["/usr/bin/python3", WATCHER, address, delay], env=s.env(),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            self.assertEqual(watcher.stdout.readline().strip(), b"ready")
            app = s.launch(env={"DBUS_SESSION_BUS_ADDRESS": address})
            placed = app.geometry()
            choose(s, app, QUICK_START, sub=1)
            started = time.monotonic()
            wait_for(lambda: any(app.shows(f"00:{n}") for n in (59, 58, 57)), timeout=3,
                     what="the countdown")

            choose(s, app, HIDE)
            wait_for(lambda: not app.mapped(), what="the window to be hidden")
            # No host takes the icon: the window comes back by itself.
            wait_for(app.mapped, timeout=10, what="the window to come back")
            self.assertEqual(app.geometry(), placed)

            # The countdown kept its pace: the digits are those of the time gone by.
            def in_step():
                gone = int(time.monotonic() - started)
                return any(app.shows(f"00:{59 - n:02d}") for n in (gone, gone + 1))
            wait_for(in_step, timeout=1.5, what="the digits of the time gone by")

            # A wheel notch is drawn at once, while the watcher still owes its answers.
            width = app.geometry()[2]
            px, py = app.point_on_digits()
            s.glide(px, py)
            app.wait_pointer()
            s.wheel(px, py, up=True)
            app.wait_geometry(lambda g: g[2] > width, timeout=AT_ONCE)

            # Hiding again is tried afresh, and gives the window back again.
            choose(s, app, HIDE)
            wait_for(app.mapped, timeout=10, what="the window to come back again")
            hold(0.5, "the window must stay")
            self.assertTrue(app.mapped())
            self.assertTrue(app.alive())

    def test_a_watcher_that_answers_after_five_seconds(self):
        self.run_with_watcher("5")

    def test_a_watcher_that_never_answers(self):
        self.run_with_watcher("never")


if __name__ == "__main__":
    unittest.main()
