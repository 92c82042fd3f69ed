"""A focused fullscreen window, as a video player makes one, over the timer in Wayland
sessions: GNOME's compositor keeps the timer above it on XWayland, where the program asks to
stay above; sway covers the timer on both routes, as docs/wayland.md tells its users."""

import unittest

from measure_wayland import focused_fullscreen
from rig.mutter import MutterSession
from rig.session import SessionPerClass
from rig.sway import SwaySession


class Case:
    ROUTE = "xwayland"

    def look(self):
        self.s.glide(60, 600)
        app = self.s.launch() if self.ROUTE == "xwayland" else self.s.launch_native()
        self.addCleanup(app.stop)
        return focused_fullscreen(self.s, self.ROUTE, app.geometry())


class MutterXWayland(Case, SessionPerClass, unittest.TestCase):
    SESSION = MutterSession
    SESSION_ARGS = {"screen_cast": True}

    def test_the_digits_stay_above_a_focused_fullscreen_window(self):
        shown, strokes, video, clear = self.look()
        self.assertEqual(shown, strokes, "the fullscreen window covers some of the digits")
        # The timer's see-through rest shows the video, not a box of its own.
        self.assertEqual(video, clear)


class SwayXWayland(Case, SessionPerClass, unittest.TestCase):
    SESSION = SwaySession

    def test_a_focused_fullscreen_window_covers_the_digits(self):
        shown, _, video, clear = self.look()
        self.assertEqual((shown, video), (0, clear))


class SwayNative(SwayXWayland):
    ROUTE = "native"


if __name__ == "__main__":
    unittest.main()
