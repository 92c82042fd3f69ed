#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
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

namespace platform {

// The line-by-line talk at a meeting point. A later start asks with one line and waits for
// one line back; the timer listens and answers. Defined by linux/meeting.cpp (a Unix socket of
// its own) or none/meeting.cpp (Qt's local sockets: Windows' named pipes).

// How a request went.
enum class Asked {
    nobody,    // no timer listens there
    answered,  // the answer is in `answer`
    gone,      // the timer closed the connection without an answer
    silent,    // the timer took the request but gave no answer in time
};
// Asks the timer at `server` with `request` and waits up to `answer_wait_ms` for one line;
// `connected` runs once the timer has taken the connection, before the wait.
Asked ask(const QString& server, const QByteArray& request, QByteArray* answer, int connect_wait_ms,
          int answer_wait_ms, const std::function<void()>& connected);

// Where the timer answers one request. Going without `send` closes the connection unanswered.
class Reply {
  public:
    virtual ~Reply() = default;
    // Sends `line` (waiting a short while at most for it to go out) and closes.
    virtual void send(const QByteArray& line) = 0;
};

// The timer's end of the meeting point: each connection's first line, at most `longest` bytes
// with its end, goes to `request` with where to answer it; a longer line, or none within a few
// seconds, closes the connection. Only this user reaches it.
class MeetingServer {
  public:
    using Request = std::function<void(const QByteArray& line, std::unique_ptr<Reply> reply)>;
    virtual ~MeetingServer() = default;
    // Listens at `server`, first removing what a timer that ended without closing it left
    // there; nothing where it cannot listen. Requests arrive through the event loop.
    static std::unique_ptr<MeetingServer> listen(const QString& server, qint64 longest,
                                                 Request request);
};

}  // namespace platform
