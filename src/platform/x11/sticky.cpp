/*
 * Keeps a window on every desktop by writing two properties before each map: the sticky state,
 * merged with the states already there, and the desktop number, which replaces the old one.
 */
#include "platform/sticky.h"

#include <QWidget>

#include "platform/x11/connection.h"

namespace platform {

namespace {

// What EWMH names "every desktop" in _NET_WM_DESKTOP.
constexpr uint32_t all_desktops = 0xFFFFFFFF;

}  // namespace

void keep_on_every_desktop(QWidget* window) {
    x11::before_each_map(window, [](QWidget* w) {
        xcb_connection_t* c = x11::connection();
        if (!c) return;
        const auto win = xcb_window_t(w->winId());
        x11::add_wm_states(c, win, {"_NET_WM_STATE_STICKY"});
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, x11::atom(c, "_NET_WM_DESKTOP"),
                            XCB_ATOM_CARDINAL, 32, 1, &all_desktops);
        // xcb may hold the last change in its buffer until this.
        xcb_flush(c);
    });
}

}  // namespace platform
