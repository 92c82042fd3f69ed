#include "app/one_timer.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <chrono>

namespace app {

namespace {

using namespace std::chrono_literals;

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
// A timer that ends waits this long at most for the lock before it stops listening, and for
// each answer to those that asked it to end to go out.
constexpr int end_wait_ms = 2000;
// A later start that says nothing is let go after this.
constexpr auto quiet_peer_limit = 5s;
// A running timer that goes away while a start waits for it: the start looks again.
constexpr int looks = 3;

bool safe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

enum class Answer { shown, gone, silent };

// Sends the request and waits for the answer, or for the timer to go away.
Answer ask_to_show(QLocalSocket& peer) {
    peer.write(show_request);
    if (peer.bytesToWrite() > 0 && !peer.waitForBytesWritten(answer_wait_ms))
        return peer.state() == QLocalSocket::ConnectedState ? Answer::silent : Answer::gone;
    while (!peer.canReadLine()) {
        if (!peer.waitForReadyRead(answer_wait_ms))
            return peer.state() == QLocalSocket::ConnectedState ? Answer::silent : Answer::gone;
        if (peer.bytesAvailable() > longest_request) return Answer::gone;
    }
    return peer.readLine(longest_request) == shown_answer ? Answer::shown : Answer::gone;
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
        display.remove(QRegularExpression("\\.[0-9]+$"));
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
    for (const auto& peer : enders_) {
        if (peer->state() != QLocalSocket::ConnectedState) continue;
        peer->write(ended_answer);
        peer->waitForBytesWritten(end_wait_ms);
        peer->disconnectFromServer();
    }
}

bool OneTimer::listening() const {
    return server_ && server_->isListening();
}

void OneTimer::listen() {
    auto server = std::make_unique<QLocalServer>();
    // Only this user may reach the socket (or the pipe, on Windows).
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whatever is left of a timer that ended without closing its socket (killed, or crashed):
    // no timer answered there, and the lock keeps every other start out meanwhile.
    QLocalServer::removeServer(point_->server);
    // A timer that cannot listen still runs; only later starts do not find it.
    if (server->listen(point_->server)) server_ = std::move(server);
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
        QLocalSocket peer;
        peer.connectToServer(point_->server);
        if (!peer.waitForConnected(connect_wait_ms)) {
            listen();
            return Start::first;
        }
        // The timer answers once its window is up; other starts need not wait for that.
        if (locked) lock.unlock();
        switch (ask_to_show(peer)) {
            case Answer::shown:
                return Start::handed_over;
            case Answer::silent:
                return Start::no_answer;
            case Answer::gone:
                continue;  // it ended meanwhile: look again
        }
    }
    return Start::no_answer;
}

void OneTimer::serve(Show show, Quit quit) {
    show_ = std::move(show);
    quit_ = std::move(quit);
    if (!server_) return;
    QLocalServer* server = server_.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [this, server] {
        while (QLocalSocket* peer = server->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            auto* quiet = new QTimer(peer);
            quiet->setSingleShot(true);
            QObject::connect(quiet, &QTimer::timeout, peer, [peer] {
                peer->abort();
                peer->deleteLater();
            });
            quiet->start(quiet_peer_limit);
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer, quiet] {
                if (!peer->canReadLine()) {
                    if (peer->bytesAvailable() > longest_request) peer->abort();
                    return;
                }
                const QByteArray request = peer->readLine(longest_request);
                if (request == quit_request) {
                    // Kept past the server, which owns its connections, until the timer has
                    // ended; the ending may take longer than a quiet peer is given.
                    delete quiet;
                    QObject::disconnect(peer, nullptr, nullptr, nullptr);
                    peer->setParent(nullptr);
                    enders_.emplace_back(peer);
                    if (enders_.size() == 1 && quit_) quit_();
                    return;
                }
                if (request != show_request) {
                    peer->abort();
                    return;
                }
                QPointer<QLocalSocket> asker(peer);
                show_([asker] {
                    if (!asker) return;
                    asker->write(shown_answer);
                    asker->disconnectFromServer();
                });
            });
        }
    });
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
