// Where no desktop runs a StatusNotifier host (Windows, macOS), Qt's own tray is the only one.
#include "platform/status_notifier.h"

#include <QMenu>

namespace platform {

bool status_notifier_host() {
    return false;
}

std::unique_ptr<services::TrayIcon> make_status_notifier_icon(const QString&, const QImage&,
                                                              const QString&,
                                                              std::unique_ptr<QMenu>) {
    return nullptr;
}

}  // namespace platform
