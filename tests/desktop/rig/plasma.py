"""KDE Plasma's shell on KWin's virtual backend, with its panel's system tray as the
StatusNotifier host."""

import os
import subprocess

from .kwin import KWinSession
from .processes import end
from .screen import DESKTOP
from .status_notifier import StatusNotifierBus
from .wait import wait_for

class PlasmaSession(StatusNotifierBus, KWinSession):
    """KDE Plasma's shell on KWin's virtual backend: kded5, whose module is the
    StatusNotifierWatcher, and plasmashell with its default panel along the bottom, whose
    system tray is the host, each run as the user on Wayland. Every input is KWin's fake input;
    the screen is KWin's picture of it. The activation environment is set first, so that the
    services the shell starts on the bus (kactivitymanagerd) find the compositor."""


    def __init__(self, **kw):
        super().__init__(fake_input=True, **kw)
        self.plasmashell = None

    def plasma_env(self):
        return {"XDG_RUNTIME_DIR": self.runtime_dir, "HOME": self.runtime_dir,
                "PATH": "/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
                "WAYLAND_DISPLAY": f"wayland-{self.NAME}", "QT_QPA_PLATFORM": "wayland",
                "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "KDE",
                "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5"}

    def start(self):
        super().start()
        env = self.plasma_env()
        subprocess.run(self.as_user + ["dbus-update-activation-environment", *env],
                       env=env, check=True, timeout=30)
        with open(os.path.join(self.runtime_dir, "kded5.log"), "wb") as log:
            self._spawn(self.as_user + ["kded5"], env=env, stdout=log, stderr=log)
        wait_for(lambda: "org.kde.StatusNotifierWatcher" in map(str, self._bus().list_names()),
                 timeout=30, what="kded5's StatusNotifierWatcher")
        self.start_plasmashell()

    def start_plasmashell(self):
        """plasmashell, once its system tray is a host and its panel is on the screen."""
        log = open(os.path.join(self.runtime_dir, "plasmashell.log"), "ab")
        self.plasmashell = self._spawn(self.as_user + ["plasmashell", "--no-respawn"],
                                       env=self.plasma_env(), stdout=log, stderr=log)
        log.close()
        wait_for(self.host_names, timeout=60, what="plasmashell's system tray")
        w, h = self.screen_size
        wait_for(lambda: self.screenshot(0, h - 2, w, 1).count(lambda c: c != DESKTOP) > w // 2,
                 timeout=60, what="Plasma's panel on the screen")

    def stop_plasmashell(self):
        end(self.plasmashell.pid)
        self._pids.remove(self.plasmashell.pid)
        self.plasmashell = None
