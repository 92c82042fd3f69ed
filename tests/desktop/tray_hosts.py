"""What every StatusNotifier tray host's test checks of the item that the timer puts there,
read off the session's bus as the host reads it."""

from rig.menus import HIDE, choose, popup_box, text_rows
from rig.wait import hold, wait_for

ICON_BACKGROUND = (0x1A, 0x1A, 0x2E)  # the clock face's ground


def icon_pixels(image):
    """How many pixels of the clock face's ground an image of a panel shows."""
    return image.count(lambda c: all(abs(p - q) <= 6 for p, q in zip(c, ICON_BACKGROUND)))


class ItemChecks:
    """A mixin for a test class whose session (self.s) reads a StatusNotifier tray."""

    def assert_timer_item(self, item):
        """The item is the timer's: its name, title, tooltip, image and menu."""
        self.assertEqual(str(item["Id"]), "타이머")
        self.assertEqual(str(item["Title"]), "플로팅 타이머")
        self.assertEqual(str(item["ToolTip"][2]), "플로팅 타이머")
        [(width, height, _argb)] = item["IconPixmap"]
        self.assertEqual((int(width), int(height)), (64, 64))
        self.assertEqual([label for _, label in self.s.tray_menu(item)], ["타이머 열기", "종료"])

    def launch_on_bus(self):
        """The timer on the session's bus, ended with the test."""
        app = self.s.launch(env={"DBUS_SESSION_BUS_ADDRESS": self.s.bus_address})
        self.addCleanup(lambda: app in self.s.apps and app.stop())
        return app


class PanelChecks(ItemChecks):
    """A mixin for a test class whose session has a panel along the screen's bottom, PANEL
    pixels high, with the tray in it, and whose input reaches the panel."""

    PANEL = 60

    def icon_box(self):
        """The clock face's box (x0, y0, x1, y1) in the panel, or None."""
        w, h = self.s.screen_size
        return self.s.screenshot(0, h - self.PANEL, w, self.PANEL).bounds(
            lambda c: all(abs(p - q) <= 6 for p, q in zip(c, ICON_BACKGROUND)))

    def hide(self, app):
        choose(self.s, app, HIDE)
        wait_for(lambda: not app.mapped(), what="the window to be hidden")
        icon = wait_for(lambda: self.icon_box() or app.mapped(), what="the icon in the panel")
        self.assertFalse(app.mapped(), "the window came back: no host took the icon")
        return icon

    def pick(self, row):
        """Opens the icon's menu with a real right click in the panel and clicks its entry on
        the given row."""
        x0, y0, x1, y1 = self.icon_box()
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
        rows = wait_for(lambda: len(text_rows(self.s, box)) == 2 and text_rows(self.s, box),
                        what="the menu's two entries")
        top, bottom = rows[row]
        self.s.glide((box[0] + box[2]) // 2, (top + bottom) // 2)
        self.s.click((box[0] + box[2]) // 2, (top + bottom) // 2)

    def fresh_timers(self, starts):
        """The first hide of `starts` freshly started timers: the icon shows in the panel and
        stays, and its menu brings the window back (even starts) or quits (odd ones)."""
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
        hold(2.5, "the icon must stay and the window hidden")
        self.assertTrue(self.icon_box())
        self.assertFalse(app.mapped())
        if quit:
            self.pick(1)  # "종료"
            self.assertEqual(app.wait_exit(10), 0)
        else:
            self.pick(0)  # "타이머 열기"
            wait_for(app.mapped, what="the window to come back")
            # Where it comes to rest: KWin's XWayland may map it at the corner first.
            self.assertEqual(app.steady_geometry(), placed)
        wait_for(lambda: not self.icon_box(), what="the icon to leave the panel")

    def late_panel_and_panel_quitting(self, stop_panel, start_panel):
        """A panel that starts after the timer takes the icon from then on; one that quits
        while the window is hidden brings it back."""
        app = self.launch_on_bus()
        placed = app.geometry()
        choose(self.s, app, HIDE)
        hold(1.0, "with no panel the window must stay")
        self.assertTrue(app.mapped())
        start_panel()
        self.hide(app)
        stop_panel()
        wait_for(app.mapped, timeout=5, what="the window to come back")
        self.assertEqual(app.steady_geometry(), placed)
        self.assertTrue(app.alive())
