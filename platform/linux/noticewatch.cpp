/*
 * Ties one notice to a callback through three session-bus subscriptions made in the constructor: a
 * choice, the closing, and the owner leaving the bus. The owner signals for all its notices alike,
 * so both slots compare the stored id first. The object must be made with new: it is the
 * application's child and ends itself through deleteLater(), so a pointer kept elsewhere can go
 * stale.
 */
#include "platform/linux/noticewatch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include <utility>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

NoticeWatch::NoticeWatch(QString owner, uint id, QStringList keys,
                         std::function<void(const std::string&)> invoked)
    : QObject(QCoreApplication::instance()), owner_(std::move(owner)), id_(id),
      keys_(std::move(keys)), invoked_(std::move(invoked)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(owner_, kPath, kService, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(owner_, kPath, kService, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
    ownerWatch_ =
        new QDBusServiceWatcher(owner_, bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(ownerWatch_, &QDBusServiceWatcher::serviceUnregistered, this, &QObject::deleteLater);
}

void NoticeWatch::close() {
    QDBusMessage call = QDBusMessage::createMethodCall(owner_, kPath, kService,
                                                       QStringLiteral("CloseNotification"));
    call << id_;
    // With the owner gone there is no notice left to close, so the call must not start a service.
    call.setAutoStartService(false);
    QDBusConnection::sessionBus().send(call);
    // deleteLater() acts only back in the event loop; a choice delivered before then finds no
    // callback.
    invoked_ = nullptr;
    deleteLater();
}

void NoticeWatch::actionInvoked(uint id, const QString& key) {
    if (id != id_ || !keys_.contains(key) || !invoked_) {
        return; // another program's notice, or nothing this one offered
    }
    // Each choice: whoever gets it decides whether it still means anything.
    const std::function<void(const std::string&)> invoked = invoked_;
    // Run from the copy: a callback that calls close() empties invoked_ while it is still running.
    invoked(key.toStdString());
}

void NoticeWatch::notificationClosed(uint id, uint /*reason*/) {
    if (id == id_) {
        // A choice comes before the closing it causes; nothing after it.
        invoked_ = nullptr;
        deleteLater();
    }
}

} // namespace platform
