"""A window of the test's own under the timer, as a user's own work lies under it: it records
every button press that reaches it, so that a test can tell which presses the timer let
through."""

from Xlib import X, Xutil

from .screen import DESKTOP
from .wait import wait_for


class PressRecorder:
    """An X window over `box` (x, y, width, height), below every other window and painted in
    the desktop's colour, so that the screen looks as it did. Its presses are read off a
    connection of its own."""

    def __init__(self, session, box, managed=False):
        """With `managed` the window manager places it (a tiling one, as sway, lays it out
        beneath the floating timer); else it is override-redirect, below every window. In a
        session with a desktop window of its own (its backdrop), that window records instead:
        a click on it raises nothing over the timer, as a click on a desktop does not."""
        self.d = session.connect_programs_display()
        self._seen = []
        self._own = True
        backdrop = getattr(session, "backdrop", None)
        if backdrop is not None:
            self.window = self.d.create_resource_object("window", backdrop.id)
            self.window.change_attributes(event_mask=X.ButtonPressMask)
            self.d.sync()
            self._own = False
            return
        screen = self.d.screen()
        colour = screen.default_colormap.alloc_color(*(c * 257 for c in DESKTOP)).pixel
        x, y, w, h = box
        self.window = screen.root.create_window(
            x, y, w, h, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
            background_pixel=colour, override_redirect=not managed,
            event_mask=X.ButtonPressMask | X.ExposureMask | X.StructureNotifyMask)
        if managed:
            self.window.set_wm_name("under the timer")
            # Where it asks to be, as a user's own window placed there.
            self.window.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.USSize, x=x, y=y,
                                            width=w, height=h)
        self.window.map()
        if not managed:
            self.window.configure(stack_mode=X.Below)
        self.d.sync()
        wait_for(lambda: self.window.get_attributes().map_state == X.IsViewable,
                 what="the window under the timer")

    def presses(self):
        """Every press that has reached the window so far: (screen x, screen y, button)."""
        self.d.sync()
        while self.d.pending_events():
            e = self.d.next_event()
            if e.type == X.ButtonPress:
                self._seen.append((e.root_x, e.root_y, e.detail))
        return list(self._seen)

    def wait_press(self, at, button=1, timeout=3.0, exact=True):
        """Waits until a press of `button` at `at` has reached the window. Not `exact`: any
        press of it after those seen so far, wherever the X server says it was (sway's
        XWayland tells a press that comes through another client's surface at a place of
        its own)."""
        want = (at[0], at[1], button)
        seen = len(self._seen)
        if exact:
            found = lambda: want in self.presses()  # noqa: E731
        else:
            found = lambda: any(p[2] == button for p in self.presses()[seen:])  # noqa: E731
        return wait_for(found, timeout=timeout,
                        what=f"a press at {at} on the window under the timer")

    def close(self):
        if self._own:
            self.window.destroy()
        self.d.close()
        self.d = None
