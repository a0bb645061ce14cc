#include "platform/linux/logindpoweroff.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QThread>

#include <optional>

#include <unistd.h>

namespace platform {

namespace {

using scheduling::PowerOffObstacle;

// What logind's or the bus's error says of the cause.
PowerOffObstacle causeOf(const QDBusError& error) {
    const QString name = error.name();
    if (name == QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired")) {
        return PowerOffObstacle::NeedsPassword;
    }
    if (name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")) {
        return PowerOffObstacle::NotPermitted;
    }
    if (name == QLatin1String("org.freedesktop.login1.BlockedByInhibitorLock")) {
        return PowerOffObstacle::Inhibited;
    }
    for (const char* missing :
         {"ServiceUnknown", "NameHasNoOwner", "NoServer", "FileNotFound", "Disconnected"}) {
        if (name == QLatin1String("org.freedesktop.DBus.Error.") + QLatin1String(missing)) {
            return PowerOffObstacle::ServiceMissing;
        }
    }
    return PowerOffObstacle::Unknown;
}

scheduling::PowerOffOutcome failure(const QDBusError& error) {
    const QString text = error.name() + QStringLiteral(": ") + error.message();
    return scheduling::PowerOffOutcome::fail(text.toStdString(), causeOf(error));
}

scheduling::PowerOffReadiness readiness(PowerOffObstacle obstacle) {
    scheduling::PowerOffReadiness r;
    r.obstacle = obstacle;
    return r;
}

// CanPowerOff()'s answer, which takes inhibitors and other sessions into
// account: "challenge" is a password that a request made without
// interaction never gets.
PowerOffObstacle obstacleOf(const QString& answer) {
    if (answer == QLatin1String("yes")) {
        return PowerOffObstacle::None;
    }
    if (answer == QLatin1String("challenge")) {
        return PowerOffObstacle::NeedsPassword;
    }
    if (answer == QLatin1String("no")) {
        return PowerOffObstacle::NotPermitted;
    }
    if (answer == QLatin1String("na")) {
        return PowerOffObstacle::NotSupported;
    }
    return PowerOffObstacle::Unknown;
}

QDBusMessage managerCall(const char* method) {
    return QDBusMessage::createMethodCall(
        QString::fromLatin1(LogindPowerOff::kService), QString::fromLatin1(LogindPowerOff::kPath),
        QString::fromLatin1(LogindPowerOff::kInterface), QString::fromLatin1(method));
}

// What an asynchronous call answers, waited for in a local event loop.
template <typename Answer, typename Ask> Answer waitFor(Ask ask) {
    std::optional<Answer> answer;
    QEventLoop loop;
    ask([&](const Answer& given) {
        answer = given;
        loop.quit();
    });
    if (!answer) {
        loop.exec();
    }
    return *answer;
}

} // namespace

scheduling::PowerOffOutcome LogindPowerOff::request() {
    return waitFor<scheduling::PowerOffOutcome>(
        [this](Done done) { requestAsync(std::move(done)); });
}

scheduling::PowerOffReadiness LogindPowerOff::check() {
    return waitFor<scheduling::PowerOffReadiness>(
        [this](Checked done) { checkAsync(std::move(done)); });
}

void LogindPowerOff::onConnection(std::function<void(const QString& name)> then,
                                  std::function<void(const QDBusError& why)> failed) {
    waiting_.push_back({std::move(then), std::move(failed)});
    if (connecting_) {
        return; // served by the attempt on its way
    }
    connecting_ = true;
    // A connection of its own for each request: hours may pass between start
    // and power-off, and the bus may have been restarted meanwhile.
    static QAtomicInt counter;
    const QString name = QStringLiteral("zhasnik-logind-%1").arg(counter.fetchAndAddRelaxed(1));
    // The address is looked up at each request: the bus library would keep
    // the first one it saw for the life of the process.
    const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    // Connecting waits for the bus's greeting, which a stopped or hung bus
    // never sends (the bus library gives up after about 25 s): on a thread
    // of its own, so that the window, the clock and the channel go on. The
    // thread ends by itself, and deletes itself; an answer for an adapter
    // that is gone is dropped with its queued call.
    QThread* connecting = QThread::create([name, address] {
        if (address.isEmpty()) {
            QDBusConnection::connectToBus(QDBusConnection::SystemBus, name);
        } else {
            QDBusConnection::connectToBus(address, name);
        }
    });
    QObject::connect(connecting, &QThread::finished, connecting, &QObject::deleteLater);
    QObject::connect(connecting, &QThread::finished, &pending_, [this, name] {
        connecting_ = false;
        const std::vector<Waiting> served = std::exchange(waiting_, {});
        const QDBusConnection bus(name);
        if (!bus.isConnected()) {
            const QDBusError why = bus.lastError();
            QDBusConnection::disconnectFromBus(name);
            for (const Waiting& w : served) {
                w.failed(why);
            }
            return;
        }
        users_[name] = static_cast<int>(served.size());
        for (const Waiting& w : served) {
            w.then(name);
        }
    });
    connecting->start();
}

void LogindPowerOff::release(const QString& name) {
    const auto user = users_.find(name);
    if (user != users_.end() && --user->second > 0) {
        return;
    }
    if (user != users_.end()) {
        users_.erase(user);
    }
    QDBusConnection::disconnectFromBus(name);
}

void LogindPowerOff::requestAsync(Done done) {
    onConnection([this, done](const QString& name) { call(name, done); },
                 [done](const QDBusError& why) { done(failure(why)); });
}

void LogindPowerOff::checkAsync(Checked done) {
    if (nextCheck_) {
        (*std::exchange(nextCheck_, std::nullopt))(readiness(PowerOffObstacle::Unknown));
    }
    nextCheck_ = std::move(done);
    if (!checking_) {
        checkNext();
    }
}

void LogindPowerOff::checkNext() {
    if (!nextCheck_) {
        checking_ = false;
        return;
    }
    checking_ = true;
    // Answered, the next that waits is asked.
    Checked done = [this, asked = *std::exchange(nextCheck_, std::nullopt)](
                       const scheduling::PowerOffReadiness& found) {
        asked(found);
        checkNext();
    };
    // No bus: the request would fail the same way.
    onConnection([this, done](const QString& name) { checkOver(name, done); },
                 [done](const QDBusError& why) { done(readiness(causeOf(why))); });
}

void LogindPowerOff::call(const QString& name, Done done) {
    QDBusConnection bus(name);
    QDBusMessage call = managerCall("PowerOff");
    call << false;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kTimeoutMs), &pending_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &pending_,
                     [this, watcher, name, done = std::move(done)] {
                         const QDBusPendingReply<> reply = *watcher;
                         const scheduling::PowerOffOutcome outcome =
                             reply.isError() ? failure(reply.error())
                                             : scheduling::PowerOffOutcome::accept();
                         // The answer may open a message box with a loop of
                         // its own; the call is cleaned up once it returns.
                         done(outcome);
                         watcher->deleteLater();
                         release(name);
                     });
}

void LogindPowerOff::checkOver(const QString& name, Checked done) {
    QDBusConnection bus(name);
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(managerCall("CanPowerOff"), kCheckTimeoutMs), &pending_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &pending_,
                     [this, watcher, name, done = std::move(done)]() mutable {
                         watcher->deleteLater();
                         const QDBusPendingReply<QString> reply = *watcher;
                         const PowerOffObstacle obstacle =
                             reply.isError() ? causeOf(reply.error()) : obstacleOf(reply.value());
                         if (obstacle == PowerOffObstacle::NeedsPassword ||
                             obstacle == PowerOffObstacle::NotPermitted) {
                             // Perhaps for an inhibitor: who holds it, and why.
                             askInhibitors(name, obstacle, std::move(done));
                             return;
                         }
                         release(name);
                         done(readiness(obstacle));
                     });
}

void LogindPowerOff::askInhibitors(const QString& name, PowerOffObstacle obstacle, Checked done) {
    QDBusConnection bus(name);
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(managerCall("ListInhibitors"), kCheckTimeoutMs), &pending_);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, &pending_,
        [this, watcher, name, obstacle, done = std::move(done)] {
            watcher->deleteLater();
            scheduling::PowerOffReadiness found = readiness(obstacle);
            const QDBusMessage reply = watcher->reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                reply.signature() == QLatin1String("a(ssssuu)")) {
                const auto list = reply.arguments().constFirst().value<QDBusArgument>();
                list.beginArray();
                while (!list.atEnd()) {
                    QString what, who, why, mode;
                    uint uid = 0;
                    uint pid = 0;
                    list.beginStructure();
                    list >> what >> who >> why >> mode >> uid >> pid;
                    list.endStructure();
                    // logind lets a user's own inhibitors pass; a delay
                    // inhibitor only delays.
                    if (found.obstacle != PowerOffObstacle::Inhibited &&
                        mode == QLatin1String("block") && uid != ::getuid() &&
                        what.split(QLatin1Char(':')).contains(QLatin1String("shutdown"))) {
                        found.obstacle = PowerOffObstacle::Inhibited;
                        found.blocker = who.toStdString();
                        found.blockerWhy = why.toStdString();
                    }
                }
                list.endArray();
            }
            release(name);
            done(found);
        });
}

} // namespace platform
