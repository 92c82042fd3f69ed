"""The program under GNOME's compositor (mutter, headless) on its XWayland route: placement,
keeping above a focused window, the wheel, the menu after a choice, and the opacity left to
the digits' pixels."""

import unittest

from desktop import MutterSession
from headless_checks import XWaylandChecks


class MutterXWayland(XWaylandChecks, unittest.TestCase):
    SESSION = MutterSession


if __name__ == "__main__":
    unittest.main()
