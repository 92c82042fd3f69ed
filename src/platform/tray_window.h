#pragma once

class QString;

// Defined by x11/tray_window.cpp, or none/tray_window.cpp where a tray icon is no window.
namespace platform {

// Titles the windows that Qt's tray icons are on X11. They are Qt's own and untitled, so they
// would be named after the program's file; tray hosts that name their icons read this title.
// Does nothing where no such window exists.
void title_tray_windows(const QString& title);

}  // namespace platform
