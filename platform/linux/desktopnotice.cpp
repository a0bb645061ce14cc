#include "platform/platform.h"

#include "platform/linux/noticewatch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariantMap>

#include <memory>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

NoticeWatch::NoticeWatch(uint id, std::function<void()> clicked)
    : QObject(QCoreApplication::instance()), id_(id), clicked_(std::move(clicked)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
}

void NoticeWatch::actionInvoked(uint id, const QString& key) {
    if (id != id_ || key != QLatin1String("default")) {
        return; // another program's notice, or another action
    }
    const std::function<void()> clicked = std::move(clicked_);
    clicked_ = nullptr;
    if (clicked) {
        clicked();
    }
}

void NoticeWatch::notificationClosed(uint id, uint /*reason*/) {
    if (id == id_) {
        // A click comes before the closing it causes; nothing after it.
        deleteLater();
    }
}

void showDesktopNotice(const DesktopNotice& notice, std::function<void(bool)> shown,
                       std::function<void()> clicked) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        shown(false);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QVariantMap hints;
    // The service heads the bubble with the program's name and icon from its
    // desktop entry.
    hints.insert(QStringLiteral("desktop-entry"), QString::fromStdString(notice.desktopEntry));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    // "default" is the bubble's own click; its label shows where a service
    // lists actions as buttons.
    const QStringList actions{QStringLiteral("default"), QStringLiteral("Zobrazit okno")};
    call << QString::fromStdString(notice.appName) << uint(0)
         << QString::fromStdString(notice.desktopEntry) << QString::fromStdString(notice.title)
         << QString::fromStdString(notice.text) << actions << hints << notice.ms;
    // A service that hangs is as good as none, and is not waited for.
    constexpr int kAnswerWithinMs = 2000;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerWithinMs),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, shown = std::move(shown), clicked = std::move(clicked)]() mutable {
                         const QDBusPendingReply<uint> reply = *watcher;
                         watcher->deleteLater();
                         if (reply.isError()) {
                             shown(false);
                             return;
                         }
                         new NoticeWatch(reply.value(), std::move(clicked));
                         shown(true);
                     });
}

} // namespace platform
