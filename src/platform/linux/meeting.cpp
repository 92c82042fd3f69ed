// The meeting point's talk on a Unix socket of our own, with Qt's socket notifier on the event
// loop: the program needs nothing of QtNetwork for one local socket.
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/instance.h"

namespace platform {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A connection that says nothing is let go after this.
constexpr auto quiet_peer_limit = 5s;
constexpr int send_wait_ms = 2000;
// Answers are short lines: anything longer is not a timer's.
constexpr qsizetype longest_answer = 64;
constexpr int backlog = 8;

// A socket's address; false where the path does not fit.
bool address_of(const QString& path, sockaddr_un* address) {
    const QByteArray name = QFile::encodeName(path);
    *address = {};
    address->sun_family = AF_UNIX;
    if (name.isEmpty() || name.size() >= qsizetype(sizeof(address->sun_path))) return false;
    std::memcpy(address->sun_path, name.constData(), size_t(name.size()));
    return true;
}

// Waits for `events` on `fd` until `deadline`; false when it passed, or on an error.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, int(left));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// Writes all of `bytes` by `deadline`.
bool write_all(int fd, const QByteArray& bytes, Clock::time_point deadline) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_for(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

class SocketReply final : public Reply {
  public:
    explicit SocketReply(int fd) : fd_(fd) {}
    ~SocketReply() override {
        if (fd_ >= 0) close(fd_);
    }
    void send(const QByteArray& line) override {
        if (fd_ < 0) return;
        write_all(fd_, line, Clock::now() + std::chrono::milliseconds(send_wait_ms));
        close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

// One connection until its first line.
class Connection {
  public:
    Connection(int fd, qsizetype longest, std::function<void(Connection*)> done)
        : fd_(fd), longest_(longest), done_(std::move(done)), notifier_(fd, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_, [this] { read(); });
        quiet_.setSingleShot(true);
        QObject::connect(&quiet_, &QTimer::timeout, &notifier_, [this] { done_(this); });
        quiet_.start(quiet_peer_limit);
    }
    ~Connection() {
        if (fd_ >= 0) close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The connection's socket, given up by it.
    int take() {
        notifier_.setEnabled(false);
        return std::exchange(fd_, -1);
    }
    QByteArray line;

  private:
    void read() {
        char bytes[64];
        for (;;) {
            const ssize_t n = recv(fd_, bytes, sizeof bytes, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) break;  // closed, or failed, before a whole line
            line.append(bytes, n);
            if (const qsizetype end = line.indexOf('\n'); end >= 0 && end < longest_) {
                line.truncate(end + 1);
                // A request whose asker has gone (given up waiting) is not acted on.
                char next = 0;
                complete = recv(fd_, &next, 1, MSG_PEEK | MSG_DONTWAIT) != 0;
                break;
            }
            if (line.size() >= longest_) break;
        }
        notifier_.setEnabled(false);
        quiet_.stop();
        done_(this);
    }

  public:
    bool complete = false;

  private:
    int fd_;
    qsizetype longest_;
    std::function<void(Connection*)> done_;
    QSocketNotifier notifier_;
    QTimer quiet_;
};

class SocketServer final : public MeetingServer {
  public:
    SocketServer(int fd, QString path, qsizetype longest, Request request)
        : fd_(fd),
          path_(std::move(path)),
          longest_(longest),
          request_(std::move(request)),
          notifier_(fd, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_, [this] { accept(); });
    }
    ~SocketServer() override {
        notifier_.setEnabled(false);
        close(fd_);
        // Removed while it is still ours: the lock keeps other starts out meanwhile.
        QFile::remove(path_);
    }

  private:
    void accept() {
        for (;;) {
            const int peer = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (peer < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            // The folder is the user's alone; this says so of the peer as well.
            ucred who{};
            socklen_t size = sizeof who;
            if (getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &who, &size) != 0 ||
                who.uid != getuid()) {
                close(peer);
                continue;
            }
            auto connection = std::make_unique<Connection>(peer, longest_, [this](Connection* c) {
                QTimer::singleShot(0, &notifier_, [this, c] { finish(c); });
            });
            connections_.push_back(std::move(connection));
        }
    }

    // A connection's first line, or its end: handed on, or closed. Deferred to the event loop,
    // so that a connection never goes while its own handler runs.
    void finish(Connection* c) {
        const auto it = std::find_if(connections_.begin(), connections_.end(),
                                     [c](const auto& p) { return p.get() == c; });
        if (it == connections_.end()) return;
        std::unique_ptr<Connection> done = std::move(*it);
        connections_.erase(it);
        if (!done->complete) return;
        const int fd = done->take();
        request_(done->line, std::make_unique<SocketReply>(fd));
    }

    int fd_;
    QString path_;
    qsizetype longest_;
    Request request_;
    QSocketNotifier notifier_;
    std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace

std::unique_ptr<MeetingServer> MeetingServer::listen(const QString& server, qint64 longest,
                                                     Request request) {
    sockaddr_un address;
    if (!address_of(server, &address)) return nullptr;
    // Whatever is left of a timer that ended without closing its socket (killed, or crashed).
    unlink(address.sun_path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(address.sun_path, 0600) != 0 || ::listen(fd, backlog) != 0) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<SocketServer>(fd, server, qsizetype(longest), std::move(request));
}

Asked ask(const QString& server, const QByteArray& request, QByteArray* answer, int connect_wait_ms,
          int answer_wait_ms, const std::function<void()>& connected) {
    sockaddr_un address;
    if (!address_of(server, &address)) return Asked::nobody;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Asked::nobody;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    // A Unix socket connects at once, or is refused; a full backlog waits a little.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EAGAIN && errno != EINPROGRESS) return Asked::nobody;
        if (!wait_for(fd, POLLOUT, Clock::now() + std::chrono::milliseconds(connect_wait_ms)))
            return Asked::nobody;
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return Asked::nobody;
    }
    if (connected) connected();
    const auto deadline = Clock::now() + std::chrono::milliseconds(answer_wait_ms);
    if (!write_all(fd, request, deadline)) return Asked::gone;
    QByteArray got;
    for (;;) {
        if (!wait_for(fd, POLLIN, deadline)) return Asked::silent;
        char bytes[64];
        const ssize_t n = recv(fd, bytes, sizeof bytes, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return Asked::gone;
        got.append(bytes, n);
        if (const qsizetype end = got.indexOf('\n'); end >= 0) {
            *answer = got.left(end + 1);
            return Asked::answered;
        }
        if (got.size() > longest_answer) return Asked::gone;
    }
}

}  // namespace platform
