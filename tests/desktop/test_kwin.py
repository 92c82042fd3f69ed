"""The program under KDE Plasma's compositor (KWin, on its virtual backend) on its XWayland
route: placement, keeping above a focused window, the wheel, the menu after a choice, and
the opacity left to the digits' pixels."""

import unittest

from desktop import KWinSession
from headless_checks import XWaylandChecks


class KWinXWayland(XWaylandChecks, unittest.TestCase):
    SESSION = KWinSession


if __name__ == "__main__":
    unittest.main()
