"""Hiding into the Xfce panel's system tray on X11 (its StatusNotifier watcher and host, which
also hold the XEmbed tray): the first hide of fresh timers with the icon's menu clicked in
the panel, a panel that starts after the timer, and one that quits while the window is
hidden."""

import unittest

from rig.session import SessionPerClass
from rig.xfce import PANEL_HEIGHT, XfceSession
from tray_hosts import PanelChecks


class XfcePanelTray(PanelChecks, SessionPerClass, unittest.TestCase):
    SESSION = XfceSession
    PANEL = PANEL_HEIGHT

    def test_a_panel_that_starts_late_and_one_that_quits(self):
        self.s.stop_panel()
        self.addCleanup(lambda: self.s.panel or self.s.start_panel())
        self.late_host_and_host_quitting(self.s.start_panel, self.s.stop_panel)


if __name__ == "__main__":
    unittest.main()
