// Without X11 Qt's tray icon is no window of its own: there is nothing to title.
#include "platform/tray_window.h"

namespace platform {

void title_tray_windows(const QString&) {}

}  // namespace platform
