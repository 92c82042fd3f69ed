"""Real input. XTestInput gives a session XTEST input on an X server (input_display): the
primitives move, press, release and key, and the gestures built on them (click, glide, wheel,
drag, typing), as a hand makes them. RemoteDesktopInput (mutter) and FakeInput (KWin) are a
compositor's own pointer and keyboard, which a Wayland session routes the primitives to."""

import os
import struct
import time

from Xlib import X, XK
from Xlib.ext import xtest

from .wait import wait_for


class XTestInput:
    """Real input through XTEST, mixed into a session, which provides `d`, its X connection.

    The pauses in the gestures are the pace of a hand, part of the input itself (a press
    that lasts, a pointer that travels), not waits for the program: those are in wait."""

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


class RemoteDesktopInput:
    """mutter's RemoteDesktop D-Bus interface as real input to mutter's own pointer and
    keyboard. Absolute motion needs a ScreenCast stream (record_monitor); without one, the
    pointer is first pushed into the top-left corner and then moved by relative steps, which
    mutter applies without acceleration."""

    KEYS = {"Escape": 1, "Return": 28, "Shift_L": 42, "Alt_L": 56, "F4": 62, "Up": 103,
            "Left": 105, "Right": 106, "Down": 108}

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
        # mutter adds the seat's keyboard at the session's first key, and the clients (XWayland
        # among them) take it up only after that key: a Shift tap makes it there first.
        self.key("Shift_L", True)
        self.key("Shift_L", False)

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
    KEYS = RemoteDesktopInput.KEYS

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

