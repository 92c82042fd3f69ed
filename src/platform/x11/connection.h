#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

class QWidget;

// What the X11 implementations share: Qt's own connection to the X server.
namespace platform::x11 {

// Qt's connection, or none when the program does not run on X11.
xcb_connection_t* connection();

// A reply of the X server, which the caller frees.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The atom of `name`, created if the server has none yet; XCB_ATOM_NONE when the server does
// not answer. A round trip to the server.
xcb_atom_t atom(xcb_connection_t* c, const std::string& name);

// Adds `states` to the window's _NET_WM_STATE, keeping those it has. For a window about to be
// mapped: Qt merges what it finds there with its own states when it maps the window.
void add_wm_states(xcb_connection_t* c, xcb_window_t window,
                   std::initializer_list<const char*> states);

// Calls `set_up` each time the window is about to be mapped, while the properties that a
// window manager reads at the map can still be set: an X11 window manager drops its states
// whenever the window is withdrawn, as hiding it does.
void before_each_map(QWidget* window, std::function<void(QWidget*)> set_up);

}  // namespace platform::x11
