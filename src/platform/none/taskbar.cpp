// Only X11 needs a window property for this; elsewhere the window keeps whatever taskbar entry
// Qt's window flags give it.
#include "platform/taskbar.h"

namespace platform {

void keep_out_of_taskbar(QWidget*) {}

bool owned_windows_can_minimise() {
    return true;
}

}  // namespace platform
