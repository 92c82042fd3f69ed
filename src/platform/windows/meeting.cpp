// The meeting point's talk on a named pipe of our own, through Win32 with overlapped I/O and
// Qt's event notifier on the event loop: the program needs nothing of QtNetwork for one pipe.
// The pipe admits only this user; the installer (windows/installer.nsi) talks to it too.
#include <QTimer>
#include <QWinEventNotifier>

#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "platform/instance.h"
#include "platform/windows/user_sid.h"

namespace platform {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A connection that says nothing is let go after this.
constexpr auto quiet_peer_limit = 5s;
constexpr DWORD send_wait_ms = 2000;
// Answers are short lines: anything longer is not a timer's.
constexpr int longest_answer = 64;
constexpr DWORD pipe_buffer = 512;

std::wstring pipe_path(const QString& server) {
    return (QStringLiteral("\\\\.\\pipe\\") + server).toStdWString();
}

DWORD left_of(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? DWORD(left) : 0;
}

// One overlapped operation's state: the structure and its event.
struct Overlapped {
    Overlapped() { io.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Overlapped() {
        if (io.hEvent) CloseHandle(io.hEvent);
    }
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;
    void reset() {
        HANDLE event = io.hEvent;
        io = {};
        io.hEvent = event;
        ResetEvent(event);
    }
    OVERLAPPED io{};
};

// Runs an overlapped read or write to its end within `wait_ms`: the bytes moved, or -1 (failed
// or timed out; a timed-out one is cancelled and waited for, so the buffer is free again).
long finish(HANDLE pipe, Overlapped& op, BOOL started, DWORD wait_ms) {
    if (!started && GetLastError() != ERROR_IO_PENDING) return -1;
    DWORD moved = 0;
    if (WaitForSingleObject(op.io.hEvent, wait_ms) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &op.io);
        GetOverlappedResult(pipe, &op.io, &moved, TRUE);
        return -1;
    }
    if (!GetOverlappedResult(pipe, &op.io, &moved, FALSE)) return -1;
    return long(moved);
}

bool write_all(HANDLE pipe, const QByteArray& bytes, DWORD wait_ms) {
    Overlapped op;
    const BOOL started = WriteFile(pipe, bytes.constData(), DWORD(bytes.size()), nullptr, &op.io);
    return finish(pipe, op, started, wait_ms) == long(bytes.size());
}

class PipeReply final : public Reply {
  public:
    explicit PipeReply(HANDLE pipe) : pipe_(pipe) {}
    ~PipeReply() override {
        if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
    }
    void send(const QByteArray& line) override {
        if (pipe_ == INVALID_HANDLE_VALUE) return;
        // Into the pipe's buffer: the peer reads it after the close as well.
        write_all(pipe_, line, send_wait_ms);
        CloseHandle(std::exchange(pipe_, INVALID_HANDLE_VALUE));
    }

  private:
    HANDLE pipe_;
};

// One pipe instance: waiting for a peer, then reading its first line.
class Instance {
  public:
    Instance(HANDLE pipe, qsizetype longest, std::function<void(Instance*)> changed)
        : pipe_(pipe), longest_(longest), changed_(std::move(changed)), notifier_(op_.io.hEvent) {
        QObject::connect(&notifier_, &QWinEventNotifier::activated, &notifier_, [this] { step(); });
        quiet_.setSingleShot(true);
        QObject::connect(&quiet_, &QTimer::timeout, &notifier_, [this] { end(); });
    }
    ~Instance() {
        notifier_.setEnabled(false);
        if (pipe_ != INVALID_HANDLE_VALUE) {
            CancelIoEx(pipe_, &op_.io);
            DWORD moved = 0;
            GetOverlappedResult(pipe_, &op_.io, &moved, TRUE);
            CloseHandle(pipe_);
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Waits for a peer; false where the pipe failed.
    bool wait_for_peer() {
        op_.reset();
        if (ConnectNamedPipe(pipe_, &op_.io)) return connected();
        switch (GetLastError()) {
            case ERROR_IO_PENDING:
                return true;
            case ERROR_PIPE_CONNECTED:  // between the creation and the wait
                return connected();
            default:
                return false;
        }
    }

    HANDLE take() {
        notifier_.setEnabled(false);
        return std::exchange(pipe_, INVALID_HANDLE_VALUE);
    }

    bool peer = false, complete = false, over = false, opened_next = false;
    QByteArray line;

  private:
    bool connected() {
        peer = true;
        quiet_.start(quiet_peer_limit);
        changed_(this);  // the server opens the next instance
        return read();
    }

    bool read() {
        op_.reset();
        if (ReadFile(pipe_, buffer_, sizeof buffer_, nullptr, &op_.io) ||
            GetLastError() == ERROR_IO_PENDING)
            return true;
        end();
        return true;
    }

    void step() {
        if (over) return;
        DWORD moved = 0;
        const bool ok = GetOverlappedResult(pipe_, &op_.io, &moved, FALSE);
        if (!peer) {
            if (!ok) return end();
            connected();
            return;
        }
        if (!ok || moved == 0) return end();
        line.append(buffer_, qsizetype(moved));
        if (const qsizetype stop = line.indexOf('\n'); stop >= 0 && stop < longest_) {
            line.truncate(stop + 1);
            // A request whose asker has gone (given up waiting) is not acted on.
            DWORD waiting = 0;
            complete = PeekNamedPipe(pipe_, nullptr, 0, nullptr, &waiting, nullptr) ||
                       GetLastError() != ERROR_BROKEN_PIPE;
            return end();
        }
        if (line.size() >= longest_) return end();
        read();
    }

    void end() {
        over = true;
        quiet_.stop();
        notifier_.setEnabled(false);
        changed_(this);
    }

    HANDLE pipe_;
    qsizetype longest_;
    std::function<void(Instance*)> changed_;
    Overlapped op_;
    QWinEventNotifier notifier_;
    QTimer quiet_;
    char buffer_[64];
};

class PipeServer final : public MeetingServer {
  public:
    PipeServer(std::wstring path, PSECURITY_DESCRIPTOR descriptor, qsizetype longest,
               Request request)
        : path_(std::move(path)),
          descriptor_(descriptor),
          longest_(longest),
          request_(std::move(request)) {}
    ~PipeServer() override {
        instances_.clear();
        LocalFree(descriptor_);
    }

    // A new instance that waits for the next peer; false where none can be made.
    bool open(bool first) {
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor_, FALSE};
        const HANDLE pipe = CreateNamedPipeW(
            path_.c_str(),
            PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
            PIPE_UNLIMITED_INSTANCES, pipe_buffer, pipe_buffer, 0, &attributes);
        if (pipe == INVALID_HANDLE_VALUE) return false;
        auto instance = std::make_unique<Instance>(pipe, longest_, [this](Instance* i) {
            QTimer::singleShot(0, &alive_, [this, i] { changed(i); });
        });
        Instance* raw = instance.get();
        instances_.push_back(std::move(instance));
        if (!raw->wait_for_peer()) {
            instances_.pop_back();
            return false;
        }
        return true;
    }

  private:
    // Deferred to the event loop, so that an instance never goes while its own handler runs.
    void changed(Instance* i) {
        const auto find = [this, i] {
            return std::find_if(instances_.begin(), instances_.end(),
                                [i](const auto& p) { return p.get() == i; });
        };
        if (find() == instances_.end()) return;
        // A peer took this instance: the next one waits for the next peer.
        if (i->peer && !i->opened_next) {
            i->opened_next = true;
            open(false);
        }
        if (!i->over) return;
        const auto it = find();
        std::unique_ptr<Instance> done = std::move(*it);
        instances_.erase(it);
        if (done->complete) request_(done->line, std::make_unique<PipeReply>(done->take()));
    }

    std::wstring path_;
    PSECURITY_DESCRIPTOR descriptor_;
    qsizetype longest_;
    Request request_;
    QObject alive_;
    std::vector<std::unique_ptr<Instance>> instances_;
};

}  // namespace

std::unique_ptr<MeetingServer> MeetingServer::listen(const QString& server, qint64 longest,
                                                     Request request) {
    // Only this user: full access for the user's SID, nothing for anyone else.
    const QString sid = windows::user_sid();
    if (sid.isEmpty()) return nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring sddl = (QStringLiteral("D:P(A;;GA;;;") + sid + ")").toStdWString();
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return nullptr;
    auto pipes = std::make_unique<PipeServer>(pipe_path(server), descriptor, qsizetype(longest),
                                              std::move(request));
    // The first instance, or none: a pipe of that name that someone else holds is not joined.
    // (A timer that ended leaves nothing: a pipe goes with its last handle.)
    if (!pipes->open(true)) return nullptr;
    return pipes;
}

Asked ask(const QString& server, const QByteArray& request, QByteArray* answer, int connect_wait_ms,
          int answer_wait_ms, const std::function<void()>& connected) {
    const std::wstring path = pipe_path(server);
    const auto connect_deadline = Clock::now() + std::chrono::milliseconds(connect_wait_ms);
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (;;) {
        pipe = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) break;
        // Every instance busy: the timer opens the next one at once.
        if (GetLastError() != ERROR_PIPE_BUSY || left_of(connect_deadline) == 0)
            return Asked::nobody;
        WaitNamedPipeW(path.c_str(), std::max<DWORD>(1, left_of(connect_deadline)));
    }
    struct Closer {
        HANDLE pipe;
        ~Closer() { CloseHandle(pipe); }
    } closer{pipe};
    if (connected) connected();
    const auto deadline = Clock::now() + std::chrono::milliseconds(answer_wait_ms);
    if (!write_all(pipe, request, left_of(deadline))) return Asked::gone;
    QByteArray got;
    for (;;) {
        char bytes[64];
        Overlapped op;
        const BOOL started = ReadFile(pipe, bytes, sizeof bytes, nullptr, &op.io);
        if (!started && GetLastError() != ERROR_IO_PENDING) return Asked::gone;
        if (WaitForSingleObject(op.io.hEvent, left_of(deadline)) != WAIT_OBJECT_0) {
            CancelIoEx(pipe, &op.io);
            DWORD moved = 0;
            GetOverlappedResult(pipe, &op.io, &moved, TRUE);
            return Asked::silent;
        }
        DWORD moved = 0;
        if (!GetOverlappedResult(pipe, &op.io, &moved, FALSE) || moved == 0) return Asked::gone;
        got.append(bytes, qsizetype(moved));
        if (const qsizetype end = got.indexOf('\n'); end >= 0) {
            *answer = got.left(end + 1);
            return Asked::answered;
        }
        if (got.size() > longest_answer) return Asked::gone;
    }
}

}  // namespace platform
