"""The alarm at the end of a countdown, heard through a real sound server, and the expiry
where there is none."""

import array
import os
import subprocess
import time
import unittest

from rig.app import RED, STRIP
from rig.session import SOUND_RATE, Session
from rig.menus import CUSTOM, KEY_PACE, QUIT, choose, open_menu
from rig.screen import is_desktop
from rig.wait import hold, wait_for


def start_countdown(session, app, seconds):
    """Starts a countdown of `seconds` through the custom time dialog, with the keyboard."""
    choose(session, app, CUSTOM)
    wait_for(lambda: app.windows_named("시간 입력"), what="the custom time dialog")
    for _ in range(3):  # to the seconds field
        session.key("Tab")
    session.key("a", modifiers=("Control_L",))
    session.type_text(str(seconds))
    session.key("Return")
    wait_for(lambda: not app.windows_named("시간 입력"), what="the dialog to close")


def tones_heard(samples, rate):
    """[(hz, ms)] of the steady tones in a recording, found by their zero crossings: runs of
    rising crossings whose spacing stays within 5 % of one period. A crossing counts only once
    the signal has left a band around zero, so silence and the quiet ends of fades add none."""
    band = 0.02 * 32767
    rising = []
    below = False
    last_up = 0
    for i in range(1, len(samples)):
        if samples[i - 1] <= 0 < samples[i]:
            last_up = i
        if samples[i] < -band:
            below = True
        elif below and samples[i] > band:
            below = False
            a, b = samples[last_up - 1], samples[last_up]
            rising.append(last_up - 1 + -a / (b - a))
    heard = []
    first = 0

    def close(end):
        if end > first + 4:
            span = rising[end] - rising[first]
            heard.append(((end - first) * rate / span, span * 1000 / rate))

    for i in range(2, len(rising)):
        period, before = rising[i] - rising[i - 1], rising[i - 1] - rising[i - 2]
        if abs(period - before) > 0.05 * before:
            close(i - 1)
            first = i
    if rising:
        close(len(rising) - 1)
    return heard


def loud(samples):
    """The positions of the samples that are more than silence."""
    return [i for i, v in enumerate(samples) if abs(v) > 0.02 * 32767]


def flashes(session, app, timeout=3):
    """Waits until the digits vanish and come back red: the expiry's flash."""
    x, y, w, h = app.geometry()
    wait_for(lambda: session.screenshot(x, y, w, h - STRIP).count(lambda c: not is_desktop(c)) == 0,
             timeout=timeout, interval=0.01, what="the digits to vanish in the flash")
    app.wait_shows("00:00", color=RED, timeout=1)


def sox_tones(*tones, rate=SOUND_RATE):
    """Samples of (hz, ms) tones one after the other, as sox makes them."""
    samples = array.array("h")
    for hz, ms in tones:
        raw = subprocess.run(
            ["sox", "-n", "-r", str(rate), "-c", "1", "-b", "16", "-e", "signed-integer",
             "-t", "raw", "-", "synth", str(ms / 1000), "sine", str(hz), "vol", "0.5"],
            check=True, capture_output=True).stdout
        samples.frombytes(raw)
    return samples


class Listening(unittest.TestCase):
    """The listening that the alarm tests rely on tells pitches and lengths apart."""

    def test_tones_from_another_generator(self):
        cases = [
            ([(900, 300), (1100, 300), (900, 300)], [(900, 300), (1100, 300), (900, 300)]),
            ([(950, 300), (1100, 250)], [(950, 300), (1100, 250)]),
            ([(900, 600)], [(900, 600)]),
        ]
        for played, heard_as in cases:
            heard = tones_heard(sox_tones(*played), SOUND_RATE)
            self.assertEqual(len(heard), len(heard_as), (played, heard))
            for (hz, ms), (want_hz, want_ms) in zip(heard, heard_as):
                self.assertAlmostEqual(hz, want_hz, delta=want_hz * 0.01, msg=(played, heard))
                self.assertAlmostEqual(ms, want_ms, delta=want_ms * 0.02, msg=(played, heard))
        self.assertEqual(tones_heard(array.array("h", [0] * SOUND_RATE), SOUND_RATE), [])


class Alarm(unittest.TestCase):
    def test_expiry_plays_three_tones_through_the_sound_server(self):
        with Session(compositor=True) as s:
            app, recording = s.launch_with_sound()
            start_countdown(s, app, 2)
            app.wait_shows("00:00", color=RED, timeout=4)
            # The event loop is not held: the flash runs while the tones play.
            flashes(s, app)
            hold(1.0, "the last tone ends, and a fourth one would begin")
            samples = recording.stop()
            heard = tones_heard(samples, SOUND_RATE)
            self.assertEqual(len(heard), 3, heard)
            for (hz, ms), want in zip(heard, (900, 1100, 900)):
                self.assertAlmostEqual(hz, want, delta=want * 0.02, msg=heard)
                self.assertAlmostEqual(ms, 300, delta=300 * 0.02, msg=heard)
            # Nothing else was played: silence before and after the tones.
            played = loud(samples)
            self.assertLess((played[-1] - played[0]) / SOUND_RATE, 0.905)
            self.assertTrue(app.alive())

    def test_quitting_while_the_tones_play_ends_the_program_at_once(self):
        with Session(compositor=True) as s:
            app, recording = s.launch_with_sound()
            start_countdown(s, app, 3)
            # The menu waits open on the strip, at its last entry, until the tones begin.
            x, y, w, h = app.geometry()
            open_menu(s, app, at=(x + w // 2, y + h - 5))
            for _ in range(QUIT):
                s.key("Down")
                time.sleep(KEY_PACE)
            wait_for(lambda: loud(recording.samples()), timeout=6, interval=0.01,
                     what="the first tone")
            s.key("Return")
            self.assertEqual(app.wait_exit(5), 0)
            self.assertEqual(app.stderr_text(), "")
            # The program did not wait for the rest of the sound, and took it along.
            played = loud(recording.stop())
            self.assertLess((played[-1] - played[0]) / SOUND_RATE, 0.8)

    def test_without_a_sound_server_the_expiry_flashes_and_says_nothing(self):
        with Session(compositor=True) as s:
            missing = os.path.join(s.runtime_dir, "no-sound-server")
            app = s.launch(env={"PULSE_SERVER": "unix:" + missing})
            start_countdown(s, app, 2)
            app.wait_shows("00:00", color=RED, timeout=4)
            flashes(s, app)
            hold(5.5, "the flash is over")
            self.assertTrue(app.shows("00:00", color=RED))
            self.assertTrue(app.alive())
            # The next countdown runs as usual.
            start_countdown(s, app, 5)
            app.wait_shows("00:03", color=RED, timeout=4)
            choose(s, app, QUIT)
            self.assertEqual(app.wait_exit(10), 0)
            self.assertEqual(app.stderr_text(), "")


if __name__ == "__main__":
    unittest.main()
