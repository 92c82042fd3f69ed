#pragma once

#include <QImage>
#include <QString>

#include <memory>

#include "services/tray.h"

class QMenu;

// The tray of today's desktops (KDE, GNOME's AppIndicator extension, waybar, the Xfce panel):
// an item on the D-Bus session bus that a StatusNotifierWatcher lists, with its menu served
// over com.canonical.dbusmenu. Ours rather than Qt's: Qt names the item after the program's
// file and decides once per process whether such a tray exists.
namespace services {

// Whether a StatusNotifierWatcher runs on the session bus with a host registered, now.
bool status_notifier_host();

// An item that shows `image`, is called `name`, is titled `title` (its tooltip too) and
// offers `menu`'s actions. Triggered actions run from the event loop, never inside the
// D-Bus call that chose them, so they may release the icon.
std::unique_ptr<TrayIcon> make_status_notifier_icon(const QString& name, const QImage& image,
                                                    const QString& title,
                                                    std::unique_ptr<QMenu> menu);

}  // namespace services
