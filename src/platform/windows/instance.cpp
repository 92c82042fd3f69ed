// Windows' named pipes share one name space across the machine. The pipe is named after the
// user's security identifier and the Windows session's number, which the installer reads from
// Windows the same way, so it finds the timer whatever the environment says; the server admits
// only its user, and the lock sits in the user's own temporary folder.
#include "platform/instance.h"

#include <QDir>

#include <windows.h>

#include "platform/windows/user_sid.h"

namespace platform {

std::optional<MeetingPoint> meeting_point(const QString& user, const QString& place) {
    DWORD session = 0;
    const QString sid = windows::user_sid();
    // Without them, the names from the environment: later starts still meet, an installer
    // does not find the timer and stops at the file in use.
    const QString name = !sid.isEmpty() && ProcessIdToSessionId(GetCurrentProcessId(), &session)
                             ? "floating-timer-" + sid + "-" + QString::number(session)
                             : "floating-timer-" + user + "-" + place;
    return MeetingPoint{name, QDir::tempPath() + "/" + name + ".lock"};
}

}  // namespace platform
