#include "platform/linux/logindpoweroff.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QThread>

#include <optional>

namespace platform {

namespace {

scheduling::PowerOffOutcome failure(const QDBusError& error) {
    const QString text = error.name() + QStringLiteral(": ") + error.message();
    return scheduling::PowerOffOutcome::fail(text.toStdString());
}

} // namespace

scheduling::PowerOffOutcome LogindPowerOff::request() {
    std::optional<scheduling::PowerOffOutcome> outcome;
    QEventLoop loop;
    requestAsync([&](const scheduling::PowerOffOutcome& answer) {
        outcome = answer;
        loop.quit();
    });
    if (!outcome) {
        loop.exec();
    }
    return *outcome;
}

void LogindPowerOff::requestAsync(Done done) {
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
    QObject::connect(
        connecting, &QThread::finished, &pending_,
        [this, name, done = std::move(done)]() mutable { call(name, std::move(done)); });
    connecting->start();
}

void LogindPowerOff::call(const QString& name, Done done) {
    QDBusConnection bus(name);
    if (!bus.isConnected()) {
        const scheduling::PowerOffOutcome outcome = failure(bus.lastError());
        QDBusConnection::disconnectFromBus(name);
        done(outcome);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("PowerOff"));
    call << false;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kTimeoutMs), &pending_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &pending_,
                     [watcher, name, done = std::move(done)] {
                         const QDBusPendingReply<> reply = *watcher;
                         const scheduling::PowerOffOutcome outcome =
                             reply.isError() ? failure(reply.error())
                                             : scheduling::PowerOffOutcome::accept();
                         // The answer may open a message box with a loop of
                         // its own; the call is cleaned up once it returns.
                         done(outcome);
                         watcher->deleteLater();
                         QDBusConnection::disconnectFromBus(name);
                     });
}

} // namespace platform
