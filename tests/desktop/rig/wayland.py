"""What every Wayland session of the tests shares: the unprivileged user that runs the
compositors, an Xlib connection to a compositor's XWayland, and HeadlessSession, the base of
the compositors that run headless with one virtual output (mutter, KWin, and the shells on
them). The program runs on XWayland (launch) or on Wayland itself (launch_native); the
screen and the input are the compositor's where it offers them."""

import os
import signal
import subprocess
import tempfile
import time

from Xlib import X, Xatom, display as xdisplay, error as xerror

from .processes import close_quietly, read_text
from .screen import DESKTOP
from .session import Session
from .status_notifier import start_user_bus
from .wait import wait_for

WAYLAND_USER = "floating-timer-test"  # sway refuses to run as root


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


def connect_xwayland(name):
    """An Xlib connection to an XWayland, or None while it does not take one yet."""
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


class CompositorKeysWatch:
    """What a test waits for before it types into a menu on XWayland with the compositor's
    own keyboard: a client holds XWayland's keyboard grab, and a window of the program (of
    every program of the session's when no app is given) has the focus, so that the
    compositor sends the keys to XWayland."""

    def __init__(self, session, app=None, needs_focus=True):
        self.session = session
        self.app = app
        self.needs_focus = needs_focus

    def wait(self, timeout=10.0, what="the menu to take the keyboard"):
        pids = {a.pid for a in ([self.app] if self.app else self.session.apps)}
        wait_for(lambda: (self.session.keyboard_grabbed() and (
            not self.needs_focus or (self.session.focus_owner_pid() in pids
                                     and self.session.keys_go_to_windows()))),
                 timeout, what=what)

    def close(self):
        pass


class HeadlessSession(Session):
    """A Wayland compositor that runs headless with one virtual output, and the XWayland it
    starts, run as the unprivileged user with a session bus of that user's own. The Xlib
    helpers talk to its XWayland, whose root shows no composited picture, so the screen is
    read only where a subclass asks the compositor for it. Input is the compositor's own when
    a subclass opens it (self.input), else XTEST on XWayland, which moves only XWayland's
    pointer, not the compositor's: one or the other in a session, never both."""

    screen_readable = False
    NAME = ""  # the Wayland socket is wayland-NAME in the runtime folder

    def connect_programs_display(self):
        return wait_for(lambda: connect_xwayland(self.display_name), what="XWayland")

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
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address = start_user_bus(self, env, self.runtime_dir)
        env.update(self.compositor_env())
        display_file = os.path.join(self.runtime_dir, "xwayland-display")
        # The compositor's own client, which outlives it unless ended too.
        client_file = os.path.join(self.runtime_dir, "client-pid")
        client = (f"xhost +si:localuser:root && echo $$ > {client_file} && "
                  f"echo $DISPLAY > {display_file} && exec sleep 1000000")
        with open(os.path.join(self.runtime_dir, f"{self.NAME}.log"), "wb") as log:
            self.compositor_proc = self._spawn(self.as_user + self.compositor_argv(client),
                                               env=env, stdout=log, stderr=log)
        self.display_name = self._xwayland_display(display_file)
        self.client_pid = int(read_text(client_file) or 0)
        self.wayland_display = os.path.join(self.runtime_dir, f"wayland-{self.NAME}")
        self.d = wait_for(lambda: connect_xwayland(self.display_name), what="XWayland")
        self.root = self.d.screen().root
        self._atoms = {}

    def _xwayland_display(self, display_file):
        """The XWayland's display name, once the compositor's client has written it."""
        return wait_for(lambda: read_text(display_file), timeout=30,
                        what=f"{self.NAME} and its XWayland")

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

    def watch_keyboard_grab(self, app=None):
        """With the compositor's own input, keys reach a menu's grab only while the compositor
        gives XWayland the keyboard, that is while a window of the program (`app`) has the
        focus: the watch waits for both. With XTEST, whose keys go to XWayland whatever the
        compositor focuses, for the grab alone (asked of the server: the menu's focus pixel
        may take the focus first, and the grab's focus event then goes to it)."""
        return CompositorKeysWatch(self, app, needs_focus=self.input is not None)

    def keyboard_grabbed(self):
        """Whether a client holds XWayland's keyboard grab. Asked with a grab on a window of
        ours that is never mapped, which the server refuses either way (AlreadyGrabbed, else
        GrabNotViewable), so the question takes nothing from anyone."""
        if getattr(self, "_unmapped", None) is None:
            self._unmapped = self.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        status = self._unmapped.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync,
                                              X.CurrentTime)
        if status == X.GrabSuccess:  # not a server that checks the grab first
            self.d.ungrab_keyboard(X.CurrentTime)
            raise AssertionError("XWayland granted a grab on an unmapped window")
        return status == X.AlreadyGrabbed

    def keys_go_to_windows(self):
        """Whether the compositor sends its keys to the focused window rather than keeping
        them for its own shell."""
        return True

    def focus_owner_pid(self):
        """The _NET_WM_PID of the window that the compositor calls active (_NET_ACTIVE_WINDOW),
        or None. The compositor sets it as it moves its own keyboard focus, which the X input
        focus precedes: mutter moves its keyboard only once XWayland reports the X focus."""
        active = self.active_window()
        if not active:
            return None
        try:
            prop = self.d.create_resource_object("window", active).get_full_property(
                self.atom("_NET_WM_PID"), Xatom.CARDINAL)
        except xerror.XError:
            return None
        return prop.value[0] if prop else None

    def stop(self):
        if self.input is not None:
            close_quietly(self.input)
            self.input = None
        try:
            super().stop()
        finally:
            if getattr(self, "client_pid", None):  # 0: the compositor ran no client
                try:
                    os.kill(self.client_pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass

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
