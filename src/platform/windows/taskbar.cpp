// A tool window has no taskbar button and no place in Alt+Tab; Qt makes it one with
// WS_EX_TOOLWINDOW, which also holds after the window is hidden and shown again.
#include "platform/taskbar.h"

#include <QWidget>

namespace platform {

void keep_out_of_taskbar(QWidget* window) {
    if (window) window->setWindowFlag(Qt::Tool, true);
}

// A window with an owner has no taskbar button; minimised, only its owner's would restore it.
bool owned_windows_can_minimise() {
    return false;
}

}  // namespace platform
