"""Hiding into GNOME Shell's top bar through Debian's AppIndicator extension (GNOME Shell
headless, the timer on its XWayland): the first hide of many freshly started timers, the
icon's menu clicked in the top bar, the extension starting after the timer, and the
extension going away while the window is hidden."""

import unittest

from rig.session import SessionPerClass
from rig.wayland import APPINDICATOR_EXTENSION, GnomeShellSession
from rig.menus import HIDE, choose
from rig.wait import hold, wait_for, wait_steady
from tray_hosts import ItemChecks, icon_pixels

FRESH_STARTS = 10


class TopBar(ItemChecks):
    SESSION = GnomeShellSession

    def shown_icon(self):
        """The timer's one icon in the top bar, once the shell shows it."""
        def one():
            shown = [i for i in self.s.indicators() if i["shown"]]
            return shown[0] if len(shown) == 1 else None
        return wait_for(one, what="the icon in the top bar")

    def hide(self, app):
        choose(self.s, app, HIDE)
        wait_for(lambda: not app.mapped(), what="the window to be hidden")
        wait_for(lambda: app.mapped() or any(i["shown"] for i in self.s.indicators()),
                 what="the icon in the top bar")
        self.assertFalse(app.mapped(), "the window came back: no host took the icon")
        return self.shown_icon()

    def pick(self, label):
        """Opens the icon's menu with a real click in the top bar and clicks an entry."""
        self.s.open_shell_pointer()
        # The bar makes room for the remote session's indicator with a slide.
        x, y, w, h = wait_steady(lambda: self.shown_icon()["box"], what="the icon's place")
        self.s.click_in_top_bar(x + w / 2, y + h / 2)
        # Open, and laid out: its entries have their places.
        menu = wait_for(lambda: next((i for i in self.s.indicators() if i["open"] and all(
            e["box"][0] is not None for e in i["entries"])), None), what="the icon's menu")
        [entry] = [e for e in menu["entries"] if e["label"] == label]
        x, y, w, h = entry["box"]
        self.s.click_in_top_bar(x + w / 2, y + h / 2)



class FreshTimers(TopBar, SessionPerClass, unittest.TestCase):
    def test_the_first_hide_of_fresh_timers_shows_the_icon_and_its_menu_works(self):
        for start in range(FRESH_STARTS):
            with self.subTest(start=start):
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
        x, y, w, h = self.shown_icon()["box"]
        # The extension shows the icon's place first and its image once it has read it.
        wait_for(lambda: icon_pixels(self.s.screenshot(x, y, w, h)) > 100,
                 what="the clock face in the top bar")
        # A host that drops the item does so within moments; the window would then come
        # back by itself.
        hold(2.5, "the icon must stay and the window hidden")
        self.shown_icon()
        self.assertFalse(app.mapped())
        if quit:
            self.pick("종료")
            self.assertEqual(app.wait_exit(10), 0)
        else:
            self.pick("타이머 열기")
            wait_for(app.mapped, what="the window to come back")
            # Where it comes to rest: KWin's XWayland may map it at the corner first.
            self.assertEqual(app.steady_geometry(), placed)
        wait_for(lambda: not self.s.indicators(), what="the icon to leave")


class ExtensionComingAndGoing(TopBar, SessionPerClass, unittest.TestCase):
    """A session of its own: the extension that this test turns off and on is not left to
    settle for another test."""

    def set_extension(self, enabled):
        verb = "enableExtension" if enabled else "disableExtension"
        self.s.eval(f"Main.extensionManager.{verb}('{APPINDICATOR_EXTENSION}')")

    def test_an_extension_that_starts_late_and_one_that_goes_away(self):
        self.set_extension(False)
        wait_for(lambda: not self.s.status_notifier_host(), what="the tray to go")
        app = self.launch_on_bus()
        placed = app.geometry()
        # No host: the window stays.
        choose(self.s, app, HIDE)
        hold(1.0, "with no tray the window must stay")
        self.assertTrue(app.mapped())
        # The extension starts after the timer: hiding works from now on.
        self.set_extension(True)
        wait_for(self.s.status_notifier_host, what="the extension's tray")
        self.hide(app)
        # The extension goes away while the window is hidden: the window comes back.
        self.set_extension(False)
        wait_for(app.mapped, timeout=5, what="the window to come back")
        self.assertEqual(app.steady_geometry(), placed)
        self.assertTrue(app.alive())


if __name__ == "__main__":
    unittest.main()
