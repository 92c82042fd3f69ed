#pragma once

class QWidget;

// Defined by x11/taskbar.cpp, windows/taskbar.cpp, or none/taskbar.cpp where Qt's window flags
// are all there is.
namespace platform {

// Keeps the window out of taskbars and pagers, also after it is hidden and shown again (an X11
// window manager drops these states whenever the window is withdrawn); on Windows it is a tool
// window. Does nothing elsewhere.
void keep_out_of_taskbar(QWidget* window);

// Whether a window that belongs to another (the program's dialog belongs to the timer) comes
// back from being minimised by a taskbar button of its own. On Windows it has none, and the
// timer has none either, so a minimised dialog could never be brought back.
bool owned_windows_can_minimise();

}  // namespace platform
