#include "platform/taskbar.h"

#include <QWidget>

#include "platform/x11/connection.h"

namespace platform {

void keep_out_of_taskbar(QWidget* window) {
    x11::before_each_map(window, [](QWidget* w) {
        xcb_connection_t* c = x11::connection();
        if (!c) return;
        x11::add_wm_states(c, xcb_window_t(w->winId()),
                           {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
        xcb_flush(c);
    });
}

// A window manager lists every window that is not transient for another, the dialog too.
bool owned_windows_can_minimise() {
    return true;
}

}  // namespace platform
