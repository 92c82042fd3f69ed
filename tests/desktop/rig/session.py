"""The X session: its own Xvfb, and the desktop services around the program (window
manager, compositor, tray host, D-Bus session bus, sound server, accessibility bus), each
started and ended by the session; X queries about windows, the tray and the focus."""

import array
import glob
import json
import os
import subprocess
import sys
import tempfile
import time

from Xlib import X, Xatom, display as xdisplay, error as xerror

from .app import PROGRAM, App, WaylandApp
from .input import XTestInput
from .processes import close_quietly, end, live
from .screen import DESKTOP, SCREEN, Image, is_desktop
from .wait import wait_for, wait_steady

SOUND_RATE = 48000
SOUND_SINK = "timer_sink"
# Set for a sanitizer build: the programs' reports then go to files that the session reads at
# its end, since the tests read the program's own stderr.
SANITIZER_OPTIONS = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")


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
        # Recording once the sink's monitor delivers, silence too: the sink always runs.
        wait_for(lambda: os.fstat(self._file.fileno()).st_size > 0, what="parec to record")

    def samples(self):
        """What has been recorded so far."""
        data = os.pread(self._file.fileno(), os.fstat(self._file.fileno()).st_size, 0)
        samples = array.array("h")
        samples.frombytes(data[:len(data) // 2 * 2])
        if sys.byteorder != "little":
            samples.byteswap()
        return samples

    def stop(self):
        # The last of the sound through the monitor: a tenth of a second more recorded.
        size = os.fstat(self._file.fileno()).st_size
        wait_for(lambda: os.fstat(self._file.fileno()).st_size >= size + self.rate // 10 * 2,
                 what="the monitor's last samples")
        end(self._proc.pid)
        samples = self.samples()
        self._file.close()
        return samples


class Session(XTestInput):
    """An X desktop of its own: Xvfb on a free display, openbox, trayer and, when asked,
    xcompmgr; the program runs on it, and every process started is ended with the session."""

    screen_readable = True  # whether screenshot() shows what the user sees
    # What the screen shows where no window is, when it is not the desktop colour of ours: a
    # screenshot taken before the program starts (a window manager that paints a background
    # of its own sets it).
    desktop_shot = None
    # Whether the keys that the session sends reach the timer's open menu: on X its menu grabs
    # the keyboard, while a Wayland compositor sends its own keys only to the window it has
    # focused, which the timer never is.
    menu_takes_keys = True

    def __init__(self, compositor=False, tray=True, wm=True, screen=SCREEN, env=None,
                 monitors=None, runtime_base=None):
        self.compositor = compositor
        # Where the session's runtime folder is made (a folder of the temporary directory
        # unless told): the benchmarks put it on a tmpfs, as a desktop session's is.
        self.runtime_base = runtime_base
        self.tray = tray
        self.wm = wm
        self.screen_size = screen
        self.monitors = monitors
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
        live[proc.pid] = proc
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
        self.runtime_dir = tempfile.mkdtemp(prefix="ft-desktop-", dir=self.runtime_base)
        os.chmod(self.runtime_dir, 0o700)
        read_fd, write_fd = os.pipe()
        w, h = self.screen_size
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{w}x{h}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self._pids.append(self.xvfb.pid)
        live[self.xvfb.pid] = self.xvfb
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
        if self.monitors:
            self.split_into_monitors(self.monitors)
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
            end(pid)
        self._pids.clear()
        if self.d is not None:
            close_quietly(self.d)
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
        end(self.tray_proc.pid)
        wait_for(lambda: not self._selection_owned("_NET_SYSTEM_TRAY_S0"), what="tray gone")

    def kill_x_server(self):
        """Ends the X server under everything that runs on it, as a crash of it would."""
        self.xvfb.kill()
        self.xvfb.wait()
        live.pop(self.xvfb.pid, None)
        self.d = None  # our own connection went with it

    def start_compositor(self, settle=True):
        """Starts xcompmgr and waits until it owns the compositing selection, then, with
        `settle`, until its first full repaint is over."""
        self.compositor_proc = self._spawn(["xcompmgr"], stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
        wait_for(lambda: self._selection_owned("_NET_WM_CM_S0"), what="xcompmgr")
        self.compositor = True
        if settle:
            self.settle()

    def stop_compositor(self):
        """Ends xcompmgr by its PID and waits until its compositing selection has no owner."""
        end(self.compositor_proc.pid)
        wait_for(lambda: not self._selection_owned("_NET_WM_CM_S0"), what="xcompmgr gone")
        self.compositor = False

    # -- screens ----------------------------------------------------------------------

    def xrandr(self, *args):
        """Runs xrandr on this session's X server; the program hears of a change through
        RandR's events, as it would of a monitor plugged in or out."""
        subprocess.run(["xrandr", *args], env=self.env(), check=True, timeout=20,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def split_into_monitors(self, monitors):
        """Makes monitors of parts of Xvfb's one screen: `monitors` is {name: (x, y, width,
        height)}, and the first one named is the primary (it gets the screen's one output,
        which xrandr can make primary)."""
        for i, (name, (x, y, w, h)) in enumerate(monitors.items()):
            # RandR wants a size in millimetres too: 96 dots per inch.
            size = f"{w}/{w * 254 // 960}x{h}/{h * 254 // 960}+{x}+{y}"
            self.xrandr("--setmonitor", name, size, "screen" if i == 0 else "none")
        self.xrandr("--output", "screen", "--primary")

    def resize_screen(self, width, height):
        """Gives Xvfb's screen a smaller size, as `xrandr -s` does on a real display; Xvfb
        offers only its starting size until the mode is added."""
        mode = f"{width}x{height}"
        # Timings of no importance to Xvfb, as long as xrandr takes them.
        self.xrandr("--newmode", mode, "60", str(width), str(width + 8), str(width + 16),
                    str(width + 24), str(height), str(height + 2), str(height + 4),
                    str(height + 6))
        self.xrandr("--addmode", "screen", mode)
        self.xrandr("-s", mode)
        self.screen_size = (width, height)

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

    def launch_with_sound(self):
        """The program on a sound server of this session's own, and the recording of what
        it plays from its start: (app, recording)."""
        server = self.start_sound_server()
        app = self.launch(env={"PULSE_SERVER": server})
        return app, self.record_sound()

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
            ["/usr/bin/python3", os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "atspi_tree.py"),
             str(pid)],
            env=self.env(**self.accessibility_env), capture_output=True, timeout=20)
        if out.returncode != 0:
            raise RuntimeError(out.stderr.decode(errors="replace"))
        return [tuple(json.loads(line)) for line in out.stdout.decode().splitlines()]

    # -- the program ------------------------------------------------------------------

    def launch(self, args=(), env=None, wait_window=True, program=PROGRAM):
        proc = self._spawn([program, *args], env=self.env(**(env or {})),
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        app = self.app_class(self, proc)
        self.apps.append(app)
        if wait_window:
            app.window  # noqa: B018 - waits until the window is mapped
            self.settle()
        return app

    app_class = App  # how the session finds the program's window
    native_app = WaylandApp  # how a Wayland session finds a native window

    def launch_native(self, args=(), env=None):
        """The program on Wayland itself rather than XWayland, in a Wayland session."""
        proc = self._spawn([PROGRAM, *args], env=self.env(QT_QPA_PLATFORM="wayland", **(env or {})),
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        app = self.native_app(self, proc)
        self.apps.append(app)
        app.window  # noqa: B018 - waits until the window is mapped
        self.settle()
        return app

    def settle(self, quiet=0.3):
        """Waits until the program and the compositor have repainted after a change: until
        what the screen shows has not changed for `quiet` seconds (where the screen cannot be
        read, the program's windows have not moved)."""
        self.d.sync()
        wait_steady(self._look, quiet, what="the screen")

    def _look(self):
        if self.screen_readable:
            return self.screenshot()._data
        found = []
        for app in self.apps:
            try:
                found.append(app._window and app.geometry(app._window))
            except xerror.XError:
                found.append(None)
        return found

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

    def shows_desktop(self, x, y, color):
        """Whether `color`, seen at (x, y), is the desktop there: no window painted over it."""
        if self.desktop_shot is None:
            return is_desktop(color)
        return is_desktop(color, self.desktop_shot.pixel(x, y))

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

    def active_window(self):
        """The id of the window that the window manager calls active, or None."""
        prop = self.root.get_full_property(self.atom("_NET_ACTIVE_WINDOW"), Xatom.WINDOW)
        return prop.value[0] if prop and len(prop.value) else None

    def ask_window_manager(self, window, message, data):
        """Sends the window manager an EWMH request about `window`, as a taskbar or a pager
        does (source 2: a tool acting for the user)."""
        from Xlib.protocol import event
        self.root.send_event(
            event.ClientMessage(window=window, client_type=self.atom(message),
                                data=(32, (list(data) + [0] * 5)[:5])),
            event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.d.sync()

    def watch_keyboard_grab(self, app=None):
        """A KeyboardGrabWatch on the program's X server, to be made before the action that
        leads to the grab (of `app`'s menu); None where the server does not report grabs."""
        return KeyboardGrabWatch(self.connect_programs_display())

    def connect_programs_display(self):
        """A new X connection to the server where the program's windows are."""
        return xdisplay.Display(self.display_name)

    def input_state(self):
        """What holds the pointer and the keyboard now, in words, for a test's failure message:
        where an event went that a test waited on in vain. Meant for after the fact only: the
        grabs that it tries would take the input from a program that grabs meanwhile."""
        d = self.connect_programs_display()
        try:
            root = d.screen().root
            names = {X.GrabSuccess: "free", X.AlreadyGrabbed: "grabbed by a client",
                     X.GrabFrozen: "frozen by a client's grab", X.GrabNotViewable: "?",
                     X.GrabInvalidTime: "?"}
            pointer = root.grab_pointer(False, 0, X.GrabModeAsync, X.GrabModeAsync, X.NONE,
                                        X.NONE, X.CurrentTime)
            if pointer == X.GrabSuccess:
                d.ungrab_pointer(X.CurrentTime)
            keyboard = root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime)
            if keyboard == X.GrabSuccess:
                d.ungrab_keyboard(X.CurrentTime)
            under = root.query_pointer()
            focus = d.get_input_focus().focus
            focus = focus if isinstance(focus, int) else focus.id
            return (f"pointer {names.get(pointer, pointer)}, at ({under.root_x},{under.root_y}) "
                    f"over window {under.child.id if under.child else 0:#x}; keyboard "
                    f"{names.get(keyboard, keyboard)}, focus {focus:#x}")
        finally:
            d.close()

    def keyboard_focus(self):
        """The id of the window that has the X input focus (or None, PointerRoot)."""
        focus = self.d.get_input_focus().focus
        return focus if isinstance(focus, int) else focus.id


class KeyboardGrabWatch:
    """Sees a client take the keyboard grab, as an open menu does once it is mapped: X reports
    a grab as the focus leaving the focused window, or the root where the focus is None or
    PointerRoot, in mode NotifyGrab. Until then keys go to the focused window, so a test that
    types into a menu waits for this. The watch has a connection of its own, so that the
    session's connection is left with no events to read."""

    def __init__(self, connection):
        self.d = connection
        root = self.d.screen().root
        root.change_attributes(event_mask=X.FocusChangeMask)
        focus = self.d.get_input_focus().focus
        if not isinstance(focus, int) and focus.id != root.id:
            try:
                focus.change_attributes(event_mask=X.FocusChangeMask)
            except xerror.XError:
                pass  # gone meanwhile: the focus fell back, to the root's notice
        self.d.sync()

    def wait(self, timeout=10.0, what="a client to grab the keyboard"):
        deadline = time.monotonic() + timeout
        try:
            while True:
                while self.d.pending_events():
                    e = self.d.next_event()
                    if e.type == X.FocusOut and e.mode == X.NotifyGrab:
                        return
                if time.monotonic() > deadline:
                    raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
                time.sleep(0.01)
        finally:
            self.close()

    def close(self):
        if self.d is not None:
            self.d.close()
            self.d = None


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

