"""Hiding into a StatusNotifierItem tray (waybar's, under sway, on the XWayland route): the
item's name, title, tooltip and icon, its menu driven over com.canonical.dbusmenu, a tray
that starts after the first hide, and one that goes away while the window is hidden."""

import unittest

from rig.session import SessionPerClass
from rig.sway import SwaySession, WAYBAR_HEIGHT
from rig.menus import HIDE, QUICK_START, choose
from rig.screen import SCREEN
from rig.wait import hold, wait_for

ICON_BACKGROUND = (0x1A, 0x1A, 0x2E)


class StatusNotifierTray(SessionPerClass, unittest.TestCase):
    SESSION = SwaySession

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.s.start_session_bus()

    def launch(self):
        self.s.glide(60, 60)
        app = self.s.launch(env={"DBUS_SESSION_BUS_ADDRESS": self.s.bus_address})
        self.addCleanup(lambda: app.alive() and app.stop())
        return app

    def hide(self, app):
        choose(self.s, app, HIDE)
        wait_for(lambda: not app.mapped(), what="the window to be hidden")
        return wait_for(lambda: self.s.status_notifier_items(), what="the item in the tray")

    def icon_pixels_in_the_bar(self):
        bar = self.s.screenshot(SCREEN[0] - 200, SCREEN[1] - WAYBAR_HEIGHT, 200, WAYBAR_HEIGHT)
        return bar.count(lambda c: all(abs(p - q) <= 6 for p, q in zip(c, ICON_BACKGROUND)))

    def test_the_item_its_menu_and_coming_back(self):
        self.s.start_waybar()
        self.addCleanup(self.s.stop_waybar)
        app = self.launch()
        choose(self.s, app, QUICK_START, sub=1)
        [item] = self.hide(app)
        self.assertEqual(str(item["Id"]), "타이머")
        self.assertEqual(str(item["Title"]), "플로팅 타이머")
        self.assertEqual(str(item["ToolTip"][2]), "플로팅 타이머")
        [(width, height, _argb)] = item["IconPixmap"]
        self.assertEqual((int(width), int(height)), (64, 64))
        # waybar draws it: the clock face's dark ground shows in the bar.
        wait_for(lambda: self.icon_pixels_in_the_bar() > 100, what="the icon in waybar")
        self.assertEqual([label for _, label in self.s.tray_menu(item)], ["타이머 열기", "종료"])
        hold(1.5, "the countdown goes on while hidden")
        self.s.click_tray_entry(item, 1)
        wait_for(app.mapped, what="the window to come back")
        wait_for(lambda: any(app.shows(f"00:{n:02d}") for n in range(50, 58)),
                 what="the countdown's digits")
        wait_for(lambda: not self.s.status_notifier_items(), what="the item to leave the tray")
        wait_for(lambda: self.icon_pixels_in_the_bar() == 0, what="the icon to leave waybar")
        # Hidden again, a fresh item quits the program from its second entry.
        [again] = self.hide(app)
        self.assertNotEqual(again["service"], item["service"], "the item was not made afresh")
        self.s.click_tray_entry(again, 2)
        self.assertEqual(app.wait_exit(10), 0)

    def test_a_tray_that_starts_late_and_one_that_goes_away(self):
        app = self.launch()
        placed = app.geometry()
        # No tray yet: the window stays.
        choose(self.s, app, HIDE)
        hold(0.8, "with no tray the window must stay")
        self.assertTrue(app.mapped())
        # The panel starts after the first try: hiding works from now on.
        self.s.start_waybar()
        self.hide(app)
        # The panel goes away: the window comes back where it was.
        self.s.stop_waybar()
        wait_for(app.mapped, timeout=5, what="the window to come back")
        self.assertEqual(app.geometry()[2:], placed[2:])
        self.assertTrue(app.alive())


if __name__ == "__main__":
    unittest.main()
