// Only X11 needs window properties for this; elsewhere the window is where the desktop puts it.
#include "platform/sticky.h"

namespace platform {

void keep_on_every_desktop(QWidget*) {}

}  // namespace platform
