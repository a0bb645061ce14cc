#include "app/instancechannel.h"

#include "platform/platform.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace app {

namespace {

const QByteArray kTaken = QByteArrayLiteral("ok\n");
const QByteArray kGo = QByteArrayLiteral("go\n");

// Closed and gone: every connection ends here or in its own disconnect.
void drop(QLocalSocket* socket) {
    socket->abort();
    socket->deleteLater();
}

bool peerIsUs(const QLocalSocket& socket, bool serverSide) {
    return platform::peerIsSameUser(static_cast<std::intptr_t>(socket.socketDescriptor()),
                                    serverSide);
}

} // namespace

HandOver handOver(const QString& channel, const QStringList& arguments) {
    QLocalSocket socket;
    socket.connectToServer(channel);
    if (!socket.waitForConnected(kHandOverTimeoutMs)) {
        return HandOver::NoneRunning;
    }
    // A socket of that name that another user put there gets nothing, and
    // does not keep this start from running.
    if (!peerIsUs(socket, false)) {
        return HandOver::NoneRunning;
    }
    QByteArray message =
        QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    message.append('\n');
    if (message.size() > kMaxHandOverBytes) {
        return HandOver::TooLong; // the program would drop it: no use trying again
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(kHandOverTimeoutMs)) {
        return HandOver::NotAcknowledged;
    }
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(kHandOverTimeoutMs)) {
        answer += socket.read(kTaken.size() - answer.size());
    }
    if (answer != kTaken) {
        return HandOver::NotAcknowledged; // and closes its end: nothing is applied
    }
    // Still here: once "go" is in the program's socket it applies the command.
    socket.write(kGo);
    if (!socket.waitForBytesWritten(kHandOverTimeoutMs) && socket.bytesToWrite() > 0) {
        return HandOver::NotAcknowledged;
    }
    return HandOver::Delivered;
}

QString instanceLockPath(const QString& channel) {
    const QString name = channel + QStringLiteral(".lock");
    return QFileInfo(channel).isAbsolute() ? name : QDir(QDir::tempPath()).filePath(name);
}

HandOver claimOrHandOver(QLockFile& lock, const QString& channel, const QStringList& arguments) {
    // Stale only when its holder is gone: the program holds it for hours.
    lock.setStaleLockTime(0);
    QDeadlineTimer deadline(kHandOverTimeoutMs);
    for (;;) {
        if (lock.tryLock(0)) {
            return HandOver::NoneRunning;
        }
        if (lock.error() != QLockFile::LockFailedError) {
            return HandOver::NoneRunning; // no lock to be had here
        }
        // Held by a program that runs: once it listens, it takes over.
        const HandOver handedOver = handOver(channel, arguments);
        if (handedOver != HandOver::NoneRunning || deadline.hasExpired()) {
            return handedOver;
        }
        QThread::msleep(20);
    }
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    // Only this user may connect (the socket's mode, the pipe's access list).
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(4);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
    auto* watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, &InstanceServer::keepListening);
    watch->start(5000);
}

InstanceServer::~InstanceServer() = default;

void InstanceServer::listen(const QString& channel) {
    channel_ = channel;
    tryListen([this](bool listening) {
        wasOpen_ = listening;
        emit opened(listening);
    });
}

void InstanceServer::tryListen(const std::function<void(bool)>& done) {
    if (server_->listen(channel_)) {
        done(true);
        return;
    }
    if (server_->serverError() != QAbstractSocket::AddressInUseError) {
        done(false);
        return;
    }
    // Someone may have just started listening there; only an endpoint that
    // nobody answers on is left over. Asked without waiting: a listener
    // that does not accept holds the name as surely as one that answers.
    trying_ = true;
    auto* probe = new QLocalSocket(this);
    auto settled = std::make_shared<bool>(false);
    const auto settle = [this, probe, done, settled](bool answered) {
        if (*settled) {
            return;
        }
        *settled = true;
        trying_ = false;
        probe->disconnect(this);
        probe->abort();
        probe->deleteLater();
        if (answered) {
            done(false);
            return;
        }
        QLocalServer::removeServer(channel_);
        done(server_->listen(channel_));
    };
    connect(probe, &QLocalSocket::connected, this, [settle] { settle(true); });
    connect(probe, &QLocalSocket::errorOccurred, this, [settle](QLocalSocket::LocalSocketError e) {
        settle(e != QLocalSocket::ConnectionRefusedError && e != QLocalSocket::ServerNotFoundError);
    });
    QTimer::singleShot(500, probe, [settle] { settle(true); });
    probe->connectToServer(channel_);
}

void InstanceServer::keepListening() {
    if (!wasOpen_ || trying_ || server_->isListening()) {
        return;
    }
    const bool firstNotice = closedBy_.isEmpty();
    if (firstNotice) {
        closedBy_ = server_->errorString();
        if (closedBy_.isEmpty()) {
            closedBy_ = QStringLiteral("?");
        }
    }
    tryListen([this, firstNotice](bool again) {
        // Said once a closing: a listener that stays closed is tried again
        // quietly, and its reopening said when it comes.
        if (again) {
            std::fprintf(stderr, "Zhasník systému: místní kanál se zavřel (%s); znovu otevřen\n",
                         qPrintable(closedBy_));
            closedBy_.clear();
        } else if (firstNotice) {
            std::fprintf(stderr,
                         "Zhasník systému: místní kanál se zavřel (%s); zatím jej nelze znovu "
                         "otevřít, zkouším to dál\n",
                         qPrintable(closedBy_));
        }
    });
}

void InstanceServer::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (connections_ >= kMaxConnections) {
            drop(socket);
            continue;
        }
        ++connections_;
        connect(socket, &QObject::destroyed, this, [this] { --connections_; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsUs(*socket, true)) {
            drop(socket);
            continue;
        }
        // A sender that stalls is dropped.
        QTimer::singleShot(kHandOverTimeoutMs, socket, [socket] { drop(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        if (socket->bytesAvailable() > 0) {
            read(socket);
        }
    }
}

void InstanceServer::read(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxHandOverBytes) {
            drop(socket);
        }
        return;
    }
    // One message a connection.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    const QByteArray line = socket->readLine(kMaxHandOverBytes + 1);
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (!line.endsWith('\n') || parseError.error != QJsonParseError::NoError ||
        !document.isArray()) {
        drop(socket);
        return;
    }
    QStringList arguments;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString()) {
            drop(socket);
            return;
        }
        arguments << value.toString();
    }
    if (!onArguments || !onArguments(arguments)) {
        socket->disconnectFromServer();
        return;
    }
    socket->write(kTaken);
    socket->flush();
    connect(socket, &QLocalSocket::readyRead, this,
            [this, socket, arguments] { readConfirmation(socket, arguments); });
    if (socket->bytesAvailable() > 0) {
        readConfirmation(socket, arguments);
    }
}

void InstanceServer::readConfirmation(QLocalSocket* socket, const QStringList& arguments) {
    if (socket->bytesAvailable() < kGo.size()) {
        return;
    }
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    const bool confirmed = socket->read(kGo.size()) == kGo;
    socket->disconnectFromServer();
    if (confirmed && onConfirmed) {
        onConfirmed(arguments);
    }
}

} // namespace app
