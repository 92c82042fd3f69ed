"""The Xfce panel on the session's X server, with its system tray plugin, which is an XEmbed
tray and a StatusNotifier watcher and host in one (it owns no host name), run as the
unprivileged user with a session bus of the user's own; xfconfd, which holds the panel's
settings, starts on that bus when the panel asks for it."""

import os
import tempfile

from .processes import end
from .session import Session
from .status_notifier import StatusNotifierBus, start_user_bus
from .wait import wait_for
from .wayland import wayland_user

PANEL_HEIGHT = 32

# One panel along the screen's bottom holding nothing but the system tray.
PANEL_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="{size}"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


class XfceSession(StatusNotifierBus, Session):
    """Xvfb and openbox as in Session, with the Xfce panel as the tray instead of trayer."""

    def __init__(self, **kw):
        super().__init__(tray=False, **kw)
        self.panel = None

    def start(self):
        super().start()
        uid, gid = wayland_user()
        self.as_user = ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups"]
        self.user_home = tempfile.mkdtemp(prefix="ft-xfce-")
        settings = os.path.join(self.user_home, ".config", "xfce4", "xfconf",
                                "xfce-perchannel-xml")
        os.makedirs(settings)
        with open(os.path.join(settings, "xfce4-panel.xml"), "w") as f:
            f.write(PANEL_SETTINGS.format(size=PANEL_HEIGHT))
        for root, dirs, files in os.walk(self.user_home):
            for name in dirs + files + [""]:
                os.chown(os.path.join(root, name), uid, gid)
        self.user_env = {"HOME": self.user_home, "XDG_RUNTIME_DIR": self.user_home,
                         "PATH": "/usr/bin:/bin", "DISPLAY": self.display_name}
        self.bus_address = start_user_bus(self, self.user_env, self.user_home)
        self.user_env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        self.start_panel()

    def start_panel(self):
        """xfce4-panel, once its tray is a StatusNotifier host and an XEmbed tray."""
        log = open(os.path.join(self.user_home, "xfce4-panel.log"), "ab")
        self.panel = self._spawn(self.as_user + ["xfce4-panel", "--disable-wm-check"],
                                 env=self.user_env, stdout=log, stderr=log)
        log.close()
        wait_for(self.status_notifier_host, timeout=30, what="the Xfce panel's tray")
        wait_for(lambda: self._selection_owned("_NET_SYSTEM_TRAY_S0"), what="its XEmbed tray")
        return self.panel

    def stop_panel(self):
        end(self.panel.pid)
        self._pids.remove(self.panel.pid)
        self.panel = None
        wait_for(lambda: not self._selection_owned("_NET_SYSTEM_TRAY_S0"), what="the panel gone")
