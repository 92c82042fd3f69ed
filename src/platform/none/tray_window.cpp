// Without X11 Qt's tray icon is no window of its own: there is nothing to title, and nothing
// closes its menu behind the user's back.
#include "platform/tray_window.h"

namespace platform {

void title_tray_windows(const QString&) {}

void when_tray_menus_stay_open(QObject*, std::function<void()> show) {
    show();
}

}  // namespace platform
