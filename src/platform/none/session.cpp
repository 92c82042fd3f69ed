// Where the program is built without Wayland (Windows, macOS) no desktop is a Wayland
// session, and Qt's own choice of platform stands.
#include "platform/session.h"

namespace platform {

SessionEnv read_session_env() {
    return {};
}

bool wayland_session(const SessionEnv&) {
    return false;
}

std::optional<std::string> chosen_platform(const SessionEnv&) {
    return std::nullopt;
}

void choose_platform() {}

}  // namespace platform
