// The desktops of freedesktop.org, whose sessions are X11 or Wayland: the session's kind is read
// from the environment, as the session sets it, before any window system is reached.
#include "platform/session.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>

namespace platform {

namespace {
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}
}  // namespace

SessionEnv read_session_env() {
    return {variable("QT_QPA_PLATFORM"), variable("WAYLAND_DISPLAY"), variable("XDG_SESSION_TYPE"),
            variable("DISPLAY")};
}

bool wayland_session(const SessionEnv& env) {
    return env.wayland_display || env.xdg_session_type == "wayland";
}

std::optional<std::string> chosen_platform(const SessionEnv& env) {
    if (env.qt_qpa_platform) return std::nullopt;
    if (wayland_session(env) && env.display) return "xcb";
    return std::nullopt;
}

void choose_platform() {
    if (const auto platform = chosen_platform(read_session_env()))
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platform));
}

}  // namespace platform
