#pragma once

#include <optional>
#include <string>

// Defined by xdg/session.cpp, or none/session.cpp where the desktop is never Wayland.
namespace platform {

// The parts of the environment that decide which Qt platform the window runs on; an empty
// variable counts as unset.
struct SessionEnv {
    std::optional<std::string> qt_qpa_platform;
    std::optional<std::string> wayland_display;
    std::optional<std::string> xdg_session_type;
    std::optional<std::string> display;
};

SessionEnv read_session_env();

// Whether the desktop is a Wayland session, whichever platform the window runs on. There the
// compositor owns window moves and no compositor blends a window's opacity property the same
// way (some ignore it, some apply it), so both are handled without the window system.
bool wayland_session(const SessionEnv& env);

// The platform to run on, or nothing to leave the choice to Qt. Under Wayland a window can
// neither stay on top nor place itself, so where XWayland is there the overlay runs on xcb;
// the user's own QT_QPA_PLATFORM always wins.
std::optional<std::string> chosen_platform(const SessionEnv& env);

// Applies the choice; must run before the QApplication is built.
void choose_platform();

}  // namespace platform
