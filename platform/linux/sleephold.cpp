#include "platform/linux/sleephold.h"

#include "platform/linux/dbusanswer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QVariantMap>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kPowerManagementPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString kPowerManagementInterface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");
// The portal's flag for suspending (1 logout, 2 user switch, 4 suspend, 8
// idle): "idle" would keep the screen from blanking and locking as well.
constexpr uint kPortalSuspend = 4;

} // namespace

DesktopSleepHold::DesktopSleepHold(QString who) : who_(std::move(who)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        watcher_ = new QDBusServiceWatcher(QString::fromLatin1(kPortalService), bus,
                                           QDBusServiceWatcher::WatchForOwnerChange, this);
        watcher_->addWatchedService(QString::fromLatin1(kPowerManagementService));
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &DesktopSleepHold::ownerChanged);
    }
}

DesktopSleepHold::~DesktopSleepHold() {
    release();
}

void DesktopSleepHold::hold(const std::string& why) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        return;
    }
    why_ = QString::fromStdString(why);
    holding_ = true;
    const std::uint64_t generation = ++generation_;
    // The new holds are asked before the old ones are let go, on the same
    // connection, so that a manager never sees a moment without one.
    std::vector<Held> old = std::exchange(held_, {});
    take(Manager::Portal, generation);
    take(Manager::PowerManagement, generation);
    for (const Held& h : old) {
        letGo(h);
    }
}

void DesktopSleepHold::release() {
    holding_ = false;
    ++generation_;
    for (const Held& h : std::exchange(held_, {})) {
        letGo(h);
    }
}

void DesktopSleepHold::take(Manager manager, std::uint64_t generation) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call;
    if (manager == Manager::Portal) {
        call = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService), kPortalPath,
                                              kPortalInterface, QStringLiteral("Inhibit"));
        call << QString() << kPortalSuspend << QVariantMap{{QStringLiteral("reason"), why_}};
    } else {
        call = QDBusMessage::createMethodCall(QString::fromLatin1(kPowerManagementService),
                                              kPowerManagementPath, kPowerManagementInterface,
                                              QStringLiteral("Inhibit"));
        call << who_ << why_;
    }
    ++asking_[manager == Manager::Portal];
    whenAnswered<>(bus.asyncCall(call, kAnswerWithinMs), this,
                   [this, manager, generation](const QDBusPendingReply<>& reply) {
                       --asking_[manager == Manager::Portal];
                       const QDBusMessage answer = reply.reply();
                       if (answer.type() != QDBusMessage::ReplyMessage ||
                           answer.arguments().size() != 1) {
                           return; // no such manager here, or it could not
                       }
                       Held held{manager, answer.service(), {}, 0};
                       const QVariant value = answer.arguments().constFirst();
                       if (manager == Manager::Portal) {
                           if (answer.signature() != QLatin1String("o")) {
                               return;
                           }
                           held.handle = value.value<QDBusObjectPath>().path();
                       } else {
                           if (answer.signature() != QLatin1String("u")) {
                               return;
                           }
                           held.cookie = value.toUInt();
                       }
                       if (generation != generation_) {
                           letGo(held); // let go or replaced while it was asked
                           return;
                       }
                       held_.push_back(std::move(held));
                   });
}

void DesktopSleepHold::letGo(const Held& held) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // To the connection that answered: a manager that restarted meanwhile
    // holds nothing of ours, and another's would be told nothing it knows.
    QDBusMessage call;
    if (held.manager == Manager::Portal) {
        call = QDBusMessage::createMethodCall(held.owner, held.handle, kRequestInterface,
                                              QStringLiteral("Close"));
    } else {
        call =
            QDBusMessage::createMethodCall(held.owner, kPowerManagementPath,
                                           kPowerManagementInterface, QStringLiteral("UnInhibit"));
        call << held.cookie;
    }
    call.setAutoStartService(false);
    bus.send(call);
}

void DesktopSleepHold::ownerChanged(const QString& service, const QString& oldOwner,
                                    const QString& newOwner) {
    const Manager manager =
        service == QLatin1String(kPortalService) ? Manager::Portal : Manager::PowerManagement;
    // What the old owner held went with it; a new owner (a restart, or a
    // manager that came after the hold was asked for) is asked, unless a
    // call to it is on its way already (one that started it, perhaps).
    std::erase_if(held_,
                  [&](const Held& h) { return h.manager == manager && h.owner == oldOwner; });
    const bool held = std::any_of(held_.begin(), held_.end(),
                                  [&](const Held& h) { return h.manager == manager; });
    if (holding_ && !newOwner.isEmpty() && !held && asking_[manager == Manager::Portal] == 0) {
        take(manager, generation_);
    }
}

} // namespace platform
