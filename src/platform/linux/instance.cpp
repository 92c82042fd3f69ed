#include "platform/instance.h"

#include <QByteArray>
#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

namespace {

// A socket's path must fit in sockaddr_un's 108 bytes with its end.
constexpr int longest_socket_path = 100;

// A folder of this user's alone: a real folder (not a link), theirs, that no one else can
// enter or change.
bool private_folder(const QByteArray& path) {
    struct stat st {};
    if (path.isEmpty() || !path.startsWith('/') || lstat(path.constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// The user's runtime folder, where a session's sockets belong.
QString runtime_folder() {
    const QByteArray path = qgetenv("XDG_RUNTIME_DIR");
    return private_folder(path) ? QString::fromLocal8Bit(path) : QString();
}

// Else a folder of the user's own in the shared temporary folder. One that someone else made,
// or that others can reach, is not used.
QString own_temporary_folder() {
    const QByteArray path =
        QDir::tempPath().toLocal8Bit() + "/floating-timer-" + QByteArray::number(getuid());
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return {};
    return private_folder(path) ? QString::fromLocal8Bit(path) : QString();
}

std::optional<MeetingPoint> in(const QString& folder, const QString& place) {
    if (folder.isEmpty()) return std::nullopt;
    const QString base = folder + "/floating-timer-" + place;
    const QString socket = base + ".socket";
    if (socket.toLocal8Bit().size() > longest_socket_path) return std::nullopt;
    return MeetingPoint{socket, base + ".lock"};
}

}  // namespace

// The folder is the user's own, so the user needs no place in the name.
std::optional<MeetingPoint> meeting_point(const QString&, const QString& place) {
    if (auto point = in(runtime_folder(), place)) return point;
    return in(own_temporary_folder(), place);
}

}  // namespace platform
