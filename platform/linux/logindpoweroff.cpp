#include "logindpoweroff.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>

namespace platform {

namespace {

scheduling::PowerOffOutcome failure(const QDBusError& error) {
    const QString text = error.name() + QStringLiteral(": ") + error.message();
    return scheduling::PowerOffOutcome::fail(text.toStdString());
}

} // namespace

scheduling::PowerOffOutcome LogindPowerOff::request() {
    // A connection of its own for each request: hours may pass between start
    // and power-off, and the bus may have been restarted meanwhile.
    static QAtomicInt counter;
    const QString name = QStringLiteral("zhasnik-logind-%1").arg(counter.fetchAndAddRelaxed(1));
    scheduling::PowerOffOutcome outcome;
    {
        // The address is looked up at each request: the bus library would keep
        // the first one it saw for the life of the process.
        const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
        QDBusConnection bus = address.isEmpty()
                                  ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name)
                                  : QDBusConnection::connectToBus(address, name);
        if (!bus.isConnected()) {
            outcome = failure(bus.lastError());
        } else {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QString::fromLatin1(kService), QString::fromLatin1(kPath),
                QString::fromLatin1(kInterface), QStringLiteral("PowerOff"));
            call << false;
            // Block without a nested event loop: no handler may run meanwhile.
            const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
            if (reply.type() == QDBusMessage::ErrorMessage) {
                outcome = failure(QDBusError(reply));
            } else {
                outcome = scheduling::PowerOffOutcome::accept();
            }
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return outcome;
}

} // namespace platform
