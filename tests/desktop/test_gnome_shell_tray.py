"""Hiding into GNOME Shell's top bar through Debian's AppIndicator extension (GNOME Shell
headless, the timer on its XWayland): the first hide of many freshly started timers, the
icon's menu clicked in the top bar, the extension starting after the timer, and the
extension going away while the window is hidden."""

import unittest

from rig.session import SessionPerClass
from rig.gnome_shell import APPINDICATOR_EXTENSION, GnomeShellSession
from rig.wait import wait_for, wait_steady
from tray_hosts import ENTRIES, HostChecks, icon_pixels


class TopBar(HostChecks):
    SESSION = GnomeShellSession

    def indicator(self):
        """The timer's one icon in the top bar, mapped and laid out, or None."""
        shown = [i for i in self.s.indicators() if i["shown"] and None not in i["box"]]
        return shown[0] if len(shown) == 1 else None

    def icon_shown(self):
        """The timer's one icon in the top bar, drawn, or None."""
        icon = self.indicator()
        if icon is None:
            return None
        # The extension shows the icon's place first and its image once it has read it.
        x, y, w, h = icon["box"]
        return icon if icon_pixels(self.s.screenshot(x, y, w, h)) > 100 else None

    def pick(self, row):
        """Opens the icon's menu with a real click in the top bar and clicks an entry."""
        self.s.open_shell_pointer()
        # The bar makes room for the remote session's indicator with a slide.
        box = wait_steady(lambda: (self.indicator() or {}).get("box"), what="the icon's place")
        self.assertIsNotNone(box, "the icon left the top bar")
        x, y, w, h = box
        self.s.click_in_top_bar(x + w / 2, y + h / 2)
        # Open, and laid out: its entries have their places.
        menu = wait_for(lambda: next((i for i in self.s.indicators() if i["open"] and all(
            e["box"][0] is not None for e in i["entries"])), None), what="the icon's menu")
        self.assertEqual([e["label"] for e in menu["entries"]], ENTRIES)
        x, y, w, h = menu["entries"][row]["box"]
        self.s.click_in_top_bar(x + w / 2, y + h / 2)


class FreshTimers(TopBar, SessionPerClass, unittest.TestCase):
    def test_the_first_hide_of_fresh_timers_shows_the_icon_and_its_menu_works(self):
        self.fresh_timers(10)


class ExtensionComingAndGoing(TopBar, SessionPerClass, unittest.TestCase):
    """A session of its own: the extension that this test turns off and on is not left to
    settle for another test."""

    def set_extension(self, enabled):
        verb = "enableExtension" if enabled else "disableExtension"
        self.s.eval(f"Main.extensionManager.{verb}('{APPINDICATOR_EXTENSION}')")
        wait_for(lambda: self.s.status_notifier_host() == enabled,
                 what=f"the extension's tray {'up' if enabled else 'gone'}")

    def test_an_extension_that_starts_late_and_one_that_goes_away(self):
        self.set_extension(False)
        self.late_host_and_host_quitting(lambda: self.set_extension(True),
                                         lambda: self.set_extension(False))


if __name__ == "__main__":
    unittest.main()
