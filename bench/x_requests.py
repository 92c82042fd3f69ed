"""X requests per countdown tick without a compositor, and the frames that starts show before
their final look, for one or more builds of the timer side by side in one run.

Requests are counted by a proxy display: the program connects to a socket of this script's
own, which passes every byte on to the session's Xvfb and parses the client's side of the
stream (connection setup, then each request's length, BIG-REQUESTS included). The count over
a running countdown's seconds, divided by them, is the figure.

Start frames are read from the X server as issue reports describe them: DAMAGE on the root,
and at each report the window's area is grabbed at once; a frame that is neither blank
(the desktop) nor the final look counts (the black rectangle of an unshaped window is one).

    RENDER_DIGITS=build/release/render_digits /usr/bin/python3 bench/x_requests.py \
        --timer NAME=PATH [--timer NAME=PATH ...]
        [--seconds 10] [--starts 20]
"""

import argparse
import array
import json
import os
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "desktop"))

from rig.processes import end  # noqa: E402
from rig.session import Session  # noqa: E402
from rig.screen import SCREEN, is_desktop  # noqa: E402
from test_alarm import start_countdown  # noqa: E402
from Xlib import X  # noqa: E402


def emit(**figure):
    print(json.dumps(figure), flush=True)


class CountingProxy:
    """A display of its own that forwards to `display_number` and counts requests."""

    def __init__(self, display_number):
        self.target = f"/tmp/.X11-unix/X{display_number}"
        self.number = next(n for n in range(700, 800)
                           if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
        self.path = f"/tmp/.X11-unix/X{self.number}"
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(8)
        self.requests = 0
        self.lock = threading.Lock()
        threading.Thread(target=self._accept, daemon=True).start()

    @property
    def display(self):
        return f":{self.number}"

    def close(self):
        self.listener.close()
        os.unlink(self.path)

    def count(self):
        with self.lock:
            return self.requests

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(self.target)
            threading.Thread(target=self._pipe, args=(server, client, None), daemon=True).start()
            threading.Thread(target=self._pipe, args=(client, server, self._parse()),
                             daemon=True).start()

    def _pipe(self, src, dst, parser):
        # File descriptors go along (MIT-SHM 1.2 passes its segments so).
        fds = array.array("i")
        room = socket.CMSG_SPACE(16 * fds.itemsize)
        try:
            while True:
                data, ancillary, _, _ = src.recvmsg(65536, room)
                if not data:
                    break
                passed = []
                for level, kind, payload in ancillary:
                    if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                        got = array.array("i")
                        got.frombytes(payload[:len(payload) - len(payload) % fds.itemsize])
                        passed.extend(got)
                if parser:
                    parser.send(data)
                if passed:
                    dst.sendmsg([data], [(socket.SOL_SOCKET, socket.SCM_RIGHTS,
                                          array.array("i", passed))])
                    for fd in passed:
                        os.close(fd)
                else:
                    dst.sendall(data)
        except OSError:
            pass
        finally:
            for s in (src, dst):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def _parse(self):
        """A generator fed the client's bytes, counting whole requests."""
        def run():
            buf = b""

            def need(n):
                nonlocal buf
                while len(buf) < n:
                    buf += yield
            # Connection setup: byte order, version, then the authorisation name and data.
            yield from need(12)
            order = "<" if buf[0:1] == b"l" else ">"
            name_len, data_len = struct.unpack(order + "HH", buf[6:10])
            pad = lambda n: (n + 3) & ~3  # noqa: E731
            yield from need(12 + pad(name_len) + pad(data_len))
            buf = buf[12 + pad(name_len) + pad(data_len):]
            while True:
                yield from need(4)
                length = struct.unpack(order + "H", buf[2:4])[0] * 4
                header = 4
                if length == 0:  # BIG-REQUESTS: the length follows, in units of 4 bytes
                    yield from need(8)
                    length = struct.unpack(order + "I", buf[4:8])[0] * 4
                    header = 8
                yield from need(max(length, header))
                buf = buf[max(length, header):]
                with self.lock:
                    self.requests += 1

        gen = run()
        next(gen)
        return gen


def requests_per_tick(path, seconds):
    with Session(compositor=False) as s:
        proxy = CountingProxy(int(s.display_name.lstrip(":").split(".")[0]))
        try:
            app = s.launch(env={"DISPLAY": proxy.display}, program=path)
            app.wait_shows("00:00")
            start_countdown(s, app, seconds + 5)
            s.move(10, 10)  # off the window: no hover
            time.sleep(1.5)  # the dialog gone, the countdown under way
            before, t0 = proxy.count(), time.monotonic()
            time.sleep(seconds)
            counted, t1 = proxy.count() - before, time.monotonic()
            end(app.pid)
        finally:
            proxy.close()
    return counted / (t1 - t0)


def start_frames(path, starts):
    """How many starts showed a frame that was neither blank nor the final look, and how
    many such frames there were in all."""
    from Xlib.ext import damage
    # Where the window first shows: across the top centre, 15 % down, at its first size.
    w, h = 211, 125
    x, y = (SCREEN[0] - w) // 2, SCREEN[1] * 15 // 100
    area = (x - 20, y - 20, w + 40, h + 40)
    bad_starts = bad_frames = 0
    with Session(compositor=False) as s:
        for _ in range(starts):
            d = s.connect_programs_display()
            d.damage_query_version()
            root = d.screen().root
            root.damage_create(damage.DamageReportRawRectangles)
            d.sync()
            frames = []
            stop = threading.Event()

            def grab():
                return root.get_image(*area, X.ZPixmap, 0xFFFFFFFF).data

            def watch():
                while not stop.is_set():
                    if d.pending_events():
                        while d.pending_events():
                            d.next_event()
                        frames.append(grab())
                    else:
                        time.sleep(0.0005)

            t = threading.Thread(target=watch, daemon=True)
            t.start()
            app = s.launch(program=path)
            app.wait_shows("00:00")
            s.settle(0.3)
            stop.set()
            t.join()
            final = grab()
            odd = sum(1 for f in frames if f != final and not all(
                is_desktop((f[i + 2], f[i + 1], f[i])) for i in range(0, len(f), 4)))
            bad_frames += odd
            bad_starts += odd > 0
            d.close()
            end(app.pid)
            s.apps.remove(app)
    return bad_starts, bad_frames


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--timer", action="append", required=True, help="NAME=PATH")
    p.add_argument("--seconds", type=int, default=10)
    p.add_argument("--starts", type=int, default=20)
    p.add_argument("--rounds", type=int, default=2)
    a = p.parse_args()
    timers = [t.split("=", 1) for t in a.timer]
    for r in range(a.rounds):  # interleaved, so that the machine's load falls on each alike
        for name, path in timers:
            emit(round=r, timer=name, figure="X requests per tick, no compositor",
                 value=round(requests_per_tick(path, a.seconds), 1))
    for name, path in timers:
        starts, frames = start_frames(path, a.starts)
        emit(timer=name, figure="starts that showed a frame before the final look",
             value=f"{starts} of {a.starts} ({frames} frames)")


if __name__ == "__main__":
    main()
