#pragma once

#include <QImage>
#include <QString>

#include <memory>

#include "platform/tray.h"

class QMenu;

// The tray of today's desktops (KDE, GNOME's AppIndicator extension, waybar, the Xfce panel):
// an item on the D-Bus session bus that a StatusNotifierWatcher lists, with its menu served
// over com.canonical.dbusmenu. Ours rather than Qt's: Qt names the item after the program's
// file and decides once per process whether such a tray exists. Defined by linux/ (the item in
// status_notifier.cpp, its menu in dbus_menu.cpp, the hosts' follower in
// status_notifier_hosts.cpp), or none/status_notifier.cpp where no desktop has such a tray.
//
// Nothing here waits on the bus: what is known comes from its signals and from calls whose
// answers arrive later on the event loop, so a slow or hung watcher never holds up the UI.
namespace platform {

// What the session bus has told of its StatusNotifier watcher and hosts so far.
class StatusNotifierHosts {
  public:
    virtual ~StatusNotifierHosts() = default;
    // Whether a host runs now: one owns an org.kde.StatusNotifierHost-* name, or the watcher
    // says one is registered and no host has left since it said so.
    virtual bool host() const = 0;
    // Whether a watcher owns its name now.
    virtual bool watcher() const = 0;
};

// Starts following the session bus's hosts; none where the system has no such tray.
std::unique_ptr<StatusNotifierHosts> follow_status_notifier_hosts();

// An item that shows `image`, is called `name`, is titled `title` (its tooltip too) and
// offers `menu`'s actions. It is taken once the watcher lists it. Triggered actions run from
// the event loop, never inside the D-Bus call that chose them, so they may release the icon.
// None where the system has no such tray.
std::unique_ptr<TrayIcon> make_status_notifier_icon(const QString& name, const QImage& image,
                                                    const QString& title,
                                                    std::unique_ptr<QMenu> menu);

}  // namespace platform
