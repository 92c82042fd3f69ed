"""The overlay on a real X desktop: its window, its place, and the digits as a user sees them."""

import os
import subprocess
import time
import unittest

from Xlib import X

from rig.session import Session
from rig.app import PROGRAM, STRIP
from rig.screen import SCREEN, blended, is_dark, is_desktop, is_white, near
from rig.wait import wait_for

# How soon the window must look and take the pointer as the new state of compositing wants,
# with nothing else repainting it. Without a reaction it stays wrong until the pointer passes.
FOLLOW_LIMIT = 0.5


def ring_around_white(image):
    """Dark pixels right next to white ones: the outline is visible around the digits."""
    dark_next_to_white = 0
    for x, y, c in image.pixels():
        if not is_white(c):
            continue
        for dx in (-3, 3):
            xx = x + dx
            if image.x <= xx < image.x + image.width and is_dark(image.pixel(xx, y)):
                dark_next_to_white += 1
                break
    return dark_next_to_white


class WindowWithoutCompositor(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = Session(compositor=False).__enter__()
        cls.app = cls.session.launch()

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)

    def test_window_is_an_undecorated_overlay_above_others(self):
        app = self.app
        self.assertEqual(app.window.get_wm_name(), "Timer")
        self.assertEqual(app.motif_decorations(), 0)
        self.assertIn(app.frame_extents(), (None, (0, 0, 0, 0)))
        states = app.states()
        self.assertIn("_NET_WM_STATE_ABOVE", states)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", states)
        self.assertAlmostEqual(app.opacity(), 0.85, delta=1 / 255)

    def test_window_sits_at_the_top_centre(self):
        x, y, w, _ = self.app.geometry()
        self.assertEqual(x, (1920 - w) // 2)
        self.assertEqual(y, 162)

    def test_white_digits_with_a_dark_ring_on_the_desktop(self):
        x, y, w, h = self.app.geometry()
        shot = self.app.shot()
        white = shot.count(is_white)
        self.assertGreater(white, 500, "no white digits")
        self.assertGreater(ring_around_white(shot), 100, "no dark outline around the digits")
        # Where nothing is drawn the desktop shows: the corners and the whole strip.
        for px, py in ((x, y), (x + w - 1, y), (x + 2, y + h - 1), (x + w // 2, y + h - 1)):
            self.assertTrue(is_desktop(shot.pixel(px, py)), (px, py, shot.pixel(px, py)))
        for row in range(y + h - STRIP, y + h):
            for col in range(x, x + w, 7):
                self.assertTrue(is_desktop(shot.pixel(col, row)), (col, row))
        # The digits' box is the window less the strip; the digits sit in its middle.
        box = shot.bounds(lambda c: not is_desktop(c))
        self.assertLess(box[3], y + h - STRIP)
        left, right = box[0] - x, x + w - 1 - box[2]
        self.assertLessEqual(abs(left - right), 3, (left, right))
        self.assertGreaterEqual(min(left, right), 10)

    def test_window_is_shaped_to_its_painted_pixels(self):
        rects = self.app.shaped_rectangles()
        _, _, w, h = self.app.geometry()
        self.assertNotEqual(rects, [(0, 0, w, h)], "the whole rectangle takes the pointer")
        covered = sum(rw * rh for _, _, rw, rh in rects)
        self.assertLess(covered, w * h // 2)
        self.assertGreater(covered, 500)

    def test_placement_survives_a_window_manager_resize_request(self):
        before = self.app.geometry()
        # Another client asks for other sizes; the window keeps to the size of its contents
        # and does not move.
        for size in ((400, 300), (120, 60), (900, 200)):
            self.app.window.configure(width=size[0], height=size[1])
            self.session.settle(0.2)
        self.assertEqual(self.app.geometry(), before)


class WindowWithCompositor(unittest.TestCase):
    def test_desktop_shows_through_and_digits_blend_at_the_window_opacity(self):
        with Session(compositor=True) as s:
            app = s.launch()
            x, y, w, h = app.geometry()
            shot = app.shot()
            for px, py in ((x, y), (x + w - 1, y), (x + 1, y + h - 1), (x + w // 2, y + h - 2)):
                self.assertTrue(is_desktop(shot.pixel(px, py)), (px, py, shot.pixel(px, py)))
            digit = blended((255, 255, 255), 0.85)
            ring = blended((1, 1, 1), 0.85)
            digits = shot.count(lambda c: near(c, digit, 4))
            rings = shot.count(lambda c: near(c, ring, 4))
            self.assertGreater(digits, 500, f"no digits blended as {digit}")
            self.assertGreater(rings, 100, f"no ring blended as {ring}")
            # With a compositor the window shows its full rectangle, blended; only the digits
            # and the strip take the pointer.
            self.assertEqual(app.shaped_rectangles(), [(0, 0, w, h)])
            takes = app.shaped_rectangles(pointer=True)
            self.assertIn((0, h - STRIP, w, STRIP), takes)
            self.assertLess(sum(rw * rh for _, _, rw, rh in takes), w * h // 2)


class CompositorStartsOrStopsWhileIdle(unittest.TestCase):
    """No countdown runs and the pointer stays off the window, so nothing repaints it but the
    program's own reaction to the compositor's arrival or departure."""

    def test_window_follows_the_compositor_both_ways(self):
        for composited, change in ((True, Session.stop_compositor),
                                   (False, lambda s: Session.start_compositor(s, settle=0))):
            with self.subTest(compositor_at_start=composited):
                self.check_follows(composited, change)

    def check_follows(self, composited, change):
        with Session(compositor=composited) as s:
            s.move(10, SCREEN[1] - 10)  # well away from the window
            app = s.launch()
            app.wait_shows("00:00")
            x, y, w, h = start = app.geometry()
            change(s)
            changed = time.monotonic()

            def follows():
                whole = app.shaped_rectangles() == [(0, 0, w, h)]
                if whole != s.compositor:
                    return False
                # The desktop around the digits and under the whole strip, not black.
                strip = s.screenshot(x, y + h - STRIP, w, STRIP)
                return strip.count(is_desktop) == w * STRIP and app.shows("00:00")

            try:
                followed = wait_for(follows, timeout=FOLLOW_LIMIT, interval=0.01)
            except TimeoutError:
                followed = False
            if not followed:
                shot = app.shot()
                self.fail(f"not followed {time.monotonic() - changed:.2f} s after the change: "
                          f"shape {app.shaped_rectangles()[:3]}, corner {shot.pixel(x, y)}, "
                          f"strip {shot.pixel(x + 3, y + h - 3)}")
            # A drag down from the strip, away from the hover dots, resizes either way: the
            # whole strip takes the pointer, shown or not.
            sx, sy = x + 5, y + h - STRIP // 2
            s.move(sx, sy)
            time.sleep(0.05)  # a hand rests before it presses
            s.press()
            try:
                s.move(sx, sy + 12)
                app.wait_geometry(lambda g: g != start, timeout=2)
            finally:
                s.release()


class CommandLine(unittest.TestCase):
    def test_qt_options_on_the_command_line_are_ignored(self):
        with Session() as s:
            # Each of these would act if Qt heard it: a place and size, another title, and a
            # timer with no window on the screen at all.
            app = s.launch(args=["-geometry", "300x300+0+0", "-qwindowtitle", "Other",
                                 "-platform", "offscreen"])
            x, y, w, h = app.geometry()
            self.assertEqual((x, y), ((SCREEN[0] - w) // 2, SCREEN[1] * 15 // 100))
            self.assertNotEqual((w, h), (300, 300))
            self.assertTrue(app.shows("00:00"))


class Lifetime(unittest.TestCase):
    def test_closing_the_window_ends_the_process(self):
        with Session() as s:
            app = s.launch()
            # The window takes no focus for a close key to reach it: closed as a taskbar
            # closes it, through the window manager.
            s.ask_window_manager(app.window, "_NET_CLOSE_WINDOW", [X.CurrentTime, 2])
            self.assertEqual(app.wait_exit(10), 0)

    def test_no_display_is_one_clear_line_and_status_one(self):
        env = dict(os.environ, DISPLAY=":31999")
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("QT_QPA_PLATFORM", None)
        run = subprocess.run([PROGRAM], env=env, capture_output=True, timeout=30)
        self.assertEqual(run.returncode, 1)
        lines = run.stderr.decode().strip().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("cannot start", lines[0])
        self.assertIn("display", lines[0].lower())


if __name__ == "__main__":
    unittest.main()
