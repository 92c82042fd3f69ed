#pragma once

#include <memory>

#include "platform/tray.h"

namespace platform {
class StatusNotifierHosts;
}

namespace tray {

// Our StatusNotifier item where a StatusNotifier host runs, Qt's XEmbed icon elsewhere; both
// on the UI thread's event loop. It follows the hosts from follow() on, which the timer calls
// once its window is shown, well before the user can hide it.
class QtTray final : public platform::Tray {
  public:
    QtTray();
    ~QtTray() override;
    void follow() override;
    bool available() const override;
    std::unique_ptr<platform::TrayIcon> create(const QString& name, const QImage& image,
                                               const QString& title,
                                               std::unique_ptr<QMenu> menu) override;

  private:
    std::unique_ptr<platform::StatusNotifierHosts> hosts_;
};

}  // namespace tray
