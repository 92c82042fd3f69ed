#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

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

}  // namespace platform::x11
