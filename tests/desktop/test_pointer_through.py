"""Only the digits and the whole resize strip take the pointer: a window of the test's own lies
under the timer, and the presses in the see-through parts reach it, with real input."""

import time
import unittest

from rig.app import STRIP
from rig.menus import open_menu
from rig.recorder import PressRecorder
from rig.screen import SCREEN, digits_box, frame_box, is_desktop, render_digits
from rig.session import Session
from rig.sway import SwaySession
from rig.kwin import KWinSession
from rig.mutter import MutterSession
from rig.wait import wait_for

DOT_TOP = 5  # the dots fill rows 5 to 8 of the strip, 4 pixels wide
DOT_SIZE = 4
AWAY = (SCREEN[0] - 20, SCREEN[1] - 20)  # a point of the desktop far from the timer


def hole_of_first_zero(frame):
    """The middle of the first "0"'s hole in the program's own painting: along the digits'
    middle row, the run of see-through pixels after the first painted one."""
    left, top, right, bottom = frame_box(frame)
    row = (top + bottom) // 2
    x = left
    while x <= right and frame.pixel(x, row)[3]:
        x += 1
    start = x
    while x <= right and not frame.pixel(x, row)[3]:
        x += 1
    assert x > start, "no hole along the middle row"
    return (start + x - 1) // 2, row


def dots_seen(app):
    """For each of the five dots, (the painted pixels of its 4x4 box, their bounding box)."""
    x, y, w, h = app.geometry()
    shot = app.shot()
    found = []
    for i in range(-2, 3):
        left, top = x + w // 2 + 12 * i - 2, y + h - STRIP + DOT_TOP
        painted = [(px, py) for py in range(top - 1, top + DOT_SIZE + 1)
                   for px in range(left - 1, left + DOT_SIZE + 1)
                   if not is_desktop(shot.pixel(px, py))]
        box = None
        if painted:
            xs, ys = [p[0] - left for p in painted], [p[1] - top for p in painted]
            box = (min(xs), min(ys), max(xs), max(ys))
        found.append((len(painted), box))
    return found


class PointerThroughChecks:
    """What a user sees of the pointer over the timer, in the session that `session()` gives,
    with the program that `launch(s)` starts there."""

    MANAGED_RECORDER = False  # whether the window under the timer is laid out by the desktop
    EXACT_PLACES = True  # whether the X server tells a press that came through where it was
    PASSES_THROUGH = True  # whether the desktop hands on a press that the window lets through
    CLOSE_BY_KEY = False  # whether the menu is closed with Escape rather than a click away
    KEEP_RECORDER = True  # whether the window beneath stays for the gestures on the timer
    DRAG_LAST = False  # whether the drag of the digits comes after the strip's checks

    def test_see_through_parts_let_presses_through_and_the_rest_takes_them(self):
        with self.session() as s:
            s.move(10, 10)
            app = self.launch(s)
            app.wait_shows("00:00")
            start = app.geometry()
            x, y, w, h = start
            under = PressRecorder(s, (x - 40, y - 40, w + 80, h + 80),
                                  managed=self.MANAGED_RECORDER)
            try:
                s.settle()
                self.check(s, app, under, app.geometry())
            finally:
                if under.d is not None:
                    under.close()

    def launch(self, s):
        return s.launch()

    def check(self, s, app, under, start):
        x, y, w, h = start
        frame = render_digits(s, "00:00")
        hx, hy = hole_of_first_zero(frame)
        painted_top = frame_box(frame)[1]
        # A press in the hole of a "0" and one in the margin above the digits reach the window
        # beneath; the timer stays where it is.
        for what, at in (("the hole of a 0", (x + hx, y + hy)),
                         ("the margin above the digits", (x + w // 2, y + painted_top // 2))):
            with self.subTest(what):
                if not self.PASSES_THROUGH:
                    self.skipTest("the compositor keeps presses outside the input region")
                # As a hand comes to a point and rests before it clicks: sway's XWayland puts
                # a press that comes right after a crossing where it last had the pointer.
                s.glide(*at)
                time.sleep(0.1)
                s.click(*at)
                under.wait_press(at, exact=self.EXACT_PLACES)
                self.assertEqual(app.geometry(), start)

        if not self.KEEP_RECORDER:
            under.close()
            under = None
        presses = under.presses if under else list

        if not self.DRAG_LAST:
            self.check_drag(app, presses)
        self.check_strip(s, app, presses)
        if self.DRAG_LAST:
            self.check_drag(app, presses)

    def check_drag(self, app, presses):
        # A press on a stroke drags the timer, and reaches nothing beneath.
        before = len(presses())
        start, moved, rest = app.drag_digits(40, 30)
        self.assertNotEqual(moved[:2], start[:2])
        self.assertEqual(rest[:2], (start[0] + 40, start[1] + 30))
        self.assertEqual(len(presses()), before)

    def check_strip(self, s, app, presses):
        x, y, w, h = app.geometry()

        # A right click on the strip's far left end opens the timer's menu, not the desktop's.
        strip_y = y + h - STRIP // 2
        left_end = (x + 1, strip_y)
        open_menu(s, app, at=left_end)
        self.assertNotIn((*left_end, 3), presses())
        if self.CLOSE_BY_KEY:
            s.key("Escape")
        else:
            s.click(*AWAY)  # as a hand closes a menu it does not want
        wait_for(lambda: not app.popups(), what="the menu to close")

        # The dots show whole while the pointer is over either end of the strip.
        for end in (left_end, (x + w - 2, strip_y)):
            s.move(*end)
            s.settle()
            for i, (count, box) in enumerate(dots_seen(app)):
                self.assertEqual(box, (0, 0, DOT_SIZE - 1, DOT_SIZE - 1),
                                 f"dot {i} with the pointer at {end}")
                self.assertGreaterEqual(count, 12, f"dot {i} with the pointer at {end}")

        # A left drag from the strip's far left end resizes: the digits grow on the screen.
        def digits_width():
            box = digits_box(s.screenshot(x - 40, y - 40, w + 200, h + 200))
            return box[2] - box[0] if box else 0

        width = digits_width()
        s.glide(*left_end)
        app.wait_pointer()
        time.sleep(0.05)  # a hand rests before it presses
        s.press()
        try:
            for dy in range(2, 21, 2):
                s.move(left_end[0], left_end[1] + dy)
                time.sleep(0.01)  # the pace of the hand
            wait_for(lambda: digits_width() > width, timeout=5, what="the digits to grow")
        finally:
            s.release()
        self.assertNotIn((*left_end, 1), presses())


class X11WithoutCompositor(PointerThroughChecks, unittest.TestCase):
    def session(self):
        return Session(compositor=False)


class X11WithCompositor(PointerThroughChecks, unittest.TestCase):
    def session(self):
        return Session(compositor=True)


class SwayXWayland(PointerThroughChecks, unittest.TestCase):
    MANAGED_RECORDER = True  # tiled beneath the floating timer
    EXACT_PLACES = False
    # With a tiled X window beneath, sway's XWayland loses track of the pointer over the
    # timer (crossings, the screen positions of presses and motions; the program before this
    # change saw the same), so that window goes once the presses through are seen.
    KEEP_RECORDER = False
    CLOSE_BY_KEY = True
    # After sway has moved the window, a strip drag there shrinks the digits going down (the
    # program before this change did the same): the move comes last.
    DRAG_LAST = True

    def session(self):
        return SwaySession()


class SwayNative(SwayXWayland):
    # sway 1.7 gives a press outside a floating window's input region to no one (swaywm/sway
    # #6935, mended in 1.10): what the input region holds is checked offscreen.
    PASSES_THROUGH = False

    def launch(self, s):
        return s.launch_native()


class KWinXWayland(PointerThroughChecks, unittest.TestCase):
    MANAGED_RECORDER = True

    def session(self):
        return KWinSession(fake_input=True)


class KWinNative(KWinXWayland):
    def launch(self, s):
        return s.launch_native()


class MutterXWayland(PointerThroughChecks, unittest.TestCase):
    MANAGED_RECORDER = True

    def session(self):
        return MutterSession(screen_cast=True)


class MutterNative(MutterXWayland):
    def launch(self, s):
        return s.launch_native()


if __name__ == "__main__":
    unittest.main()
