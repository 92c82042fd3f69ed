"""Hiding into KDE Plasma's system tray (plasmashell's panel on KWin's virtual backend, kded5's
StatusNotifierWatcher, the timer on KWin's XWayland): the first hide of fresh timers with
the icon's menu clicked in the panel, a panel that starts after the timer, and one that quits
while the window is hidden."""

import unittest

from rig.session import SessionPerClass
from rig.plasma import PlasmaSession
from rig.wait import wait_for
from tray_hosts import PanelChecks


class PlasmaTray(PanelChecks, SessionPerClass, unittest.TestCase):
    SESSION = PlasmaSession

    def test_a_panel_that_starts_late_and_one_that_quits(self):
        self.s.stop_plasmashell()
        self.addCleanup(lambda: self.s.plasmashell or self.s.start_plasmashell())
        wait_for(lambda: not self.s.host_names(), what="the panel's host to go")
        # kded5's watcher stays, and goes on saying that a host is registered.
        self.assertTrue(self.s.status_notifier_host())
        self.late_host_and_host_quitting(self.s.start_plasmashell, self.s.stop_plasmashell)


if __name__ == "__main__":
    unittest.main()
