#pragma once

#include <QImage>
#include <QString>

#include <memory>

#include "services/tray.h"

class QMenu;

// The tray of today's desktops (KDE, GNOME's AppIndicator extension, waybar, the Xfce panel):
// an item on the D-Bus session bus that a StatusNotifierWatcher lists, with its menu served
// over com.canonical.dbusmenu. Ours rather than Qt's: Qt names the item after the program's
// file and decides once per process whether such a tray exists. Defined by
// linux/status_notifier.cpp, or none/status_notifier.cpp where no desktop has such a tray.
namespace platform {

// Whether a StatusNotifierWatcher runs on the session bus with a host registered, now.
bool status_notifier_host();

// An item that shows `image`, is called `name`, is titled `title` (its tooltip too) and
// offers `menu`'s actions. Triggered actions run from the event loop, never inside the
// D-Bus call that chose them, so they may release the icon. None where the system has no such
// tray, as status_notifier_host() says there.
std::unique_ptr<services::TrayIcon> make_status_notifier_icon(const QString& name,
                                                              const QImage& image,
                                                              const QString& title,
                                                              std::unique_ptr<QMenu> menu);

}  // namespace platform
