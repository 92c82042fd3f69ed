// The meeting point's talk through Qt's local sockets: Windows' named pipes (admitting only
// this user), or a Unix socket where no system code of our own is built.
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <chrono>

#include "platform/instance.h"

namespace platform {

namespace {

using namespace std::chrono_literals;

// A connection that says nothing is let go after this.
constexpr auto quiet_peer_limit = 5s;
constexpr int send_wait_ms = 2000;
// Answers are short lines: anything longer is not a timer's.
constexpr qint64 longest_answer = 64;

class LocalReply final : public Reply {
  public:
    explicit LocalReply(QLocalSocket* peer) : peer_(peer) {}
    ~LocalReply() override {
        if (peer_) peer_->abort();
        delete peer_;
    }
    void send(const QByteArray& line) override {
        if (!peer_) return;
        peer_->write(line);
        peer_->waitForBytesWritten(send_wait_ms);
        peer_->disconnectFromServer();
        if (peer_ && peer_->state() != QLocalSocket::UnconnectedState)
            peer_->waitForDisconnected(send_wait_ms);
    }

  private:
    QPointer<QLocalSocket> peer_;
};

class LocalServer final : public MeetingServer {
  public:
    LocalServer(qint64 longest, Request request) : longest_(longest), request_(std::move(request)) {
        // Only this user may reach the pipe (or the socket).
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] { accept(); });
    }
    bool listen(const QString& name) {
        QLocalServer::removeServer(name);
        return server_.listen(name);
    }

  private:
    void accept() {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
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
                    if (peer->bytesAvailable() > longest_) peer->abort();
                    return;
                }
                const QByteArray line = peer->readLine(longest_ + 1);
                // From here on the reply owns the connection, past the server.
                delete quiet;
                QObject::disconnect(peer, nullptr, nullptr, nullptr);
                peer->setParent(nullptr);
                request_(line, std::make_unique<LocalReply>(peer));
            });
        }
    }

    QLocalServer server_;
    qint64 longest_;
    Request request_;
};

}  // namespace

std::unique_ptr<MeetingServer> MeetingServer::listen(const QString& server, qint64 longest,
                                                     Request request) {
    auto local = std::make_unique<LocalServer>(longest, std::move(request));
    if (!local->listen(server)) return nullptr;
    return local;
}

Asked ask(const QString& server, const QByteArray& request, QByteArray* answer, int connect_wait_ms,
          int answer_wait_ms, const std::function<void()>& connected) {
    QLocalSocket peer;
    peer.connectToServer(server);
    if (!peer.waitForConnected(connect_wait_ms)) return Asked::nobody;
    if (connected) connected();
    const auto stopped = [&peer] {
        return peer.state() == QLocalSocket::ConnectedState ? Asked::silent : Asked::gone;
    };
    peer.write(request);
    if (peer.bytesToWrite() > 0 && !peer.waitForBytesWritten(answer_wait_ms)) return stopped();
    while (!peer.canReadLine()) {
        if (!peer.waitForReadyRead(answer_wait_ms)) return stopped();
        if (peer.bytesAvailable() > longest_answer) return Asked::gone;
    }
    *answer = peer.readLine();
    return Asked::answered;
}

}  // namespace platform
