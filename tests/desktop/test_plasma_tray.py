"""Hiding into KDE Plasma's system tray (plasmashell's panel on KWin's virtual backend, kded5's
StatusNotifierWatcher, the timer on KWin's XWayland): the first hide of fresh timers with
the icon's menu clicked in the panel, a panel that starts after the timer, and one that quits
while the window is hidden."""

import unittest

from rig.session import SessionPerClass
from rig.wayland import PlasmaSession
from rig.menus import HIDE, choose, popup_box, text_rows
from rig.wait import hold, wait_for
from tray_hosts import ItemChecks, ICON_BACKGROUND

FRESH_STARTS = 4
PANEL = 60  # the screen's bottom rows that hold Plasma's panel


class PlasmaTray(ItemChecks, SessionPerClass, unittest.TestCase):
    SESSION = PlasmaSession

    def icon_box(self):
        """The clock face's box in the panel, or None."""
        w, h = self.s.screen_size
        return self.s.screenshot(0, h - PANEL, w, PANEL).bounds(
            lambda c: all(abs(p - q) <= 6 for p, q in zip(c, ICON_BACKGROUND)))

    def hide(self, app):
        choose(self.s, app, HIDE)
        wait_for(lambda: not app.mapped(), what="the window to be hidden")
        return wait_for(self.icon_box, what="the icon in Plasma's panel")

    def pick(self, row):
        """Opens the icon's menu with a real right click in the panel and clicks an entry."""
        x0, y0, x1, y1 = self.icon_box()
        w, h = self.s.screen_size
        # Above the panel, whose clock and hovered icon change too.
        above = (w // 2, h // 2, w // 2, h // 2 - PANEL)
        before = self.s.screenshot(*above)
        x, y = (x0 + x1) // 2, (y0 + y1) // 2
        self.s.glide(x, y)
        self.s.click(x, y, button=3)
        box = wait_for(lambda: popup_box(before, self.s.screenshot(*above)),
                       what="the icon's menu")
        rows = wait_for(lambda: len(text_rows(self.s, box)) == 2 and text_rows(self.s, box),
                        what="the menu's two entries")
        top, bottom = rows[row]
        self.s.glide((box[0] + box[2]) // 2, (top + bottom) // 2)
        self.s.click((box[0] + box[2]) // 2, (top + bottom) // 2)

    def test_the_first_hide_of_fresh_timers_shows_the_icon_and_its_menu_works(self):
        for start in range(FRESH_STARTS):
            with self.subTest(start=start):
                self.s.move(60, 60)
                app = self.launch_on_bus()
                placed = app.geometry()
                self.hide(app)
                [item] = self.s.status_notifier_items()
                self.assert_timer_item(item)
                hold(2.5, "the icon must stay and the window hidden")
                self.assertTrue(self.icon_box())
                self.assertFalse(app.mapped())
                if start % 2 == 0:
                    self.pick(0)  # "타이머 열기"
                    wait_for(app.mapped, what="the window to come back")
                    self.assertEqual(app.geometry(), placed)
                    wait_for(lambda: not self.icon_box(), what="the icon to leave the panel")
                    app.stop()
                else:
                    self.pick(1)  # "종료"
                    self.assertEqual(app.wait_exit(10), 0)
                    wait_for(lambda: not self.icon_box(), what="the icon to leave the panel")

    def test_a_panel_that_starts_late_and_one_that_quits(self):
        self.s.stop_plasmashell()
        self.addCleanup(lambda: self.s.plasmashell or self.s.start_plasmashell())
        wait_for(lambda: not self.s.host_names(), what="the panel's host to go")
        app = self.launch_on_bus()
        placed = app.geometry()
        # kded5's watcher is still there and says a host is registered; no host is.
        choose(self.s, app, HIDE)
        hold(1.0, "with no panel the window must stay")
        self.assertTrue(app.mapped())
        # The panel starts after the timer: hiding works from now on.
        self.s.start_plasmashell()
        self.hide(app)
        # The panel quits while the window is hidden: the window comes back.
        self.s.stop_plasmashell()
        wait_for(app.mapped, timeout=5, what="the window to come back")
        self.assertEqual(app.geometry(), placed)
        self.assertTrue(app.alive())


if __name__ == "__main__":
    unittest.main()
