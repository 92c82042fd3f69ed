#pragma once

#include <functional>

class QObject;
class QString;

// Defined by x11/tray_window.cpp, or none/tray_window.cpp where a tray icon is no window.
namespace platform {

// Titles the windows that Qt's tray icons are on X11. They are Qt's own and untitled, so they
// would be named after the program's file; tray hosts that name their icons read this title.
// Does nothing where no such window exists.
void title_tray_windows(const QString& title);

// Runs `show` once a menu opened from a tray icon would stay open; deleting `owner` first
// cancels it. On X11 Qt makes the program inactive only a tenth of a second after the focus
// has left its focused window, as when that window hides, and then closes every open menu,
// even one opened in between: there `show` waits until no window of the program is held
// focused, as of every focus change the X server has sent it, for a second at most. Elsewhere
// it runs at once.
void when_tray_menus_stay_open(QObject* owner, std::function<void()> show);

}  // namespace platform
