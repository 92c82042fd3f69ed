#pragma once

class QWidget;

// Defined by windows/activation.cpp, or none/activation.cpp where Qt's window flags are all
// there is.
namespace platform {

// Makes the window one that the system never activates: not on a click, and not when the
// window above it (the user's own, or one of the program's dialogs) closes or is minimised.
// Qt's Qt::WindowDoesNotAcceptFocus covers the click only.
void never_activate(QWidget* window);

}  // namespace platform
