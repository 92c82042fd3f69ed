"""One timer per user session: a second start shows the running timer and ends with status 0,
from the tray too; a socket left by a killed timer, and starts at the same moment, leave one
timer, never two or none."""

import glob
import os
import signal
import socket
import subprocess
import threading
import time
import unittest

from Xlib import X, Xatom, error as xerror

from rig.session import Session
from rig.app import PROGRAM, STRIP
from rig.menus import HIDE, QUICK_START, choose
from rig.wait import hold, wait_for

START_LIMIT = 30  # seconds for a start that hands over, on a loaded machine


def timer_windows(s):
    """Viewable windows titled "Timer", of any process."""
    found = {}
    for w in s.top_level_windows():
        try:
            if s.window_name(w) == "Timer" and w.get_attributes().map_state == X.IsViewable:
                found[w.id] = w
        except xerror.XError:
            continue
    return list(found.values())


def pid_of(s, window):
    prop = window.get_full_property(s.atom("_NET_WM_PID"), Xatom.CARDINAL)
    return prop.value[0] if prop else None


def start_again(s):
    """A second start as the application menu makes it; returns its exit status."""
    return subprocess.run([PROGRAM], env=s.env(), stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=START_LIMIT).returncode


def shown_one_of(app, texts):
    return wait_for(lambda: next((t for t in texts if app.shows(t)), None),
                    what=f"one of the digits {texts[0]} to {texts[-1]}")


class SecondStart(unittest.TestCase):
    def test_a_second_start_while_hidden_shows_the_running_timer(self):
        with Session() as s:
            app = s.launch()
            choose(s, app, QUICK_START, sub=1)  # "1분"
            counting = [f"00:{n:02d}" for n in range(40, 60)]
            # Any second of it: each one is on the screen for a second only.
            started = int(shown_one_of(app, counting)[3:])
            choose(s, app, HIDE)
            wait_for(lambda: not app.mapped(), what="the window to be hidden")
            app.tray_icon()
            hold(2.0, "the countdown goes on while hidden")
            self.assertEqual(start_again(s), 0)
            wait_for(app.mapped, what="the running timer to show itself")
            wait_for(lambda: not app.tray_icons(), what="the icon to leave the tray")
            self.assertEqual([pid_of(s, w) for w in timer_windows(s)], [app.pid])
            # The countdown went on untouched: neither restarted nor reset.
            self.assertLessEqual(int(shown_one_of(app, counting)[3:]), started - 2)

    def test_after_a_second_start_from_the_tray_a_resize_leaves_the_window_in_place(self):
        # The strip only under a compositor: without one, the window is shaped to what it
        # paints, and the strip's dots are painted only once the pointer is over the window.
        for composited in (False, True):
            with self.subTest(compositor=composited):
                self.check_stays_after_second_start(composited)

    def check_stays_after_second_start(self, composited):
        with Session(compositor=composited) as s:
            app = s.launch()

            def wheel_notch():
                px, py = app.point_on_digits()
                s.glide(px, py)
                app.wait_pointer()
                s.wheel(px, py, up=True)

            def strip_drag():
                x, y, w, h = app.geometry()
                sx, sy = x + w // 2, y + h - STRIP // 2  # the middle dot
                s.glide(sx, sy)
                app.wait_pointer()
                time.sleep(0.05)  # a hand rests before it presses
                s.press()
                try:
                    for dy in range(2, 21, 2):
                        s.move(sx, sy + dy)
                        time.sleep(0.01)  # the pace of the hand
                finally:
                    s.release()

            def hour():
                choose(s, app, QUICK_START, sub=9)  # "  60분": "01:00:00" is wider

            resizes = [((700, 300), wheel_notch), ((1200, 500), hour)]
            if composited:
                resizes.insert(1, ((300, 650), strip_drag))
            for place, resize in resizes:
                x, y, _, _ = app.geometry()
                _, _, put = app.drag_digits(place[0] - x, place[1] - y)
                self.assertEqual(put[:2], place)
                choose(s, app, HIDE)
                wait_for(lambda: not app.mapped(), what="the window to be hidden")
                app.tray_icon()
                self.assertEqual(start_again(s), 0)
                wait_for(app.mapped, what="the running timer to show itself")
                self.assertEqual(app.steady_geometry(), put)
                resize()
                app.wait_geometry(lambda g: g[2:] != put[2:])
                resized = app.steady_geometry()
                self.assertEqual(resized[:2], place, resize.__name__)
                self.assertGreater(resized[2], put[2], resize.__name__)

    def test_a_second_start_while_shown_leaves_one_window(self):
        with Session() as s:
            app = s.launch()
            placed = app.geometry()
            self.assertEqual(start_again(s), 0)
            hold(0.5, "a second window would map meanwhile")
            self.assertEqual([pid_of(s, w) for w in timer_windows(s)], [app.pid])
            self.assertEqual(app.geometry(), placed)
            self.assertTrue(app.shows("00:00"))


class AskedToEnd(unittest.TestCase):
    """What an installer does before it replaces the program's files."""

    def test_a_request_to_end_ends_a_counting_timer_and_is_answered_after(self):
        with Session() as s:
            app = s.launch()
            choose(s, app, QUICK_START, sub=1)  # "1분"
            shown_one_of(app, [f"00:{n:02d}" for n in range(40, 60)])
            [path] = glob.glob(os.path.join(s.runtime_dir, "floating-timer-*.socket"))
            answer = {}

            def ask():
                with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as peer:
                    peer.settimeout(START_LIMIT)
                    peer.connect(path)
                    peer.sendall(b"quit\n")
                    got = b""
                    while not got.endswith(b"\n"):
                        part = peer.recv(64)
                        if not part:
                            break
                        got += part
                    # The window must be gone by the time the answer arrives.
                    answer["mapped"] = bool(timer_windows(s))
                    answer["line"] = got

            asker = threading.Thread(target=ask)
            asker.start()
            self.assertEqual(app.wait_exit(START_LIMIT), 0)
            asker.join(START_LIMIT)
            self.assertEqual(answer.get("line"), b"ended\n")
            self.assertFalse(answer["mapped"], "answered while the window still showed")
            s.apps.remove(app)
            # The next start is the timer, as after a quit from the menu.
            again = s.launch()
            self.assertTrue(again.shows("00:00"))


class StaleSocket(unittest.TestCase):
    def test_after_a_kill_the_next_start_is_the_timer(self):
        with Session() as s:
            app = s.launch()
            app.proc.send_signal(signal.SIGKILL)
            app.wait_exit()
            left = glob.glob(os.path.join(s.runtime_dir, "floating-timer-*.socket"))
            self.assertTrue(left, "the killed timer left no socket to test with")
            s.apps.remove(app)
            again = s.launch()
            self.assertTrue(again.shows("00:00"))
            self.assertEqual([pid_of(s, w) for w in timer_windows(s)], [again.pid])
            # And it is the one that later starts find.
            self.assertEqual(start_again(s), 0)
            self.assertEqual([pid_of(s, w) for w in timer_windows(s)], [again.pid])


class StartsAtOnce(unittest.TestCase):
    def test_four_starts_at_the_same_moment_make_one_timer(self):
        with Session() as s:
            procs = [s._spawn([PROGRAM], env=s.env(), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL) for _ in range(4)]
            window = wait_for(lambda: next(iter(timer_windows(s)), None), timeout=START_LIMIT,
                              what="a timer's window")
            timer = pid_of(s, window)
            others = [p for p in procs if p.pid != timer]
            self.assertEqual(len(others), 3, "the window is none of the four starts'")
            for p in others:
                self.assertEqual(p.wait(START_LIMIT), 0)
            s.settle()
            self.assertEqual([pid_of(s, w) for w in timer_windows(s)], [timer])
            self.assertIsNone(next(p for p in procs if p.pid == timer).poll())


if __name__ == "__main__":
    unittest.main()
