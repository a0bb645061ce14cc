#include "platform/platform.h"

#include "platform/linux/dbusanswer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>

namespace platform {

// The toolkit asks the StatusNotifierItem watcher with calls that wait up to
// half a minute each when the watcher is stopped or hung. A ping that cannot
// wait tells first whether it answers: one that is not there at all answers
// at once (the bus says so), and so does the toolkit then.
void askTrayHostAnswers(std::function<void(bool)> answer) {
    constexpr int kAnswerWithinMs = 300;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        answer(true);
        return;
    }
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    whenAnswered<>(bus.asyncCall(ping, kAnswerWithinMs), QCoreApplication::instance(),
                   [answer = std::move(answer)](const QDBusPendingReply<>& reply) {
                       answer(!reply.isError() || reply.error().type() != QDBusError::NoReply);
                   });
}

} // namespace platform
