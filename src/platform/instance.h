#pragma once

#include <QString>

#include <optional>

// Defined by linux/instance.cpp, windows/instance.cpp (a named pipe that the installer finds), or
// none/instance.cpp where a local server's name is not a path.
namespace platform {

// Where the timers of one user on one display or session meet.
struct MeetingPoint {
    QString server;  // the local server's name: a socket's path, or a pipe's name
    QString lock;    // the lock file that one start at a time holds while it decides
};

// The meeting point for `user` and `place`, both already safe as parts of a file name; nothing
// where there is no folder that only this user can reach.
std::optional<MeetingPoint> meeting_point(const QString& user, const QString& place);

}  // namespace platform
