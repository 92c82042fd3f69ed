// Where a local server's name is not a path, as with Windows' named pipes: one name space for
// the whole machine, so the user is part of the name (and the server admits only its user),
// and the lock sits in the user's own temporary folder.
#include "platform/instance.h"

#include <QDir>

namespace platform {

std::optional<MeetingPoint> meeting_point(const QString& user, const QString& place) {
    const QString name = "floating-timer-" + user + "-" + place;
    return MeetingPoint{name, QDir::tempPath() + "/" + name + ".lock"};
}

}  // namespace platform
