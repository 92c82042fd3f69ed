#include "app/one_timer.h"

#include <QCryptographicHash>
#include <QLockFile>

#include <algorithm>

namespace app {

namespace {

constexpr int longest_part = 48;
constexpr const char* show_request = "show\n";
constexpr const char* shown_answer = "shown\n";
// From an installer or uninstaller that needs the program's files: the timer ends, and the
// answer comes once it has.
constexpr const char* quit_request = "quit\n";
constexpr const char* ended_answer = "ended\n";
constexpr qint64 longest_request = 16;
// How long a start waits for: the lock (held only between a look for the timer and its
// listening, or while a timer ends), a connection (local: at once or never), and the running
// timer's answer (once its window is up, which can take seconds on a loaded machine).
constexpr int lock_wait_ms = 15000;
constexpr int connect_wait_ms = 2000;
constexpr int answer_wait_ms = 10000;
// A timer that ends waits this long at most for the lock before it stops listening.
constexpr int end_wait_ms = 2000;
// A running timer that goes away while a start waits for it: the start looks again.
constexpr int looks = 3;

bool safe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

}  // namespace

QString name_part(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    QString part;
    for (const char c : bytes)
        part +=
            safe(c) ? QString(QChar(c)) : QString("%%1").arg(uchar(c), 2, 16, QChar('0')).toUpper();
    if (part.isEmpty()) return "none";
    if (part.size() <= longest_part) return part;
    return "h" + QString::fromLatin1(
                     QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32));
}

QString session_place(const QProcessEnvironment& env) {
    if (const QString wayland = env.value("WAYLAND_DISPLAY"); !wayland.isEmpty())
        return "wayland-" + name_part(wayland);
    if (QString display = env.value("DISPLAY"); !display.isEmpty()) {
        // ":0" and ":0.1" are one display, with the same user in front of it.
        const qsizetype dot = display.lastIndexOf('.');
        const auto digit = [](QChar c) { return c >= '0' && c <= '9'; };
        if (dot >= 0 && dot + 1 < display.size() &&
            std::all_of(display.cbegin() + dot + 1, display.cend(), digit))
            display.truncate(dot);
        return "x11-" + name_part(display);
    }
    if (const QString session = env.value("SESSIONNAME"); !session.isEmpty())
        return "session-" + name_part(session);
    return "default";
}

QString user_part(const QProcessEnvironment& env) {
    const QString user = env.value("USERNAME", env.value("USER"));
    return name_part(user);
}

OneTimer::OneTimer(std::optional<platform::MeetingPoint> point) : point_(std::move(point)) {}

OneTimer::~OneTimer() {
    stop();
    // The timer has ended: its window and countdown are gone, and what is left of the process
    // holds nothing that an installer waits for.
    for (const auto& reply : enders_) reply->send(ended_answer);
}

bool OneTimer::listening() const {
    return server_ != nullptr;
}

void OneTimer::listen() {
    // A timer that cannot listen still runs; only later starts do not find it. Whatever a timer
    // that ended without closing its endpoint left there goes first: no timer answered there,
    // and the lock keeps every other start out meanwhile.
    server_ = platform::MeetingServer::listen(
        point_->server, longest_request,
        [this](const QByteArray& line, std::unique_ptr<platform::Reply> reply) {
            request(line, std::move(reply));
        });
}

void OneTimer::request(const QByteArray& line, std::unique_ptr<platform::Reply> reply) {
    if (line == quit_request) {
        // Answered once the timer has ended; the first request ends it.
        enders_.push_back(std::move(reply));
        if (enders_.size() == 1 && quit_) quit_();
        return;
    }
    // Anything else but a known line is closed unanswered.
    if (line != show_request || !show_) return;
    std::shared_ptr<platform::Reply> asker(std::move(reply));
    // Dropped unanswered when the timer quits first: the start looks again.
    show_([asker] { asker->send(shown_answer); });
}

OneTimer::Start OneTimer::claim() {
    // Nowhere to meet: a timer of its own.
    if (!point_) return Start::first;
    QLockFile lock(point_->lock);
    // A lock is stale only when its holder is gone, however long a holder waits.
    lock.setStaleLockTime(0);
    for (int look = 0; look < looks; ++look) {
        // A lock that cannot even be made (a full disk, a folder gone) decides nothing: the
        // look goes on without it.
        const bool locked = lock.tryLock(lock_wait_ms);
        if (!locked && lock.error() == QLockFile::LockFailedError) return Start::no_answer;
        QByteArray answer;
        // The timer answers once its window is up; other starts need not wait for that.
        const auto unlock = [&] {
            if (locked) lock.unlock();
        };
        switch (platform::ask(point_->server, show_request, &answer, connect_wait_ms,
                              answer_wait_ms, unlock)) {
            case platform::Asked::nobody:
                listen();
                return Start::first;
            case platform::Asked::answered:
                if (answer == shown_answer) return Start::handed_over;
                continue;  // not a timer's answer: look again
            case platform::Asked::silent:
                return Start::no_answer;
            case platform::Asked::gone:
                continue;  // it ended meanwhile: look again
        }
    }
    return Start::no_answer;
}

void OneTimer::serve(Show show, Quit quit) {
    show_ = std::move(show);
    quit_ = std::move(quit);
}

void OneTimer::stop() {
    if (!server_) return;
    // A start that found this timer gone looks again only once the socket is closed and removed,
    // so that its own socket is never the one removed.
    QLockFile lock(point_->lock);
    lock.setStaleLockTime(0);
    const bool locked = lock.tryLock(end_wait_ms);
    server_.reset();
    if (locked) lock.unlock();
}

}  // namespace app
