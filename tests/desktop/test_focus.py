"""The overlay never takes the keyboard focus, with real X input, under openbox and under
mutter as an X11 window manager: the window the user types in keeps it through a drag, a wheel
turn, a right click and Escape, so Alt+F4 closes that window and not the timer; the context
menu still takes keys, and the custom time dialog takes the focus as a dialog does."""

import subprocess
import unittest

from Xlib import error as xerror

from rig.session import Session
from rig.menus import CUSTOM, choose, open_menu
from rig.wait import wait_for


class MutterSession(Session):
    """A session with mutter as its X11 window manager in place of openbox, on a session bus
    of its own, which it needs."""

    def __init__(self, **kw):
        super().__init__(wm=False, **kw)

    def start(self):
        super().start()
        self.start_session_bus()
        self._spawn(["mutter", "--x11", "--replace", "--sm-disable"],
                    env=self.env(DBUS_SESSION_BUS_ADDRESS=self.bus_address),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(self._wm_ready, timeout=30, what="mutter")
        # mutter paints a background of its own over the root window's. A window is on the
        # screen only once mutter has drawn it there, a moment after it maps, and mutter drops
        # a click that it cannot match with a window that it has drawn: so the tests find the
        # digits against mutter's background, not ours.
        self.settle()
        self.desktop_shot = self.screenshot()


SESSIONS = {"openbox": Session, "mutter": MutterSession}


def focus_within(s, window):
    """Whether the X input focus is on `window` or on a window inside it."""
    focus = s.d.get_input_focus().focus
    try:
        while focus and not isinstance(focus, int) and focus.id != s.root.id:
            if focus.id == window.id:
                return True
            focus = focus.query_tree().parent
    except xerror.XError:
        return False
    return False


def start_typing_window(s):
    """An xmessage that the user types in: it has the focus."""
    proc = s._spawn(["xmessage", "-geometry", "+100+700", "the window typed in"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = wait_for(lambda: next((w for w in s.top_level_windows()
                                    if s.window_name(w) == "xmessage"), None),
                      what="the xmessage window")
    s.settle()
    if not focus_within(s, window):  # a window manager that does not focus new windows
        g = window.get_geometry()
        pos = s.root.translate_coords(window, 0, 0)
        s.click(pos.x + g.width // 2, pos.y + g.height // 2)
    wait_for(lambda: focus_within(s, window), what="the xmessage to have the focus")
    return proc, window


class NoFocusTaken(unittest.TestCase):
    def check_window_manager(self, name):
        with SESSIONS[name]() as s:
            typing, window = start_typing_window(s)
            app = s.launch()
            self.assertTrue(focus_within(s, window), "the start took the focus")
            app.drag_digits(60, 40)
            s.settle()
            self.assertTrue(focus_within(s, window), "a drag took the focus")
            width = app.geometry()[2]
            s.wheel(*app.point_on_digits(), up=True)  # on a painted pixel: no compositor here
            app.wait_geometry(lambda g: g[2] > width)
            s.settle()
            self.assertTrue(focus_within(s, window), "a wheel turn took the focus")
            open_menu(s, app)
            # The open menu takes the keys all the same.
            s.key("Down")
            s.key("Escape")
            wait_for(lambda: not app.popups(), what="Escape to close the menu")
            s.settle()
            self.assertTrue(focus_within(s, window), "a right click took the focus")
            # So the window manager's close key reaches the window typed in, not the timer.
            s.key("F4", modifiers=("Alt_L",))
            self.assertIsNotNone(wait_for(lambda: typing.poll() is not None,
                                          what="Alt+F4 to close the xmessage"))
            self.assertTrue(app.alive(), "Alt+F4 ended the timer")
            self.assertTrue(app.mapped())

    def test_openbox(self):
        self.check_window_manager("openbox")

    def test_mutter_on_x11(self):
        self.check_window_manager("mutter")


class DialogTakesFocus(unittest.TestCase):
    def check_window_manager(self, name):
        with SESSIONS[name]() as s:
            _, window = start_typing_window(s)
            app = s.launch()
            choose(s, app, CUSTOM)
            dialog = wait_for(lambda: next(iter(app.windows_named("시간 입력")), None),
                              what="the custom time dialog")
            wait_for(lambda: focus_within(s, dialog), what="the dialog to take the focus")
            s.key("Escape")  # and it takes keys
            wait_for(lambda: not app.windows_named("시간 입력"), what="the dialog to close")
            self.assertTrue(app.alive())

    def test_openbox(self):
        self.check_window_manager("openbox")

    def test_mutter_on_x11(self):
        self.check_window_manager("mutter")


if __name__ == "__main__":
    unittest.main()
