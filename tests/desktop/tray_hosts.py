"""What every StatusNotifier tray host's test checks: the item that the timer puts there, read
off the session's bus as the host reads it; the first hide of freshly started timers with the
icon's menu clicked in the host; a host that starts after the timer and one that goes away
while the window is hidden."""

from rig.menus import HIDE, choose, popup_box, text_rows
from rig.wait import hold, wait_for

ICON_BACKGROUND = (0x1A, 0x1A, 0x2E)  # the clock face's ground
ENTRIES = ["타이머 열기", "종료"]


def icon_pixels(image):
    """How many pixels of the clock face's ground an image of a panel shows."""
    return image.count(lambda c: all(abs(p - q) <= 6 for p, q in zip(c, ICON_BACKGROUND)))


class HostChecks:
    """A mixin for a test class whose session (self.s) has a StatusNotifier host. The class
    says how the host shows the icon (icon_shown), and clicks the entry of the icon's menu on
    a given row as a user does (pick)."""

    def icon_shown(self):
        raise NotImplementedError

    def pick(self, row):
        raise NotImplementedError

    def assert_timer_item(self, item):
        """The item is the timer's: its name, title, tooltip, image and menu."""
        self.assertEqual(str(item["Id"]), "타이머")
        self.assertEqual(str(item["Title"]), "플로팅 타이머")
        self.assertEqual(str(item["ToolTip"][2]), "플로팅 타이머")
        [(width, height, _argb)] = item["IconPixmap"]
        self.assertEqual((int(width), int(height)), (64, 64))
        self.assertEqual([label for _, label in self.s.tray_menu(item)], ENTRIES)

    def launch_on_bus(self):
        """The timer on the session's bus, ended with the test."""
        app = self.s.launch(env={"DBUS_SESSION_BUS_ADDRESS": self.s.bus_address})
        self.addCleanup(lambda: app in self.s.apps and app.stop())
        return app

    def hide(self, app):
        choose(self.s, app, HIDE)
        wait_for(lambda: not app.mapped(), what="the window to be hidden")
        wait_for(lambda: self.icon_shown() or app.mapped(), what="the icon in the tray")
        self.assertFalse(app.mapped(), "the window came back: no host took the icon")

    def fresh_timers(self, starts):
        """The first hide of `starts` freshly started timers: the icon shows and stays, and
        its menu brings the window back (even starts) or quits (odd ones)."""
        for start in range(starts):
            with self.subTest(start=start):
                self.s.move(60, 60)
                app = self.launch_on_bus()
                try:
                    self.first_hide(app, quit=start % 2 == 1)
                finally:
                    if app in self.s.apps:
                        app.stop()  # a failed start leaves nothing for the next one

    def first_hide(self, app, quit):
        placed = app.geometry()
        self.hide(app)
        [item] = self.s.status_notifier_items()
        self.assert_timer_item(item)
        # A host that drops the item does so within moments; the window would then come
        # back by itself.
        hold(2.5, "the icon must stay and the window hidden")
        self.assertTrue(self.icon_shown())
        self.assertFalse(app.mapped())
        if quit:
            self.pick(1)
            self.assertEqual(app.wait_exit(10), 0)
        else:
            self.pick(0)
            wait_for(app.mapped, what="the window to come back")
            # Where it comes to rest: KWin's XWayland may map it at the corner first.
            self.assertEqual(app.steady_geometry(), placed)
        wait_for(lambda: not self.icon_shown(), what="the icon to leave the tray")

    def late_host_and_host_quitting(self, start_host, stop_host):
        """With no host running yet: a host that starts after the timer takes the icon from
        then on; one that goes away while the window is hidden brings it back."""
        app = self.launch_on_bus()
        placed = app.geometry()
        choose(self.s, app, HIDE)
        hold(1.0, "with no host the window must stay")
        self.assertTrue(app.mapped())
        start_host()
        self.hide(app)
        stop_host()
        wait_for(app.mapped, timeout=5, what="the window to come back")
        self.assertEqual(app.steady_geometry(), placed)
        self.assertTrue(app.alive())


class PanelChecks(HostChecks):
    """HostChecks for a session with a panel along the screen's bottom, PANEL pixels high,
    with the tray in it, whose real input reaches the panel and whose screen can be read;
    with the test of fresh timers that every such panel runs."""

    PANEL = 60

    def test_the_first_hide_of_fresh_timers_shows_the_icon_and_its_menu_works(self):
        self.fresh_timers(4)

    def icon_shown(self):
        """The clock face's box (x0, y0, x1, y1) in the panel, or None."""
        w, h = self.s.screen_size
        return self.s.screenshot(0, h - self.PANEL, w, self.PANEL).bounds(
            lambda c: all(abs(p - q) <= 6 for p, q in zip(c, ICON_BACKGROUND)))

    def pick(self, row):
        """Opens the icon's menu with a real right click in the panel and clicks its entry on
        the given row."""
        x0, y0, x1, y1 = self.icon_shown()
        x, y = (x0 + x1) // 2, (y0 + y1) // 2
        # The menu opens above the icon; the panel itself changes too (its clock, the icon
        # under the pointer), so it is left out.
        w, h = self.s.screen_size
        above = (max(0, x - 500), h - self.PANEL - 400, 1000, 400)
        before = self.s.screenshot(*above)
        self.s.glide(x, y)
        self.s.click(x, y, button=3)
        box = wait_for(lambda: popup_box(before, self.s.screenshot(*above)),
                       what="the icon's menu")
        rows = wait_for(lambda: len(text_rows(self.s, box)) == len(ENTRIES) and
                        text_rows(self.s, box), what="the menu's two entries")
        top, bottom = rows[row]
        self.s.glide((box[0] + box[2]) // 2, (top + bottom) // 2)
        self.s.click((box[0] + box[2]) // 2, (top + bottom) // 2)
