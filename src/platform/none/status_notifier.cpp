// Where no desktop runs a StatusNotifier host (Windows, macOS), Qt's own tray is the only one.
#include "platform/status_notifier.h"

#include <QMenu>

namespace platform {

std::unique_ptr<StatusNotifierHosts> follow_status_notifier_hosts() {
    return nullptr;
}

std::unique_ptr<TrayIcon> make_status_notifier_icon(const QString&, const QImage&, const QString&,
                                                    std::unique_ptr<QMenu>) {
    return nullptr;
}

}  // namespace platform
