#include "app/instancechannel.h"

#include "platform/channel.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

namespace app {

namespace {

const QByteArray kTaken = QByteArrayLiteral("ok\n");
const QByteArray kGo = QByteArrayLiteral("go\n");
// Set on a connection once its message has come.
constexpr const char* kHeard = "zhasnikHeard";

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

HandOver handOver(const QString& channel, const QStringList& arguments, QString* answered) {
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
    while (!answer.contains('\n') && answer.size() <= kMaxHandOverBytes &&
           socket.waitForReadyRead(kHandOverTimeoutMs)) {
        answer += socket.readLine(kMaxHandOverBytes + 1 - answer.size());
    }
    const bool taken = answer == kTaken || (answer.startsWith("ok ") && answer.endsWith('\n'));
    if (!taken) {
        return HandOver::NotAcknowledged; // and closes its end: nothing is applied
    }
    if (answered != nullptr && answer != kTaken) {
        *answered = QString::fromUtf8(answer.mid(3).chopped(1));
    }
    // Still here: once "go" is in the program's socket it applies the
    // command, as it looks there once more before it gives up on it. Only
    // bytes that left this end count: an end the program closed takes none.
    if (socket.write(kGo) != kGo.size()) {
        return HandOver::NotAcknowledged;
    }
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(kHandOverTimeoutMs)) {
        return HandOver::NotAcknowledged;
    }
    return HandOver::Delivered;
}

QString instanceLockPath(const QString& channel) {
    const QString name = channel + QStringLiteral(".lock");
    return QFileInfo(channel).isAbsolute() ? name : QDir(QDir::tempPath()).filePath(name);
}

namespace {

// A lock file that says nothing of a live holder of this user's: empty or
// garbled (and not just being written), unreadable, another user's, or no
// file at all (a folder, a dangling link).
bool lockIsUnusable(const QLockFile& lock) {
    const QFileInfo file(lock.fileName());
    if (!file.isFile() || !platform::isOwnFile(lock.fileName().toStdString())) {
        return true;
    }
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock.getLockInfo(&pid, &host, &application)) {
        return false;
    }
    // A holder writes its lock just after making it.
    constexpr qint64 kBeingWrittenMs = 1000;
    return file.lastModified().msecsTo(QDateTime::currentDateTime()) > kBeingWrittenMs;
}

} // namespace

HandOver claimOrHandOver(QLockFile& lock, const QString& channel, const QStringList& arguments,
                         QString* answer) {
    // Stale only when its holder is gone: the program holds it for hours.
    lock.setStaleLockTime(0);
    QDeadlineTimer deadline(kHandOverTimeoutMs);
    bool putRight = false;
    for (;;) {
        if (lock.tryLock(0)) {
            return HandOver::NoneRunning;
        }
        const bool failed = lock.error() == QLockFile::LockFailedError;
        const QFileInfo file(lock.fileName());
        if (failed && !file.exists() && !file.isSymLink() && !deadline.hasExpired()) {
            // Its holder let go between the two looks (a later start that
            // ended): free now, and taken, never left to nobody.
            continue;
        }
        const bool unusable = failed && lockIsUnusable(lock);
        if (unusable && !putRight) {
            // Once: a lock that nobody holds goes (the removal takes the
            // holder's own file lock first, so a live holder's stays).
            putRight = true;
            if (lock.removeStaleLockFile()) {
                continue;
            }
        }
        // Whatever the lock says, a program that listens takes the arguments.
        const HandOver handedOver = handOver(channel, arguments, answer);
        if (!failed || unusable || handedOver != HandOver::NoneRunning || deadline.hasExpired()) {
            return handedOver;
        }
        // Held by a program that runs: once it listens, it takes over.
        QThread::msleep(20);
    }
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    // Only this user may connect: the pipe's access list where the toolkit
    // sets one; elsewhere the socket's mode, set once it is bound where it
    // stands (the option would bind elsewhere and rename the socket over
    // whatever has the name, a live program's channel too).
    server_->setSocketOptions(platform::channelUsesAccessOption() ? QLocalServer::UserAccessOption
                                                                  : QLocalServer::NoOptions);
    server_->setMaxPendingConnections(4);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
    look_ = new QTimer(this);
    connect(look_, &QTimer::timeout, this, &InstanceServer::keepListening);
    look_->start(kLookEveryMs);
    // Where the endpoint is a file, its folder tells when it goes or is
    // replaced: nothing wakes the program every few seconds to look.
    folder_ = new QFileSystemWatcher(this);
    connect(folder_, &QFileSystemWatcher::directoryChanged, this, &InstanceServer::keepListening);
}

InstanceServer::~InstanceServer() = default;

void InstanceServer::listen(const QString& channel) {
    channel_ = channel;
    tryListen([this](Opened outcome) {
        wasOpen_ = outcome == Opened::Listening;
        if (onOpened) {
            onOpened(outcome);
        }
    });
}

bool InstanceServer::bindHere() {
    if (!server_->listen(channel_)) {
        return false;
    }
    const std::string path = server_->fullServerName().toStdString();
    platform::makeChannelPrivate(path);
    endpoint_ = platform::channelEndpoint(path);
    const QFileInfo file(server_->fullServerName());
    const QString folder = file.absolutePath();
    if (file.exists() && QFileInfo(folder).isDir() &&
        (folder_->directories().contains(folder) || folder_->addPath(folder))) {
        // Still looked at now and then: a watch can miss what another
        // mount's view of the folder did.
        look_->setInterval(kLookWhileWatchedMs);
    }
    return true;
}

void InstanceServer::probe(const std::function<void(bool answered)>& done) {
    // Asked without waiting: a listener that does not accept holds the name
    // as surely as one that answers.
    trying_ = true;
    auto* socket = new QLocalSocket(this);
    auto settled = std::make_shared<bool>(false);
    const auto settle = [this, socket, done, settled](bool answered) {
        if (*settled) {
            return;
        }
        *settled = true;
        trying_ = false;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        done(answered);
    };
    connect(socket, &QLocalSocket::connected, this, [settle] { settle(true); });
    connect(socket, &QLocalSocket::errorOccurred, this, [settle](QLocalSocket::LocalSocketError e) {
        settle(e != QLocalSocket::ConnectionRefusedError && e != QLocalSocket::ServerNotFoundError);
    });
    QTimer::singleShot(500, socket, [settle] { settle(true); });
    socket->connectToServer(channel_);
}

void InstanceServer::tryListen(const std::function<void(Opened)>& done) {
    if (bindHere()) {
        done(Opened::Listening);
        return;
    }
    if (server_->serverError() != QAbstractSocket::AddressInUseError) {
        done(Opened::Failed);
        return;
    }
    // Someone may have just started listening there; only an endpoint that
    // nobody answers on is left over.
    probe([this, done](bool answered) {
        if (answered) {
            done(Opened::AnotherAnswers);
            return;
        }
        QLocalServer::removeServer(channel_);
        done(bindHere() ? Opened::Listening : Opened::Failed);
    });
}

void InstanceServer::keepListening() {
    if (!wasOpen_ || trying_) {
        return;
    }
    if (!server_->isListening()) {
        reopen(server_->errorString());
        return;
    }
    // Listening, but a later start finds only what has the name now.
    const std::string now = platform::channelEndpoint(server_->fullServerName().toStdString());
    if (now == endpoint_) {
        return;
    }
    if (now.empty()) {
        server_->close();
        reopen(QStringLiteral("soubor kanálu zmizel"));
        return;
    }
    // Replaced: a stale endpoint goes (closing removes what has the name),
    // one that somebody answers on stays.
    probe([this](bool answered) {
        if (!answered) {
            server_->close();
            reopen(QStringLiteral("soubor kanálu nahradil jiný"));
        } else if (trouble_.isEmpty()) {
            trouble_ = QStringLiteral("na jeho místě naslouchá jiný program");
            std::fprintf(stderr, "Zhasník systému: místní kanál převzal jiný program\n");
        }
    });
}

void InstanceServer::reopen(const QString& why) {
    const bool firstNotice = trouble_.isEmpty();
    if (firstNotice) {
        trouble_ = why.isEmpty() ? QStringLiteral("?") : why;
    }
    tryListen([this, firstNotice](Opened outcome) {
        // Said once a closing: a listener that stays closed is tried again
        // quietly, and its reopening said when it comes.
        if (outcome == Opened::Listening) {
            std::fprintf(stderr, "Zhasník systému: místní kanál se zavřel (%s); znovu otevřen\n",
                         qPrintable(trouble_));
            trouble_.clear();
        } else if (firstNotice) {
            std::fprintf(stderr,
                         "Zhasník systému: místní kanál se zavřel (%s); zatím jej nelze znovu "
                         "otevřít, zkouším to dál\n",
                         qPrintable(trouble_));
        }
    });
}

void InstanceServer::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (connections_ >= kMaxConnections && !evictUnheard()) {
            drop(socket);
            continue;
        }
        ++connections_;
        arrivals_.push_back(socket);
        connect(socket, &QObject::destroyed, this, [this] { --connections_; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsUs(*socket, true)) {
            drop(socket);
            continue;
        }
        // A sender that stalls is dropped: its message must come within the
        // limit from here, and its "go" within the limit from the "ok". A
        // "go" in the socket by then is taken, so a sender whose "go" left
        // its end is never told "taken" for nothing.
        const Awaiting awaiting = std::make_shared<std::optional<QStringList>>();
        auto* limit = new QTimer(socket);
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, this, [this, socket, awaiting] {
            if (awaiting->has_value()) {
                socket->waitForReadyRead(0);
                readConfirmation(socket, awaiting);
                abandon(awaiting);
            }
            drop(socket);
        });
        limit->start(kHandOverTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, limit, awaiting] { read(socket, limit, awaiting); });
        if (socket->bytesAvailable() > 0) {
            read(socket, limit, awaiting);
        }
    }
}

bool InstanceServer::evictUnheard() {
    // The oldest that has not said its message yet: a real later start says
    // its own at once, so a sender trickling bytes cannot keep it out.
    std::erase_if(arrivals_, [](const QPointer<QLocalSocket>& s) { return s.isNull(); });
    for (const QPointer<QLocalSocket>& socket : arrivals_) {
        if (!socket->property(kHeard).toBool()) {
            disconnect(socket, &QObject::destroyed, this, nullptr);
            --connections_;
            drop(socket);
            return true;
        }
    }
    return false;
}

void InstanceServer::read(QLocalSocket* socket, QTimer* limit, const Awaiting& awaiting) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxHandOverBytes) {
            drop(socket);
        }
        return;
    }
    // One message a connection.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->setProperty(kHeard, true);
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
    const std::optional<QString> answer = onArguments ? onArguments(arguments) : std::nullopt;
    if (!answer) {
        socket->disconnectFromServer();
        return;
    }
    *awaiting = arguments;
    if (answer->isEmpty()) {
        socket->write(kTaken);
    } else {
        // One line: what it says has no line break of its own.
        QString line = *answer;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        socket->write("ok " + line.toUtf8().left(kMaxHandOverBytes - 4) + "\n");
    }
    socket->flush();
    limit->start(kHandOverTimeoutMs);
    connect(socket, &QLocalSocket::readyRead, this,
            [this, socket, awaiting] { readConfirmation(socket, awaiting); });
    // A sender that closes first: a "go" it left in the socket still counts.
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, awaiting] {
        readConfirmation(socket, awaiting);
        abandon(awaiting);
    });
    // However else the connection ends, an "ok" is settled once.
    connect(socket, &QObject::destroyed, this, [this, awaiting] { abandon(awaiting); });
    if (socket->bytesAvailable() > 0) {
        readConfirmation(socket, awaiting);
    }
}

void InstanceServer::readConfirmation(QLocalSocket* socket, const Awaiting& awaiting) {
    if (!awaiting->has_value() || socket->bytesAvailable() < kGo.size()) {
        return;
    }
    const QStringList arguments = **awaiting;
    awaiting->reset();
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    const bool confirmed = socket->read(kGo.size()) == kGo;
    socket->disconnectFromServer();
    const auto& told = confirmed ? onConfirmed : onAbandoned;
    if (told) {
        told(arguments);
    }
}

void InstanceServer::abandon(const Awaiting& awaiting) {
    if (!awaiting->has_value()) {
        return;
    }
    const QStringList arguments = **awaiting;
    awaiting->reset();
    if (onAbandoned) {
        onAbandoned(arguments);
    }
}

} // namespace app
