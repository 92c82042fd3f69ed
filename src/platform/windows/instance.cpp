// Windows' named pipes share one name space across the machine. The pipe is named after the
// user's security identifier and the Windows session's number, which the installer reads from
// Windows the same way, so it finds the timer whatever the environment says; the server admits
// only its user, and the lock sits in the user's own temporary folder.
#include "platform/instance.h"

#include <QDir>

#include <windows.h>

#include <sddl.h>

#include <vector>

namespace platform {

namespace {

QString user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    QString sid;
    wchar_t* text = nullptr;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        sid = QString::fromWCharArray(text);
        LocalFree(text);
    }
    CloseHandle(token);
    return sid;
}

}  // namespace

std::optional<MeetingPoint> meeting_point(const QString& user, const QString& place) {
    DWORD session = 0;
    const QString sid = user_sid();
    // Without them, the names from the environment: later starts still meet, an installer
    // does not find the timer and stops at the file in use.
    const QString name = !sid.isEmpty() && ProcessIdToSessionId(GetCurrentProcessId(), &session)
                             ? "floating-timer-" + sid + "-" + QString::number(session)
                             : "floating-timer-" + user + "-" + place;
    return MeetingPoint{name, QDir::tempPath() + "/" + name + ".lock"};
}

}  // namespace platform
