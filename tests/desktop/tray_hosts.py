"""What every StatusNotifier tray host's test checks of the item that the timer puts there,
read off the session's bus as the host reads it."""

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
