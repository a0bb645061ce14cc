#include "platform/platform.h"

#include "platform/linux/dbusanswer.h"
#include "platform/linux/noticewatch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

#include <memory>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// A service that hangs is as good as none, and is not waited for.
constexpr int kAnswerWithinMs = 2000;

using Invoked = std::function<void(const std::string&)>;

void notify(const DesktopNotice& notice, bool withActions, std::function<void(bool)> shown,
            Invoked invoked) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QVariantMap hints;
    // The service heads the bubble with the program's name and icon from its
    // desktop entry.
    hints.insert(QStringLiteral("desktop-entry"), QString::fromStdString(notice.desktopEntry));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    // "default" is the bubble's own click; its label shows where a service
    // lists actions as buttons.
    QStringList actions{QString::fromLatin1(kNoticeClicked), QStringLiteral("Zobrazit okno")};
    QStringList keys{QString::fromLatin1(kNoticeClicked)};
    if (withActions) {
        for (const auto& [key, label] : notice.actions) {
            actions << QString::fromStdString(key) << QString::fromStdString(label);
            keys << QString::fromStdString(key);
        }
    }
    call << QString::fromStdString(notice.appName) << uint(0)
         << QString::fromStdString(notice.desktopEntry) << QString::fromStdString(notice.title)
         << QString::fromStdString(notice.text) << actions << hints << notice.ms;
    whenAnswered<uint>(bus.asyncCall(call, kAnswerWithinMs), QCoreApplication::instance(),
                       [keys, shown = std::move(shown), invoked = std::move(invoked)](
                           const QDBusPendingReply<uint>& reply) mutable {
                           if (reply.isError()) {
                               shown(false);
                               return;
                           }
                           new NoticeWatch(reply.value(), keys, std::move(invoked));
                           shown(true);
                       });
}

} // namespace

NoticeWatch::NoticeWatch(uint id, QStringList keys, std::function<void(const std::string&)> invoked)
    : QObject(QCoreApplication::instance()), id_(id), keys_(std::move(keys)),
      invoked_(std::move(invoked)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
}

void NoticeWatch::actionInvoked(uint id, const QString& key) {
    if (id != id_ || !keys_.contains(key)) {
        return; // another program's notice, or nothing this one offered
    }
    const std::function<void(const std::string&)> invoked = std::move(invoked_);
    invoked_ = nullptr;
    if (invoked) {
        invoked(key.toStdString());
    }
}

void NoticeWatch::notificationClosed(uint id, uint /*reason*/) {
    if (id == id_) {
        // A choice comes before the closing it causes; nothing after it.
        deleteLater();
    }
}

void showDesktopNotice(const DesktopNotice& notice, std::function<void(bool)> shown,
                       Invoked invoked) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        shown(false);
        return;
    }
    if (notice.actions.empty()) {
        notify(notice, false, std::move(shown), std::move(invoked));
        return;
    }
    // The buttons only where the service says it shows actions.
    whenAnswered<QStringList>(
        bus.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kService,
                                                     QStringLiteral("GetCapabilities")),
                      kAnswerWithinMs),
        QCoreApplication::instance(),
        [notice, shown = std::move(shown),
         invoked = std::move(invoked)](const QDBusPendingReply<QStringList>& reply) mutable {
            if (reply.isError() && reply.error().type() == QDBusError::NoReply) {
                shown(false); // hangs: as good as none
                return;
            }
            const bool withActions =
                !reply.isError() && reply.value().contains(QStringLiteral("actions"));
            notify(notice, withActions, std::move(shown), std::move(invoked));
        });
}

} // namespace platform
