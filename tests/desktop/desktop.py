"""A real X desktop for the timer's desktop tests.

A Session starts its own Xvfb on a free display, a window manager (openbox), a tray host
(trayer) and, when asked, a compositing manager (xcompmgr); it starts the real program,
reads window properties and the screen through Xlib, and sends real input through XTest.
Every process it started is ended by its PID when the session ends, also after a failure.

    with Session(compositor=True) as s:
        app = s.launch()
        x, y, w, h = app.geometry()
        s.click(x + 10, y + 10, button=3)
"""

import array
import atexit
import glob
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
from collections import Counter

from Xlib import X, Xatom, display as xdisplay, error as xerror
from Xlib.ext import xtest

PROGRAM = os.environ.get("FLOATING_TIMER", "floating-timer")
RENDER = os.environ.get("RENDER_DIGITS", os.path.join(os.path.dirname(PROGRAM), "render_digits"))
SCREEN = (1920, 1080)
SOUND_RATE = 48000
SOUND_SINK = "timer_sink"
DESKTOP = (0x30, 0x50, 0xA0)  # a colour that the timer never paints
# Set for a sanitizer build: the programs' reports then go to files that the session reads at
# its end, since the tests read the program's own stderr.
SANITIZER_OPTIONS = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")

_live = {}  # PID -> Popen of every process still running, ended at exit whatever happens


def _end_all():
    for pid in list(_live):
        _end(pid)


atexit.register(_end_all)


def _end(pid, grace=2.0):
    """Ends one process that we started, by its PID: politely first, then for sure."""
    proc = _live.pop(pid, None)
    if proc is None or proc.poll() is not None:
        return
    try:
        proc.send_signal(signal.SIGTERM)
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    except ProcessLookupError:
        pass


def wait_for(predicate, timeout=10.0, interval=0.02, what="condition"):
    """Polls until predicate() returns something true, and returns it."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class Image:
    """A screen region as 8-bit RGB, read straight from the X server."""

    def __init__(self, x, y, width, height, data):
        self.x, self.y, self.width, self.height = x, y, width, height
        self._data = data

    def pixel(self, x, y):
        """The colour at screen coordinates (x, y)."""
        i = ((y - self.y) * self.width + (x - self.x)) * 4
        b, g, r = self._data[i], self._data[i + 1], self._data[i + 2]
        return (r, g, b)

    def pixels(self):
        """(x, y, (r, g, b)) for every pixel, in screen coordinates."""
        d = self._data
        for row in range(self.height):
            base = row * self.width * 4
            for col in range(self.width):
                i = base + col * 4
                yield self.x + col, self.y + row, (d[i + 2], d[i + 1], d[i])

    def count(self, match):
        return sum(1 for _, _, c in self.pixels() if match(c))

    def bounds(self, match):
        """The smallest box (x0, y0, x1, y1), inclusive, holding every matching pixel."""
        xs, ys = [], []
        for x, y, c in self.pixels():
            if match(c):
                xs.append(x)
                ys.append(y)
        if not xs:
            return None
        return min(xs), min(ys), max(xs), max(ys)

    def save_ppm(self, path):
        with open(path, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (self.width, self.height))
            d = self._data
            f.write(bytes(v for i in range(0, len(d), 4) for v in (d[i + 2], d[i + 1], d[i])))


class Frame:
    """Premultiplied RGBA pixels as the program paints them (not yet on screen)."""

    def __init__(self, width, height, data):
        self.width, self.height, self._data = width, height, data

    @staticmethod
    def read_pam(path):
        with open(path, "rb") as f:
            raw = f.read()
        header, _, data = raw.partition(b"ENDHDR\n")
        fields = dict(line.split(b" ", 1) for line in header.splitlines()[1:] if b" " in line)
        return Frame(int(fields[b"WIDTH"]), int(fields[b"HEIGHT"]), data)

    def pixel(self, x, y):
        i = (y * self.width + x) * 4
        return tuple(self._data[i:i + 4])


def near(a, b, tolerance=8):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def is_desktop(c):
    return near(c, DESKTOP, 6)


def is_white(c):
    return min(c) >= 200 and max(c) - min(c) <= 12


def is_dark(c):
    return max(c) <= 60


class App:
    """The running program and its window."""

    def __init__(self, session, proc):
        self.session = session
        self.proc = proc
        self.pid = proc.pid
        self._window = None

    @property
    def window(self):
        if self._window is None:
            self._window = wait_for(self._find, what=f"a window of process {self.pid}")
        return self._window

    def _find(self, name="Timer"):
        for w in self.session.top_level_windows():
            try:
                pid = w.get_full_property(self.session.atom("_NET_WM_PID"), Xatom.CARDINAL)
                if pid and pid.value[0] == self.pid and w.get_wm_name() == name:
                    if w.get_attributes().map_state == X.IsViewable:
                        return w
            except xerror.XError:
                continue
        return None

    def windows_named(self, name):
        """Viewable windows of this process with the given title."""
        found = []
        for w in self.session.top_level_windows():
            try:
                pid = w.get_full_property(self.session.atom("_NET_WM_PID"), Xatom.CARDINAL)
                if pid and pid.value[0] == self.pid and self.session.window_name(w) == name:
                    if w.get_attributes().map_state == X.IsViewable:
                        found.append(w)
            except xerror.XError:
                continue
        return found

    def popup_menu(self):
        """The program's open popup menu, if one is on screen."""
        return next(iter(self.popups()), None)

    def geometry(self, window=None):
        """(x, y, width, height) of the window on the screen."""
        w = window or self.window
        g = w.get_geometry()
        pos = self.session.root.translate_coords(w, 0, 0)
        return pos.x, pos.y, g.width, g.height

    def wait_geometry(self, predicate, timeout=5.0):
        """Waits until predicate((x, y, width, height)) holds, and returns that geometry."""
        found = []

        def check():
            g = self.geometry()
            if predicate(g):
                found.append(g)
                return True
            return False

        wait_for(check, timeout, what="the window's geometry")
        return found[0]

    def mapped(self):
        try:
            return self._window is not None and (
                self._window.get_attributes().map_state == X.IsViewable)
        except xerror.XError:
            return False

    def states(self, window=None):
        w = window or self.window
        prop = w.get_full_property(self.session.atom("_NET_WM_STATE"), Xatom.ATOM)
        return {self.session.atom_name(a) for a in (prop.value if prop else [])}

    def opacity(self):
        prop = self.window.get_full_property(
            self.session.atom("_NET_WM_WINDOW_OPACITY"), Xatom.CARDINAL)
        return None if prop is None else prop.value[0] / 0xFFFFFFFF

    def motif_decorations(self):
        a = self.session.atom("_MOTIF_WM_HINTS")
        prop = self.window.get_full_property(a, a)
        if prop is None:
            return None
        flags, _functions, decorations = prop.value[0], prop.value[1], prop.value[2]
        return decorations if flags & 2 else None

    def frame_extents(self):
        prop = self.window.get_full_property(
            self.session.atom("_NET_FRAME_EXTENTS"), Xatom.CARDINAL)
        return tuple(prop.value) if prop else None

    def shaped_rectangles(self):
        """The window's bounding shape as rectangles in window coordinates, or None."""
        from Xlib.ext import shape
        reply = self.window.shape_get_rectangles(shape.SK.Bounding)
        return [(r.x, r.y, r.width, r.height) for r in reply.rectangles]

    def point_on_digits(self):
        """A screen point on the painted digits or their ring, where a press reaches the window."""
        x, y, w, h = self.geometry()
        if not self.session.screen_readable:
            return x + w // 4, y + (h - 14) // 2  # the whole window takes the pointer there
        shot = self.shot()
        for py in range(y + (h - 14) // 2, y + h - 14):
            for px in range(x + w // 4, x + w):
                if not is_desktop(shot.pixel(px, py)):
                    return px, py
        raise AssertionError("no digit pixel found on screen")

    def shows(self, text, color="white", size=52, outline=2, family="Arial Black",
              opacity=0.85, tolerance=4, allowed=0.004):
        """Whether the screen shows the digits `text` as the overlay paints them."""
        frame = self.session.render_digits(text, color, size, outline, family)
        x, y, w, h = self.geometry()
        if (frame.width, frame.height) != (w, h - 14):
            return False
        shot = self.session.screenshot(x, y, frame.width, frame.height)
        bad = 0
        limit = int(frame.width * frame.height * allowed)
        composited = self.session.compositor
        for py in range(frame.height):
            for px in range(frame.width):
                r, g, b, a = frame.pixel(px, py)
                if composited:
                    want = tuple(round(c * opacity + d * (1 - a / 255 * opacity))
                                 for c, d in zip((r, g, b), DESKTOP))
                else:
                    want = (r, g, b) if a >= 128 else DESKTOP
                if not near(shot.pixel(x + px, y + py), want, tolerance):
                    bad += 1
                    if bad > limit:
                        return False
        return True

    def wait_shows(self, text, timeout=5.0, **kw):
        return wait_for(lambda: self.shows(text, **kw), timeout=timeout,
                        what=f"the digits {text} {kw}")

    def shot(self, margin=0):
        x, y, w, h = self.geometry()
        return self.session.screenshot(x - margin, y - margin, w + 2 * margin, h + 2 * margin)

    def _pid_of(self, window):
        try:
            prop = window.get_full_property(self.session.atom("_NET_WM_PID"), Xatom.CARDINAL)
        except xerror.XError:
            return None
        return prop.value[0] if prop else None

    def tray_icons(self):
        """This process's icons that the tray host has embedded."""
        return [w for w in self.session.embedded_windows() if self._pid_of(w) == self.pid]

    def tray_icon(self, timeout=10.0):
        """Waits until exactly one icon of this process sits in the tray, and returns it."""
        def one():
            icons = self.tray_icons()
            return icons[0] if len(icons) == 1 else None
        return wait_for(one, timeout, what="one tray icon")

    def popups(self):
        """Viewable override-redirect windows of this process other than tooltips: its open
        menus (Qt gives them no menu window type)."""
        tooltip = self.session.atom("_NET_WM_WINDOW_TYPE_TOOLTIP")
        found = []
        for w in self.session.root.query_tree().children:
            try:
                attrs = w.get_attributes()
                if (self._pid_of(w) != self.pid or not attrs.override_redirect
                        or attrs.map_state != X.IsViewable):
                    continue
                kind = w.get_full_property(self.session.atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM)
                if not (kind and tooltip in kind.value):
                    found.append(w)
            except xerror.XError:
                continue
        return found

    def open_tray_menu(self, icon=None):
        """Opens the tray icon's menu with a real right-button click and returns the menu."""
        x, y, w, h = self.geometry(icon or self.tray_icon())
        before = {p.id for p in self.popups()}
        self.session.click(x + w // 2, y + h // 2, button=3)
        menus = wait_for(lambda: [p for p in self.popups() if p.id not in before],
                         what="the tray menu")
        self.session.settle(0.2)
        return menus[0]

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        """Ends the program by its PID, so that a session can serve the next test."""
        _end(self.pid)
        if self.proc.stderr:
            self.proc.stderr.close()
        self.session.apps.remove(self)

    def wait_exit(self, timeout=10.0):
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        _live.pop(self.pid, None)
        return code

    def stderr_text(self):
        self.proc.wait(5)
        return self.proc.stderr.read().decode(errors="replace")


class Recording:
    """What the session's sound server plays, from the null sink's monitor, as signed 16-bit
    mono samples."""

    def __init__(self, session, rate):
        self.rate = rate
        self._file = tempfile.TemporaryFile(dir=session.runtime_dir)
        self._proc = session._spawn(
            ["parec", "--server", session.sound_server, "-d", SOUND_SINK + ".monitor",
             "--raw", "--format=s16le", f"--rate={rate}", "--channels=1",
             "--latency-msec=10"],
            env=session.env(), stdout=self._file, stderr=subprocess.DEVNULL)
        time.sleep(0.3)  # connected and recording

    def samples(self):
        """What has been recorded so far."""
        data = os.pread(self._file.fileno(), os.fstat(self._file.fileno()).st_size, 0)
        samples = array.array("h")
        samples.frombytes(data[:len(data) // 2 * 2])
        if sys.byteorder != "little":
            samples.byteswap()
        return samples

    def stop(self):
        time.sleep(0.1)  # the last of the sound through the monitor
        _end(self._proc.pid)
        samples = self.samples()
        self._file.close()
        return samples


class Session:
    screen_readable = True  # whether screenshot() shows what the user sees

    def __init__(self, compositor=False, tray=True, wm=True, screen=SCREEN, env=None):
        self.compositor = compositor
        self.tray = tray
        self.wm = wm
        self.screen_size = screen
        self.extra_env = dict(env or {})
        self._pids = []
        self._atoms = {}
        self.d = None
        self.apps = []

    # -- lifecycle --------------------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def _spawn(self, argv, env=None, **kw):
        proc = subprocess.Popen(argv, env=env or self.env(), stdin=subprocess.DEVNULL, **kw)
        self._pids.append(proc.pid)
        _live[proc.pid] = proc
        return proc

    def env(self, **extra):
        e = dict(os.environ)
        for k in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SESSION_MANAGER"):
            e.pop(k, None)
        e["DISPLAY"] = self.display_name
        e["XDG_RUNTIME_DIR"] = self.runtime_dir
        e.update(self.extra_env)
        e.update(extra)
        for name in SANITIZER_OPTIONS:
            if name in e:
                e[name] += f":log_path={self.runtime_dir}/sanitizer"
        return e

    def start(self):
        self.runtime_dir = tempfile.mkdtemp(prefix="ft-desktop-")
        os.chmod(self.runtime_dir, 0o700)
        read_fd, write_fd = os.pipe()
        w, h = self.screen_size
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{w}x{h}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self._pids.append(self.xvfb.pid)
        _live[self.xvfb.pid] = self.xvfb
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline:
                raise TimeoutError("Xvfb did not report its display")
            chunk = os.read(read_fd, 16)
            if not chunk:
                raise RuntimeError("Xvfb exited before it was ready")
            number += chunk
        os.close(read_fd)
        self.display_name = ":" + number.decode().strip()
        self.d = xdisplay.Display(self.display_name)
        self.root = self.d.screen().root
        self._paint_desktop()
        if self.wm:
            self._spawn(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL)
            wait_for(self._wm_ready, what="openbox")
        if self.tray:
            self.start_tray()
        if self.compositor:
            self.start_compositor()

    def stop(self):
        for pid in reversed(self._pids):
            _end(pid)
        self._pids.clear()
        if self.d is not None:
            try:
                self.d.close()
            except Exception:
                pass
            self.d = None
        reports = self.sanitizer_reports()
        if reports:
            raise AssertionError("sanitizer reports:\n" + "\n".join(reports))

    def sanitizer_reports(self):
        """What a sanitizer reported about any program of this session so far."""
        found = []
        for path in sorted(glob.glob(os.path.join(self.runtime_dir, "sanitizer.*"))):
            with open(path, errors="replace") as f:
                found.append(f"{path}:\n{f.read()}")
        return found

    # -- desktop services -------------------------------------------------------------

    def _paint_desktop(self):
        # A root pixmap, announced as _XROOTPMAP_ID, is what compositors draw as the desktop.
        scr = self.d.screen()
        w, h = self.screen_size
        pix = self.root.create_pixmap(w, h, scr.root_depth)
        colour = self.d.screen().default_colormap.alloc_color(
            *(c * 257 for c in DESKTOP)).pixel
        gc = pix.create_gc(foreground=colour)
        pix.fill_rectangle(gc, 0, 0, w, h)
        self.root.change_attributes(background_pixmap=pix)
        for name in ("_XROOTPMAP_ID", "ESETROOT_PMAP_ID"):
            self.root.change_property(self.atom(name), Xatom.PIXMAP, 32, [pix.id])
        self.root.clear_area(0, 0, w, h)
        self.d.sync()
        self._desktop_pixmap = pix

    def _selection_owned(self, name):
        return self.d.get_selection_owner(self.atom(name)) != X.NONE

    def _wm_ready(self):
        prop = self.root.get_full_property(self.atom("_NET_SUPPORTING_WM_CHECK"), Xatom.WINDOW)
        return bool(prop and prop.value[0])

    def start_tray(self):
        self.tray_proc = self._spawn(
            ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
             "--width", "160", "--heighttype", "pixel", "--height", "32",
             "--transparent", "false", "--tint", "0x202020", "--SetDockType", "true",
             "--expand", "false"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: self._selection_owned("_NET_SYSTEM_TRAY_S0"), what="trayer")
        return self.tray_proc

    def stop_tray(self):
        _end(self.tray_proc.pid)
        wait_for(lambda: not self._selection_owned("_NET_SYSTEM_TRAY_S0"), what="tray gone")

    def kill_x_server(self):
        """Ends the X server under everything that runs on it, as a crash of it would."""
        self.xvfb.kill()
        self.xvfb.wait()
        _live.pop(self.xvfb.pid, None)
        self.d = None  # our own connection went with it

    def start_compositor(self, settle=0.2):
        """Starts xcompmgr and waits until it owns the compositing selection, then `settle`
        seconds for its first full repaint."""
        self.compositor_proc = self._spawn(["xcompmgr"], stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
        wait_for(lambda: self._selection_owned("_NET_WM_CM_S0"), what="xcompmgr")
        self.compositor = True
        time.sleep(settle)

    def stop_compositor(self):
        """Ends xcompmgr by its PID and waits until its compositing selection has no owner."""
        _end(self.compositor_proc.pid)
        wait_for(lambda: not self._selection_owned("_NET_WM_CM_S0"), what="xcompmgr gone")
        self.compositor = False

    # -- sound and accessibility ------------------------------------------------------

    def start_sound_server(self, rate=SOUND_RATE):
        """A PulseAudio server of this session's own, with one null sink, on a socket in a
        folder of its own; returns the address that PULSE_SERVER takes."""
        folder = tempfile.mkdtemp(prefix="sound-", dir=self.runtime_dir)
        socket = os.path.join(folder, "server")
        # As root the server runs only with -n and the modules it is given; its state and
        # cookie go to its own folder, never to a user's. Without rewinds the sink never
        # re-renders what the monitor has already recorded, so the start of a sound is kept.
        self.sound_proc = self._spawn(
            ["pulseaudio", "-n", "--daemonize=no", "--use-pid-file=false",
             "--exit-idle-time=-1", "--log-target=stderr",
             "-L", f"module-null-sink sink_name={SOUND_SINK} rate={rate} channels=1 "
                   "format=s16le norewinds=1",
             "-L", f"module-native-protocol-unix socket={socket} auth-anonymous=1"],
            env=self.env(HOME=folder, PULSE_STATE_PATH=folder, PULSE_RUNTIME_PATH=folder),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.sound_server = "unix:" + socket
        wait_for(lambda: subprocess.run(
            ["pactl", "--server", self.sound_server, "info"], env=self.env(),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0,
            what="the sound server")
        return self.sound_server

    def record_sound(self, rate=SOUND_RATE):
        """Starts recording what the sound server plays; stop() returns the samples."""
        return Recording(self, rate)

    def start_session_bus(self):
        """A D-Bus session bus of this session's own; returns its address."""
        self.dbus_proc = self._spawn(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        address = self.dbus_proc.stdout.readline().decode().strip()
        if not address:
            raise RuntimeError("the session bus did not start")
        self.bus_address = address
        return address

    def start_accessibility(self):
        """A D-Bus session bus with the accessibility bus on it; returns the environment
        that lets the program and an AT-SPI reader meet there."""
        address = self.start_session_bus()
        self.accessibility_env = {"DBUS_SESSION_BUS_ADDRESS": address,
                                  "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
        self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                    env=self.env(**self.accessibility_env),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: self.root.get_full_property(self.atom("AT_SPI_BUS"), X.AnyPropertyType),
                 what="the accessibility bus")
        return self.accessibility_env

    def accessible_tree(self, pid):
        """[(depth, role, name, description)] of the accessible objects of process `pid`,
        read afresh over AT-SPI."""
        out = subprocess.run(
            ["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "atspi_tree.py"),
             str(pid)],
            env=self.env(**self.accessibility_env), capture_output=True, timeout=20)
        if out.returncode != 0:
            raise RuntimeError(out.stderr.decode(errors="replace"))
        return [tuple(json.loads(line)) for line in out.stdout.decode().splitlines()]

    # -- the program ------------------------------------------------------------------

    def launch(self, args=(), env=None, wait_window=True, program=PROGRAM):
        proc = self._spawn([program, *args], env=self.env(**(env or {})),
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        app = App(self, proc)
        self.apps.append(app)
        if wait_window:
            app.window  # noqa: B018 - waits until the window is mapped
            self.settle()
        return app

    def launch_native(self, args=(), env=None):
        """The program on Wayland itself rather than XWayland, in a Wayland session."""
        proc = self._spawn([PROGRAM, *args], env=self.env(QT_QPA_PLATFORM="wayland", **(env or {})),
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        app = WaylandApp(self, proc)
        self.apps.append(app)
        app.window  # noqa: B018 - waits until the window is mapped
        self.settle()
        return app

    def settle(self, seconds=0.3):
        """Gives the program and the compositor time to repaint after a change."""
        self.d.sync()
        time.sleep(seconds)

    def render_digits(self, text, color="white", size=52, outline=2, family="Arial Black"):
        """The overlay's canvas for these settings, painted on this X server's fonts."""
        key = (text, color, size, outline, family)
        cache = self.__dict__.setdefault("_renders", {})
        if key not in cache:
            path = os.path.join(self.runtime_dir, "render.pam")
            subprocess.run([RENDER, text, family, str(size), str(outline), color, path],
                           env=self.env(QT_QPA_PLATFORM="xcb"), check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            cache[key] = Frame.read_pam(path)
        return cache[key]

    # -- X helpers --------------------------------------------------------------------

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self.d.intern_atom(name)
        return self._atoms[name]

    def atom_name(self, atom):
        return self.d.get_atom_name(atom)

    def top_level_windows(self):
        """Client windows: those the window manager lists, or the root's children."""
        found = []
        prop = self.root.get_full_property(self.atom("_NET_CLIENT_LIST"), Xatom.WINDOW)
        if prop:
            found = [self.d.create_resource_object("window", w) for w in prop.value]
        # Windows not (yet) managed, or when no window manager runs: search two levels down.
        try:
            for child in self.root.query_tree().children:
                found.append(child)
                try:
                    found.extend(child.query_tree().children)
                except xerror.XError:
                    pass
        except xerror.XError:
            pass
        return found

    def screen_box(self, x, y, width=None, height=None):
        """(x0, y0, x1, y1) of a region clipped to the screen, which reaches its right and
        bottom edges where no width or height is given. Reading outside the screen fails."""
        sw, sh = self.screen_size
        width = sw - x if width is None else width
        height = sh - y if height is None else height
        return max(0, x), max(0, y), min(sw, x + width), min(sh, y + height)

    def screenshot(self, x=0, y=0, width=None, height=None):
        x0, y0, x1, y1 = self.screen_box(x, y, width, height)
        reply = self.root.get_image(x0, y0, x1 - x0, y1 - y0, X.ZPixmap, 0xFFFFFFFF)
        return Image(x0, y0, x1 - x0, y1 - y0, reply.data)

    # -- the system tray ---------------------------------------------------------------

    def tray_manager(self):
        """The window that owns the tray selection, or None when no tray host runs."""
        owner = self.d.get_selection_owner(self.atom("_NET_SYSTEM_TRAY_S0"))
        return None if owner == X.NONE else owner

    def embedded_windows(self):
        """Viewable XEMBED clients that the tray host holds in its own windows, in tree order.

        Qt marks every window of its own with _XEMBED_INFO; a tray icon is told apart by its
        parent, which the client that owns the tray selection created."""
        manager = self.tray_manager()
        if manager is None:
            return []
        mask = self.d.display.info.resource_id_mask
        host = manager.id & ~mask
        found, info = [], self.atom("_XEMBED_INFO")

        def walk(window):
            try:
                children = window.query_tree().children
            except xerror.XError:
                return
            for child in children:
                try:
                    if (window.id & ~mask == host and child.id & ~mask != host
                            and child.get_attributes().map_state == X.IsViewable
                            and child.get_full_property(info, X.AnyPropertyType)):
                        found.append(child)
                except xerror.XError:
                    continue
                walk(child)

        walk(self.root)
        return found

    def window_name(self, window):
        """A window's title as the window manager reads it (_NET_WM_NAME, else WM_NAME)."""
        prop = window.get_full_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"))
        if prop:
            return prop.value.decode()
        name = window.get_wm_name()
        return name.decode() if isinstance(name, bytes) else name

    def keyboard_focus(self):
        """The id of the window that has the X input focus (or None, PointerRoot)."""
        focus = self.d.get_input_focus().focus
        return focus if isinstance(focus, int) else focus.id

    def menu_rows(self, menu):
        """(top, bottom) screen rows of each line of text in a popup menu, top to bottom.
        Read it before the pointer highlights an entry."""
        g = menu.get_geometry()
        pos = self.root.translate_coords(menu, 0, 0)
        shot = self.screenshot(pos.x, pos.y, g.width, g.height)
        # The menu's own background is its most common colour; text is what stands out of it.
        background = Counter(c for _, _, c in shot.pixels()).most_common(1)[0][0]
        inked = [y for y in range(shot.y + 2, shot.y + shot.height - 2)
                 if sum(1 for x in range(shot.x + 2, shot.x + shot.width - 2)
                        if not near(shot.pixel(x, y), background, 60)) >= 2]
        rows = []
        for y in inked:
            if rows and y == rows[-1][1] + 1:
                rows[-1][1] = y
            else:
                rows.append([y, y])
        return [tuple(r) for r in rows]

    def pick_menu_row(self, menu, index):
        """Clicks the middle of a menu's index-th line of text with the left button."""
        rows = self.menu_rows(menu)
        g = menu.get_geometry()
        pos = self.root.translate_coords(menu, 0, 0)
        top, bottom = rows[index]
        self.move(pos.x + g.width // 2, (top + bottom) // 2)
        time.sleep(0.15)  # the menu highlights the entry under the pointer first
        self.click(pos.x + g.width // 2, (top + bottom) // 2)

    # -- real input through XTest -----------------------------------------------------

    @property
    def input_display(self):
        """The X server that XTEST input goes to: this session's own."""
        return self.d

    def move(self, x, y):
        xtest.fake_input(self.input_display, X.MotionNotify, x=int(x), y=int(y))
        self.input_display.sync()

    def press(self, button=1):
        xtest.fake_input(self.input_display, X.ButtonPress, button)
        self.input_display.sync()

    def release(self, button=1):
        xtest.fake_input(self.input_display, X.ButtonRelease, button)
        self.input_display.sync()

    def glide(self, x, y, steps=8, pause=0.01):
        """Moves the pointer to (x, y) in even steps from where it is, as a hand moves a mouse,
        whose last motion before it rests is a pixel."""
        here = self.pointer()
        for i in range(1, steps + 1):
            self.move(here[0] + (x + 1 - here[0]) * i / steps, here[1] + (y - here[1]) * i / steps)
            time.sleep(pause)
        self.move(x, y)

    def pointer(self):
        """Where the pointer is on the screen."""
        p = self.input_display.screen().root.query_pointer()
        return p.root_x, p.root_y

    def click(self, x, y, button=1, pause=0.05):
        self.move(x, y)
        time.sleep(pause)
        self.press(button)
        time.sleep(pause)
        self.release(button)

    def wheel(self, x, y, up=True, notches=1, pause=0.05):
        self.move(x, y)
        for _ in range(notches):
            self.press(4 if up else 5)
            self.release(4 if up else 5)
            time.sleep(pause)

    def key(self, name, modifiers=()):
        """Presses and releases a key by its keysym name (\"Return\", \"F4\"), with modifiers."""
        from Xlib import XK
        d = self.input_display
        codes = [d.keysym_to_keycode(XK.string_to_keysym(m)) for m in modifiers]
        code = d.keysym_to_keycode(XK.string_to_keysym(name))
        for c in codes:
            xtest.fake_input(d, X.KeyPress, c)
        xtest.fake_input(d, X.KeyPress, code)
        xtest.fake_input(d, X.KeyRelease, code)
        for c in reversed(codes):
            xtest.fake_input(d, X.KeyRelease, c)
        d.sync()

    def type_text(self, text):
        for ch in text:
            self.key(ch)
            time.sleep(0.01)

    def drag(self, start, end, steps=20, button=1, pause=0.01, hold=0.0):
        """Presses at start, waits `hold` seconds, moves to end in even steps with the button
        held, releases."""
        (x0, y0), (x1, y1) = start, end
        self.move(x0, y0)
        time.sleep(0.05)
        self.press(button)
        time.sleep(hold)
        for i in range(1, steps + 1):
            self.move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)
            time.sleep(pause)
        time.sleep(0.05)
        self.release(button)



WAYLAND_USER = "floating-timer-test"  # sway refuses to run as root
WAYBAR_HEIGHT = 30


def wayland_user():
    """(uid, gid) of the unprivileged user that runs the compositors, created when missing."""
    import pwd
    try:
        entry = pwd.getpwnam(WAYLAND_USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", WAYLAND_USER], check=True)
        entry = pwd.getpwnam(WAYLAND_USER)
    return entry.pw_uid, entry.pw_gid


class SwaySession(Session):
    """sway on wlroots' X11 backend, nested full-screen in the session's Xvfb, with XWayland.

    Real input is XTest on the outer X server, which sway reads as its pointer and keyboard;
    the screen is what grim reads from sway. The Xlib helpers (windows, properties, menus)
    talk to sway's XWayland, whose coordinates are the screen's, and which lets only its own
    user in unless told otherwise: the tests and the program run as root."""

    CONFIG = """
output * bg #{bg} solid_color
output X11-1 resolution {w}x{h} position 0 0
xwayland force
default_border none
default_floating_border none
focus_follows_mouse no
exec sh -c 'xhost +si:localuser:root && echo $DISPLAY > {runtime}/xwayland-display'
{extra}
"""

    def __init__(self, config="", **kw):
        super().__init__(compositor=False, tray=False, wm=False, **kw)
        self.config_extra = config
        self.outer = None

    def start(self):
        super().start()
        self.compositor = True  # sway blends every window
        self.outer = self.d
        uid, gid = wayland_user()
        self.sway_dir = tempfile.mkdtemp(prefix="ft-sway-")
        os.chown(self.sway_dir, uid, gid)
        w, h = self.screen_size
        config = os.path.join(self.sway_dir, "config")
        with open(config, "w") as f:
            f.write(self.CONFIG.format(bg="%02x%02x%02x" % DESKTOP, w=w, h=h,
                                       runtime=self.sway_dir, extra=self.config_extra))
        self.sway_log = open(os.path.join(self.runtime_dir, "sway.log"), "wb")
        env = {"DISPLAY": self.display_name, "XDG_RUNTIME_DIR": self.sway_dir,
               "HOME": self.sway_dir, "PATH": "/usr/bin:/bin", "WLR_BACKENDS": "x11",
               "WLR_RENDERER": "pixman", "WLR_X11_OUTPUTS": "1"}
        if os.environ.get("FT_SWAY_DEBUG") == "protocol":
            env["WAYLAND_DEBUG"] = "server"
        self.sway = self._spawn(
            ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups",
             "sway", *(["-d"] if os.environ.get("FT_SWAY_DEBUG") else []), "-c", config], env=env, stdout=self.sway_log, stderr=self.sway_log)
        display_file = os.path.join(self.sway_dir, "xwayland-display")
        wait_for(lambda: _read(display_file), timeout=20, what="sway and its XWayland")
        sockets = glob.glob(os.path.join(self.sway_dir, "wayland-*[0-9]"))
        self.wayland_display = sockets[0]
        self.sway_socket = glob.glob(os.path.join(self.sway_dir, "sway-ipc.*.sock"))[0]
        self.xwayland_name = _read(display_file)
        self.d = wait_for(lambda: self._connect(self.xwayland_name), what="XWayland")
        self.root = self.d.screen().root
        self._atoms = {}
        # sway's pointer starts where its output window first sees the outer one.
        self.move(w // 2, h // 2)

    @staticmethod
    def _connect(name):
        # python-xlib trips over the event numbers of some of XWayland's extensions; the tests
        # read window shapes and send input only.
        from Xlib import ext
        every = ext.__extensions__
        ext.__extensions__ = [e for e in every if e[0] in ("SHAPE", "XTEST")]
        try:
            return xdisplay.Display(name)
        except xerror.DisplayError:
            return None
        finally:
            ext.__extensions__ = every

    def stop(self):
        try:
            super().stop()
        finally:
            if getattr(self, "sway_log", None):
                self.sway_log.close()
            if self.outer is not None:
                try:
                    self.outer.close()
                except Exception:
                    pass
                self.outer = None

    def env(self, **extra):
        e = super().env(**extra)
        if getattr(self, "xwayland_name", None):
            e["DISPLAY"] = self.xwayland_name
            e["WAYLAND_DISPLAY"] = self.wayland_display
            e["XDG_SESSION_TYPE"] = "wayland"
            e.update(extra)
        return e

    def swaymsg(self, *args):
        out = subprocess.run(["swaymsg", "-s", self.sway_socket, "-r", *args],
                             capture_output=True, check=True, timeout=10)
        return json.loads(out.stdout) if out.stdout.strip() else None

    def sway_windows(self, pid=None):
        """sway's view nodes (native and XWayland), of one process when pid is given."""
        found = []

        def walk(node):
            if node.get("pid") is not None and node.get("type") in ("con", "floating_con"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.swaymsg("-t", "get_tree"))
        return [n for n in found if pid is None or n["pid"] == pid]

    wayland_windows = sway_windows

    def screenshot(self, x=0, y=0, width=None, height=None):
        x0, y0, x1, y1 = self.screen_box(x, y, width, height)
        out = subprocess.run(["grim", "-t", "ppm", "-g", f"{x0},{y0} {x1 - x0}x{y1 - y0}", "-"],
                             env=self.env(), capture_output=True, check=True, timeout=20)
        header, pixels = _split_ppm(out.stdout)
        w, h = header
        data = bytearray(w * h * 4)
        data[0::4], data[1::4], data[2::4] = pixels[2::3], pixels[1::3], pixels[0::3]
        return Image(x0, y0, w, h, bytes(data))

    # -- a StatusNotifier tray: waybar's -----------------------------------------------

    def start_waybar(self):
        """waybar along the screen's bottom with its tray, which is a StatusNotifierWatcher
        and host on the session's bus (started with the first waybar)."""
        if not getattr(self, "bus_address", None):
            self.start_session_bus()
            self.bus = None
        config = os.path.join(self.runtime_dir, "waybar.json")
        with open(config, "w") as f:
            json.dump({"position": "bottom", "height": WAYBAR_HEIGHT, "modules-right": ["tray"],
                       "tray": {"icon-size": 22}}, f)
        self.waybar = self._spawn(["waybar", "-c", config],
                                  env=self.env(DBUS_SESSION_BUS_ADDRESS=self.bus_address),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(self.status_notifier_host, what="waybar's tray")
        return self.waybar

    def stop_waybar(self):
        _end(self.waybar.pid)
        wait_for(lambda: not self.status_notifier_host(), what="waybar's tray to go")

    def _bus(self):
        import dbus
        if getattr(self, "bus", None) is None:
            self.bus = dbus.bus.BusConnection(self.bus_address)
        return self.bus

    def _watcher(self, name):
        import dbus
        try:
            watcher = self._bus().get_object("org.kde.StatusNotifierWatcher",
                                             "/StatusNotifierWatcher")
            return watcher.Get("org.kde.StatusNotifierWatcher", name,
                               dbus_interface="org.freedesktop.DBus.Properties")
        except dbus.DBusException:
            return None

    def status_notifier_host(self):
        return bool(self._watcher("IsStatusNotifierHostRegistered"))

    def status_notifier_items(self):
        """The items that the tray lists: {"Id", "Title", "ToolTip", "IconPixmap", "Menu",
        "service", ...} with plain Python values."""
        found = []
        for entry in self._watcher("RegisteredStatusNotifierItems") or []:
            service, _, path = str(entry).partition("/")
            item = self._bus().get_object(service, "/" + path)
            props = item.GetAll("org.kde.StatusNotifierItem",
                                dbus_interface="org.freedesktop.DBus.Properties")
            props = {str(k): v for k, v in props.items()}
            props["service"] = service
            found.append(props)
        return found

    def tray_menu(self, item):
        """[(id, label)] of a tray item's menu entries, read over com.canonical.dbusmenu."""
        menu = self._bus().get_object(item["service"], str(item["Menu"]))
        _revision, (_id, _props, children) = menu.GetLayout(
            0, -1, [], dbus_interface="com.canonical.dbusmenu")
        return [(int(c[0]), str(c[1].get("label", ""))) for c in children]

    def click_tray_entry(self, item, entry):
        """Sends a tray menu entry the click a host sends when the user picks it."""
        import dbus
        menu = self._bus().get_object(item["service"], str(item["Menu"]))
        menu.Event(entry, "clicked", dbus.String("", variant_level=1), dbus.UInt32(0),
                   dbus_interface="com.canonical.dbusmenu")

    # Real input goes to the outer X server, where sway's output window takes it.
    @property
    def input_display(self):
        return self.outer or self.d


class WaylandApp(App):
    """The program on the native Wayland route: no X window to read, so its place comes from
    the compositor (session.wayland_windows) and its menus from the screen."""

    MENU = (0x2A, 0x2A, 0x2A)  # the menu's own background

    @property
    def window(self):
        return wait_for(self._node, what=f"a Wayland window of process {self.pid}")

    def _node(self):
        nodes = [n for n in self.session.wayland_windows(self.pid) if n.get("name") == "Timer"
                 and n.get("visible")]
        return nodes[0] if nodes else None

    def geometry(self, window=None):
        r = (window or self.window)["rect"]
        return r["x"], r["y"], r["width"], r["height"]

    def mapped(self):
        return self._node() is not None

    def opacity(self):
        return None  # Wayland has no such window property

    def popups(self):
        """The open menu as the box of menu-coloured pixels around the last right click."""
        x, y = self.session.pointer()
        shot = self.session.screenshot(x - 10, y - 10, 240, 200)
        box = shot.bounds(lambda c: near(c, self.MENU, 3))
        if box is None or (box[2] - box[0]) * (box[3] - box[1]) < 100 * 100:
            return []
        return [box]


class HeadlessSession(Session):
    """A Wayland compositor that runs headless with one virtual output, and the XWayland it
    starts, run as the unprivileged user with a session bus of that user's own. The Xlib
    helpers talk to its XWayland, whose root shows no composited picture, so the screen is
    read only where a subclass asks the compositor for it. Input is the compositor's own when
    a subclass opens it (self.input), else XTEST on XWayland, which moves only XWayland's
    pointer, not the compositor's: one or the other in a session, never both."""

    screen_readable = False
    NAME = ""  # the Wayland socket is wayland-NAME in the runtime folder

    def __init__(self, **kw):
        super().__init__(compositor=True, tray=False, wm=False, **kw)
        self.input = None  # the compositor's own input, when a subclass opens it
        self._pointer = (0, 0)

    def compositor_argv(self, client):
        """The compositor's command line, which starts the shell command `client` once its
        XWayland is up."""
        raise NotImplementedError

    def compositor_env(self):
        return {}

    def start(self):
        self.runtime_dir = tempfile.mkdtemp(prefix=f"ft-{self.NAME}-")
        uid, gid = wayland_user()
        os.chown(self.runtime_dir, uid, gid)
        self.as_user = ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups"]
        env = {"XDG_RUNTIME_DIR": self.runtime_dir, "HOME": self.runtime_dir,
               "PATH": "/usr/bin:/bin"}
        # The user's own session bus, which the tests (as root) may join too.
        bus_config = os.path.join(self.runtime_dir, "bus.conf")
        with open(bus_config, "w") as f:
            f.write("<busconfig><include>/usr/share/dbus-1/session.conf</include>"
                    '<policy context="default"><allow user="root"/></policy></busconfig>')
        bus = self._spawn(self.as_user + ["dbus-daemon", f"--config-file={bus_config}",
                                          "--nofork", "--nopidfile", "--print-address=1"],
                          env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address = bus.stdout.readline().decode().strip()
        env.update(self.compositor_env())
        display_file = os.path.join(self.runtime_dir, "xwayland-display")
        # The compositor's own client, which outlives it unless ended too.
        client_file = os.path.join(self.runtime_dir, "client-pid")
        client = (f"xhost +si:localuser:root && echo $$ > {client_file} && "
                  f"echo $DISPLAY > {display_file} && exec sleep 1000000")
        self.log = open(os.path.join(self.runtime_dir, f"{self.NAME}.log"), "wb")
        self.compositor_proc = self._spawn(self.as_user + self.compositor_argv(client),
                                           env=env, stdout=self.log, stderr=self.log)
        self.display_name = wait_for(lambda: _read(display_file), timeout=30,
                                     what=f"{self.NAME} and its XWayland")
        self.client_pid = int(_read(client_file))
        self.wayland_display = os.path.join(self.runtime_dir, f"wayland-{self.NAME}")
        self.d = wait_for(lambda: SwaySession._connect(self.display_name), what="XWayland")
        self.root = self.d.screen().root
        self._atoms = {}

    def _backdrop(self):
        """A desktop-type X window of the desktop's colour under every other window, for a
        compositor that paints its own background; waits until the screen shows it."""
        w, h = self.screen_size
        scr = self.d.screen()
        colour = scr.default_colormap.alloc_color(*(c * 257 for c in DESKTOP)).pixel
        self.backdrop = self.root.create_window(0, 0, w, h, 0, scr.root_depth,
                                                background_pixel=colour)
        self.backdrop.change_property(self.atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32,
                                      [self.atom("_NET_WM_WINDOW_TYPE_DESKTOP")])
        self.backdrop.map()
        self.d.sync()
        wait_for(lambda: self.screenshot(w // 2, h // 2, 1, 1).pixel(w // 2, h // 2) == DESKTOP,
                 what=f"the desktop's colour on {self.NAME}'s screen")

    def stop(self):
        if self.input is not None:
            try:
                self.input.close()
            except Exception:
                pass
            self.input = None
        try:
            super().stop()
        finally:
            if getattr(self, "client_pid", None):
                try:
                    os.kill(self.client_pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            if getattr(self, "log", None):
                self.log.close()

    def env(self, **extra):
        e = super().env(**extra)
        e["WAYLAND_DISPLAY"] = self.wayland_display
        e["XDG_SESSION_TYPE"] = "wayland"
        e.update(extra)
        return e


    # Input through the compositor's own input (self.input) when the session has it, else
    # XTEST on XWayland.
    def pointer(self):
        return self._pointer if self.input else super().pointer()

    def move(self, x, y):
        if not self.input:
            return super().move(x, y)
        self._pointer = (int(x), int(y))
        self.input.move(*self._pointer)

    def press(self, button=1):
        if not self.input:
            return super().press(button)
        self.input.button(button, True)

    def release(self, button=1):
        if not self.input:
            return super().release(button)
        self.input.button(button, False)

    def wheel(self, x, y, up=True, notches=1, pause=0.05):
        if not self.input:
            return super().wheel(x, y, up, notches, pause)
        self.move(x, y)
        for _ in range(notches):
            self.input.scroll(up)
            time.sleep(pause)

    def key(self, name, modifiers=()):
        if not self.input:
            return super().key(name, modifiers)
        for m in modifiers:
            self.input.key(m, True)
        self.input.key(name, True)
        self.input.key(name, False)
        for m in reversed(modifiers):
            self.input.key(m, False)

class MutterSession(HeadlessSession):
    """GNOME's compositor, headless with one virtual monitor. With remote_input, every input
    goes through mutter's RemoteDesktop D-Bus interface to mutter's own pointer and keyboard,
    on either route; without, through XTEST on its XWayland.

    With screen_cast (which brings remote_input), mutter also records its monitor for a
    ScreenCast session linked to the remote desktop, the only way mutter shows its screen:
    the stream goes through a PipeWire daemon and WirePlumber (which links a reader to the
    stream), both run as the user, and each screenshot is one frame read by gst-launch. The
    pointer then moves by absolute positions on that stream."""

    NAME = "mutter"

    def __init__(self, remote_input=False, screen_cast=False, **kw):
        super().__init__(**kw)
        self.remote_input = remote_input or screen_cast
        self.screen_cast = screen_cast
        self.screen_readable = screen_cast

    def start(self):
        super().start()
        if self.screen_cast:
            self._start_pipewire()
            added = os.path.join(self.runtime_dir, "stream-added")
            # The node id comes only in the stream's signal, sent once the session starts.
            with open(added, "wb") as out:
                monitor = self._spawn(
                    ["dbus-monitor", "--address", self.bus_address,
                     "type='signal',interface='org.gnome.Mutter.ScreenCast.Stream',"
                     "member='PipeWireStreamAdded'"],
                    env=self.user_env, stdout=out, stderr=subprocess.DEVNULL)
            try:
                wait_for(lambda: "NameAcquired" in (_read(added) or ""),
                         what="the D-Bus monitor")
                self.input = RemoteDesktopInput(self.bus_address, record_monitor=True)
                line = wait_for(lambda: next((t for t in (_read(added) or "").splitlines()
                                              if "uint32" in t), None),
                                what="mutter's PipeWire stream")
                self.node = int(line.split()[-1])
            finally:
                _end(monitor.pid)
            self._backdrop()
        elif self.remote_input:
            self.input = RemoteDesktopInput(self.bus_address)
        if self.input:
            self.move(*self._pointer)

    def _start_pipewire(self):
        self.user_env = {"XDG_RUNTIME_DIR": self.runtime_dir, "HOME": self.runtime_dir,
                         "PATH": "/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS": self.bus_address}
        for name in ("pipewire", "wireplumber"):
            log = open(os.path.join(self.runtime_dir, f"{name}.log"), "wb")
            self._spawn(self.as_user + [name], env=self.user_env, stdout=log, stderr=log)
            log.close()
            if name == "pipewire":
                wait_for(lambda: os.path.exists(os.path.join(self.runtime_dir, "pipewire-0")),
                         what="PipeWire's socket")

    def screenshot(self, x=0, y=0, width=None, height=None):
        if not self.screen_cast:
            return super().screenshot(x, y, width, height)
        sw, sh = self.screen_size
        x0, y0, x1, y1 = self.screen_box(x, y, width, height)
        path = os.path.join(self.runtime_dir, "frame.raw")
        if os.path.exists(path):
            os.remove(path)
        grab = self._spawn(self.as_user + [
            "gst-launch-1.0", "-q", "pipewiresrc", f"path={self.node}", "num-buffers=1", "!",
            "video/x-raw,format=BGRx", "!", "filesink", f"location={path}"],
            env=self.user_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            grab.wait(timeout=20)
        finally:
            _end(grab.pid)
            self._pids.remove(grab.pid)
        with open(path, "rb") as f:
            raw = f.read()
        if len(raw) != sw * sh * 4:
            raise AssertionError(f"a frame of {len(raw)} bytes from mutter's stream")
        rows = b"".join(raw[(row * sw + x0) * 4:(row * sw + x1) * 4] for row in range(y0, y1))
        return Image(x0, y0, x1 - x0, y1 - y0, rows)

    def launch_native(self, args=(), env=None):
        proc = self._spawn([PROGRAM, *args],
                           env=self.env(QT_QPA_PLATFORM="wayland", **(env or {})),
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        app = MutterNativeApp(self, proc)
        self.apps.append(app)
        app.window  # noqa: B018 - waits until the window shows
        self.settle()
        return app

    def compositor_argv(self, client):
        w, h = self.screen_size
        return ["mutter", "--wayland", "--headless", "--virtual-monitor", f"{w}x{h}",
                f"--wayland-display=wayland-{self.NAME}", "--", "sh", "-c", client]


class MutterNativeApp(WaylandApp):
    """The program on mutter's native route. mutter tells no one where a Wayland window is,
    so the window is found on the screen: the box of everything not desktop-coloured, which
    holds the digits of `look` (render_digits' arguments, kept up to date by the test) as
    they sit in the window. Only one such window may be on the screen, and no other."""

    def __init__(self, session, proc):
        super().__init__(session, proc)
        self.look = {"text": "00:00"}

    def _node(self):
        if self.proc.poll() is not None:
            return None
        box = screen_box(self.session.screenshot())
        if box is None:
            return None
        frame = self.session.render_digits(**self.look)
        painted = frame_box(frame)
        return {"rect": {"x": box[0] - painted[0], "y": box[1] - painted[1],
                         "width": frame.width, "height": frame.height + 14}}


def screen_box(image):
    """digits_box() for a whole-screen image, quick enough to call in a polling loop: rows
    are compared whole with a row of the desktop's colour."""
    data = bytearray(image._data)
    data[3::4] = b"\xff" * (len(data) // 4)
    stride = image.width * 4
    desktop = bytes((DESKTOP[2], DESKTOP[1], DESKTOP[0], 0xFF)) * image.width
    rows = [r for r in range(image.height) if data[r * stride:(r + 1) * stride] != desktop]
    if not rows:
        return None
    top, bottom = rows[0], rows[-1]
    band = Image(image.x, image.y + top, image.width, bottom - top + 1,
                 bytes(data[top * stride:(bottom + 1) * stride]))
    return digits_box(band)


def frame_box(frame):
    """The box of a frame's painted (not fully transparent) pixels."""
    xs, ys = [], []
    for y in range(frame.height):
        for x in range(frame.width):
            if frame.pixel(x, y)[3]:
                xs.append(x)
                ys.append(y)
    return min(xs), min(ys), max(xs), max(ys)


class KWinSession(HeadlessSession):
    """KDE Plasma's compositor on its virtual backend. It runs from a plain copy of
    /usr/bin/kwin_wayland, whose file capability (CAP_SYS_RESOURCE) a container may refuse to
    grant; the copy keeps the name, which KWin reads.

    The screen is KWin's own picture (its ScreenShot2 D-Bus interface), over a desktop-type
    window of the desktop's colour, as KWin alone paints black. With fake_input, every input
    goes through KWin's fake-input protocol to KWin's own pointer and keyboard, on either
    route; without, through XTEST on its XWayland as under mutter."""

    NAME = "kwin"
    screen_readable = True

    def __init__(self, fake_input=False, **kw):
        super().__init__(**kw)
        self.fake_input = fake_input
        self._queries = 0

    def start(self):
        super().start()
        import dbus
        self.bus = dbus.bus.BusConnection(self.bus_address)
        self._backdrop()
        if self.fake_input:
            self.input = FakeInput(self.wayland_display, wayland_user())
            self.move(*self._pointer)

    def screenshot(self, x=0, y=0, width=None, height=None):
        import threading
        import dbus
        x0, y0, x1, y1 = self.screen_box(x, y, width, height)
        read_fd, write_fd = os.pipe()
        data = []

        def read():
            with os.fdopen(read_fd, "rb") as f:
                data.append(f.read())

        reader = threading.Thread(target=read)
        reader.start()
        try:
            shot = self.bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2")
            info = shot.CaptureArea(x0, y0, x1 - x0, y1 - y0, {}, dbus.types.UnixFd(write_fd),
                                    dbus_interface="org.kde.KWin.ScreenShot2")
        finally:
            os.close(write_fd)
            reader.join()
        w, h, stride = int(info["width"]), int(info["height"]), int(info["stride"])
        raw = data[0]
        # Premultiplied ARGB32 in memory order B, G, R, A: the layout of an X image.
        rows = b"".join(raw[row * stride:row * stride + w * 4] for row in range(h))
        return Image(x0, y0, w, h, rows)

    def wayland_windows(self, pid=None):
        """KWin's windows as {"pid", "name", "visible", "rect"}, read by a KWin script whose
        lines reach KWin's log."""
        self._queries += 1
        tag = f"FT-{self._queries}"
        path = os.path.join(self.runtime_dir, "windows.js")
        with open(path, "w") as f:
            f.write("for (const c of workspace.clientList()) print('%s ' + JSON.stringify("
                    "{pid: c.pid, name: c.caption, visible: !c.minimized, rect: {x: "
                    "c.frameGeometry.x, y: c.frameGeometry.y, width: c.frameGeometry.width, "
                    "height: c.frameGeometry.height}})); print('%s-END');\n" % (tag, tag))
        scripting = self.bus.get_object("org.kde.KWin", "/Scripting")
        scripting.loadScript(path, tag, dbus_interface="org.kde.kwin.Scripting",
                             signature="ss")
        scripting.start(dbus_interface="org.kde.kwin.Scripting")
        log = os.path.join(self.runtime_dir, f"{self.NAME}.log")
        lines = wait_for(lambda: (lambda t: t if f"{tag}-END" in t else None)(_read(log)),
                         what="KWin's window list")
        scripting.unloadScript(tag, dbus_interface="org.kde.kwin.Scripting")
        found = [json.loads(line.split(tag + " ", 1)[1]) for line in lines.splitlines()
                 if tag + " " in line]
        return [n for n in found if pid is None or n["pid"] == pid]

    def compositor_argv(self, client):
        folder = os.path.join(self.runtime_dir, "bin")
        os.mkdir(folder)
        binary = os.path.join(folder, "kwin_wayland")
        shutil.copyfile("/usr/bin/kwin_wayland", binary)
        os.chmod(binary, 0o755)
        w, h = self.screen_size
        return [binary, "--virtual", "--xwayland", "--width", str(w), "--height", str(h),
                "--socket", f"wayland-{self.NAME}", f"sh -c '{client}'"]

    def compositor_env(self):
        # Lets the tests use the fake-input protocol and the screenshot interface; the
        # scripting log carries the window list that wayland_windows() asks for.
        return {"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1",
                "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
                "QT_LOGGING_RULES": "kwin_scripting=true"}


class RemoteDesktopInput:
    """mutter's RemoteDesktop D-Bus interface as real input to mutter's own pointer and
    keyboard. Absolute motion needs a ScreenCast stream (record_monitor); without one, the
    pointer is first pushed into the top-left corner and then moved by relative steps, which
    mutter applies without acceleration."""

    KEYS = {"Escape": 1, "Return": 28, "Up": 103, "Left": 105, "Right": 106, "Down": 108}

    def __init__(self, bus_address, record_monitor=False):
        import dbus
        self.bus = dbus.bus.BusConnection(bus_address)
        service = "org.gnome.Mutter.RemoteDesktop"
        manager = self.bus.get_object(service, "/org/gnome/Mutter/RemoteDesktop")
        path = wait_for(lambda: self._create(manager), what="mutter's remote desktop")
        self.session = dbus.Interface(self.bus.get_object(service, path),
                                      service + ".Session")
        self.stream = None
        if record_monitor:
            # Linked before the start, which then starts the screen cast too.
            session_id = self.session.get_dbus_method("Get", "org.freedesktop.DBus.Properties")(
                service + ".Session", "SessionId")
            cast = "org.gnome.Mutter.ScreenCast"
            path = self.bus.get_object(cast, "/org/gnome/Mutter/ScreenCast").CreateSession(
                {"remote-desktop-session-id": session_id}, dbus_interface=cast)
            recording = dbus.Interface(self.bus.get_object(cast, path), cast + ".Session")
            # The pointer left out of the picture, as screenshots elsewhere leave it out.
            self.stream = recording.RecordMonitor("", {"cursor-mode": dbus.UInt32(0)})
        self.session.Start()
        if self.stream is None:
            self.session.NotifyPointerMotionRelative(-100000.0, -100000.0)
        self.at = (0, 0)

    @staticmethod
    def _create(manager):
        import dbus
        try:
            return manager.CreateSession(dbus_interface="org.gnome.Mutter.RemoteDesktop")
        except dbus.DBusException:
            return None

    def close(self):
        try:
            self.session.Stop()
        finally:
            self.bus.close()

    def move(self, x, y):
        if self.stream is not None:
            self.session.NotifyPointerMotionAbsolute(self.stream, float(x), float(y))
            self.at = (x, y)
            return
        dx, dy = x - self.at[0], y - self.at[1]
        if dx or dy:
            self.session.NotifyPointerMotionRelative(float(dx), float(dy))
        self.at = (x, y)

    def button(self, button, pressed):
        self.session.NotifyPointerButton(FakeInput.BUTTONS[button], pressed)

    def scroll(self, up):
        self.session.NotifyPointerAxisDiscrete(0, -1 if up else 1)

    def key(self, name, pressed):
        self.session.NotifyKeyboardKeycode(self.KEYS[name], pressed)


class FakeInput:
    """KWin's fake-input Wayland protocol (org_kde_kwin_fake_input), spoken over the
    compositor's socket by hand: KWin takes it as real input to its own pointer and keyboard,
    on both routes. Buttons and keys are evdev codes."""

    BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}  # BTN_LEFT, BTN_MIDDLE, BTN_RIGHT
    KEYS = {"Escape": 1, "Return": 28, "Up": 103, "Left": 105, "Right": 106, "Down": 108}

    def __init__(self, path, user=None):
        """Connects to the compositor's socket at `path`, as (uid, gid) `user` when given:
        KWin offers the protocol only to a client whose program it can read, which it cannot
        for a root process while it runs as the user."""
        import socket
        self._buffer = b""
        if user is None:
            self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.sock.connect(path)
            self._handshake()
            return
        ours, theirs = socket.socketpair()
        child = os.fork()
        if child == 0:  # connects and binds as the user, then hands the connection over
            try:
                os.setgroups([])
                os.setgid(user[1])
                os.setuid(user[0])
                # A process that left root is not dumpable, and KWin could not read it either.
                import ctypes
                ctypes.CDLL(None).prctl(4, 1, 0, 0, 0)  # PR_SET_DUMPABLE
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                self._handshake()
                socket.send_fds(theirs, [struct.pack("<III", self.registry, self.device,
                                                     self._next_id)], [self.sock.fileno()])
            except BaseException:
                import traceback
                traceback.print_exc()
            finally:
                os._exit(0)
        theirs.close()
        try:
            state, fds, _, _ = socket.recv_fds(ours, 12, 1)
        finally:
            ours.close()
            os.waitpid(child, 0)
        if not fds:
            raise RuntimeError("could not connect to the compositor's fake input")
        self.sock = socket.socket(fileno=fds[0])
        self.registry, self.device, self._next_id = struct.unpack("<III", state)

    def _handshake(self):
        self._next_id = 2
        self.registry = self._new_id()
        self._send(1, 1, struct.pack("<I", self.registry))  # wl_display.get_registry
        globals_ = {}
        for obj, opcode, body in self._roundtrip():
            if obj == self.registry and opcode == 0:  # wl_registry.global
                name, = struct.unpack_from("<I", body)
                interface, rest = self._string(body[4:])
                globals_[interface] = (name, struct.unpack_from("<I", rest)[0])
        name, version = globals_["org_kde_kwin_fake_input"]
        self.device = self._new_id()
        self._send(self.registry, 0, struct.pack("<I", name)
                   + self._pack_string("org_kde_kwin_fake_input")
                   + struct.pack("<II", min(version, 4), self.device))
        self._request(0, self._pack_string("floating-timer tests")
                      + self._pack_string("real input for the desktop tests"))
        self._roundtrip()

    def close(self):
        self.sock.close()

    def _new_id(self):
        self._next_id += 1
        return self._next_id - 1

    @staticmethod
    def _pack_string(text):
        raw = text.encode() + b"\0"
        return struct.pack("<I", len(raw)) + raw + b"\0" * (-len(raw) % 4)

    @staticmethod
    def _string(body):
        length, = struct.unpack_from("<I", body)
        return body[4:4 + length - 1].decode(), body[4 + length + (-length % 4):]

    def _send(self, obj, opcode, body):
        self.sock.sendall(struct.pack("<II", obj, (8 + len(body)) << 16 | opcode) + body)

    def _request(self, opcode, body=b""):
        self._send(self.device, opcode, body)

    def _roundtrip(self):
        """Waits until the compositor has handled every request so far; returns its events."""
        callback = self._new_id()
        self._send(1, 0, struct.pack("<I", callback))  # wl_display.sync
        events = []
        while True:
            while len(self._buffer) < 8 or len(self._buffer) < self._size():
                chunk = self.sock.recv(65536)
                if not chunk:
                    raise RuntimeError("the compositor closed the fake-input connection")
                self._buffer += chunk
            size = self._size()
            obj, word = struct.unpack_from("<II", self._buffer)
            body, self._buffer = self._buffer[8:size], self._buffer[size:]
            if obj == 1 and word & 0xFFFF == 0:
                raise RuntimeError(f"Wayland protocol error: {body!r}")
            if obj == callback:
                return events
            events.append((obj, word & 0xFFFF, body))

    def _size(self):
        return struct.unpack_from("<I", self._buffer, 4)[0] >> 16

    @staticmethod
    def _fixed(value):
        return int(round(value * 256))

    def move(self, x, y):
        self._request(9, struct.pack("<ii", self._fixed(x), self._fixed(y)))
        self._roundtrip()

    def button(self, button, pressed):
        self._request(2, struct.pack("<II", self.BUTTONS[button], 1 if pressed else 0))
        self._roundtrip()

    def scroll(self, up):
        # The protocol names no wheel, so a client reads the axis as a smooth scroll, 12
        # angle units a unit: 10 make one notch of 120, upwards negative.
        self._request(3, struct.pack("<Ii", 0, self._fixed(-10 if up else 10)))
        self._roundtrip()

    def key(self, name, pressed):
        self._request(10, struct.pack("<II", self.KEYS[name], 1 if pressed else 0))
        self._roundtrip()


def _read(path):
    """A small file's text without its surrounding space, or "" while it is not there."""
    try:
        with open(path) as f:
            return f.read().strip()
    except FileNotFoundError:
        return ""


def _split_ppm(raw):
    """((width, height), pixels) of a binary PPM with 8-bit samples."""
    fields, pos = [], 0
    while len(fields) < 4:
        while raw[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not raw[end:end + 1].isspace():
            end += 1
        fields.append(raw[pos:end])
        pos = end
    return (int(fields[1]), int(fields[2])), raw[pos + 1:]


class SessionPerClass:
    """A test class mixin that starts one session for all its tests, since a compositor takes
    seconds to start: SESSION is the Session class, SESSION_ARGS its keyword arguments."""

    SESSION = None
    SESSION_ARGS = {}

    @classmethod
    def setUpClass(cls):
        cls.s = cls.SESSION(**cls.SESSION_ARGS)
        cls.s.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.s.__exit__(None, None, None)


# Top-level entries in the order keyboard navigation reaches them (separators are skipped).
QUICK_START, CUSTOM, PAUSE, RESUME, RESET, FONT, OUTLINE, COLOR, OPACITY, HIDE, QUIT = range(1, 12)


def choose(session, app, position, sub=None):
    """Opens the menu on the digits and picks an entry with the keyboard, as a user can."""
    open_menu(session, app)
    for _ in range(position):
        session.key("Down")
        time.sleep(0.03)
    if sub is not None:
        session.key("Right")
        time.sleep(0.1)
        for _ in range(sub - 1):
            session.key("Down")
            time.sleep(0.03)
    session.key("Return")
    session.settle(0.2)


def open_menu(session, app):
    px, py = app.point_on_digits()
    session.click(px, py, button=3)
    return wait_for(lambda: app.popup_menu(), what="the context menu"), (px, py)


def menu_box_at(session, x, y, width=500, height=600):
    """The box of a menu on the screen in that region (its top left at most a few pixels
    inside), or None: the box of the menu's background colour, if it is menu-sized."""
    box = session.screenshot(x - 2, y - 2, width, height).bounds(
        lambda c: near(c, WaylandApp.MENU, 3))
    if box is None or (box[2] - box[0]) * (box[3] - box[1]) < 100 * 100:
        return None
    return box


def choose_by_pointer(session, app, position, sub=None):
    """choose() with clicks on the entries, as a user can, for a session whose key presses do
    not reach the program (mutter's remote keyboard reaches neither route's menus here). The
    entries are the bands of a menu's rows that hold text, the thin separators left out.
    Returns once the menu has closed."""
    (left, top, _, _), _ = open_menu(session, app)

    def entries(box):
        x0, y0, x1, y1 = box
        shot = session.screenshot(x0, y0, x1 - x0 + 1, y1 - y0 + 1)
        rows = [y for y in range(y0, y1 + 1)
                if any(not near(shot.pixel(x, y), WaylandApp.MENU, 3)
                       for x in range(x0 + 4, x1 - 3))]
        bands = []
        for y in rows:
            if bands and bands[-1][1] == y - 1:
                bands[-1][1] = y
            else:
                bands.append([y, y])
        return [(x0 + 20, (a + b) // 2) for a, b in bands if b - a >= 6]

    box = wait_for(lambda: menu_box_at(session, left, top), what="the menu on the screen")
    x, y = entries(box)[position - 1]
    session.glide(x, y)
    session.click(x, y)
    if sub is not None:
        # Right of the menu only: the box must not take in the menu's own edge.
        right = wait_for(lambda: menu_box_at(session, box[2] + 3, 2, 500, session.screen_size[1]),
                         what="the submenu on the screen")
        x, y = entries(right)[sub - 1]
        session.glide(x, y)
        session.click(x, y)
    wait_for(lambda: not menu_box_at(session, left, top), what="the menu to close")


def digits_box(image):
    """The box of the digits' painted pixels (white digits and their dark ring)."""
    return image.bounds(lambda c: not is_desktop(c))


def rgb_of(hex_colour):
    h = hex_colour.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def blended(colour, opacity, under=DESKTOP):
    """What a colour painted at a window opacity looks like over the desktop."""
    return tuple(round(c * opacity + u * (1 - opacity)) for c, u in zip(colour, under))


__all__ = ["choose", "choose_by_pointer", "open_menu", "QUICK_START", "CUSTOM", "PAUSE",
           "RESUME", "RESET", "FONT", "OUTLINE", "COLOR", "OPACITY", "HIDE", "QUIT", "Session",
           "SwaySession", "MutterSession", "KWinSession", "SessionPerClass", "WaylandApp", "App",
           "Image",
           "wait_for", "near", "is_desktop", "is_white", "is_dark", "menu_box_at",
           "digits_box", "rgb_of", "blended", "DESKTOP", "SCREEN", "SOUND_RATE", "struct"]
