#pragma once

class QWidget;

// Defined by x11/sticky.cpp, or none/sticky.cpp where the window system has no virtual desktops
// that a window can ask to be on.
namespace platform {

// Puts the window on every virtual desktop, also after it is hidden and shown again. Does
// nothing where the window does not run on X11.
void keep_on_every_desktop(QWidget* window);

}  // namespace platform
