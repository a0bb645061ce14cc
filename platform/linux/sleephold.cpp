#include "platform/linux/sleephold.h"
#include "platform/system.h"

#include "platform/linux/dbusanswer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QVariantMap>

#include <systemd/sd-bus.h>

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kPowerManagementPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString kPowerManagementInterface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");
const QString kSessionManagerPath = QStringLiteral("/org/gnome/SessionManager");
const QString kSessionManagerInterface = QStringLiteral("org.gnome.SessionManager");
// The portal's and the session manager's flag for suspending (1 logout, 2
// user switch, 4 suspend, 8 idle): "idle" would keep the screen from
// blanking and locking as well.
constexpr uint kSuspendFlag = 4;

} // namespace

DesktopSleepHold::DesktopSleepHold(QString who, QString appId)
    : who_(std::move(who)), appId_(std::move(appId)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        watcher_ = new QDBusServiceWatcher(serviceOf(Manager::Portal), bus,
                                           QDBusServiceWatcher::WatchForOwnerChange, this);
        watcher_->addWatchedService(serviceOf(Manager::PowerManagement));
        watcher_->addWatchedService(serviceOf(Manager::SessionManager));
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &DesktopSleepHold::ownerChanged);
    }
}

DesktopSleepHold::~DesktopSleepHold() {
    release();
}

QString DesktopSleepHold::serviceOf(Manager manager) {
    switch (manager) {
    case Manager::Portal:
        return QString::fromLatin1(kPortalService);
    case Manager::PowerManagement:
        return QString::fromLatin1(kPowerManagementService);
    case Manager::SessionManager:
        return QString::fromLatin1(kSessionManagerService);
    }
    return {};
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
    take(Manager::SessionManager, generation);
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

void DesktopSleepHold::take(Manager manager, std::uint64_t generation, const QString& to) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = to.isEmpty() ? serviceOf(manager) : to;
    QDBusMessage call;
    switch (manager) {
    case Manager::Portal:
        call = QDBusMessage::createMethodCall(service, kPortalPath, kPortalInterface,
                                              QStringLiteral("Inhibit"));
        call << QString() << kSuspendFlag << QVariantMap{{QStringLiteral("reason"), why_}};
        break;
    case Manager::PowerManagement:
        call = QDBusMessage::createMethodCall(service, kPowerManagementPath,
                                              kPowerManagementInterface, QStringLiteral("Inhibit"));
        call << who_ << why_;
        break;
    case Manager::SessionManager:
        // Its application id, no window of its own (the hold is the
        // program's, not a window's), the reason, and the suspend flag.
        call = QDBusMessage::createMethodCall(service, kSessionManagerPath,
                                              kSessionManagerInterface, QStringLiteral("Inhibit"));
        call << appId_ << uint{0} << why_ << kSuspendFlag;
        break;
    }
    // A session manager is never started for this: where none runs there is
    // no session to hold.
    call.setAutoStartService(manager != Manager::SessionManager);
    whenAnswered<>(
        bus.asyncCall(call, kAnswerWithinMs), this,
        [this, manager, generation](const QDBusPendingReply<>& reply) {
            const QDBusMessage answer = reply.reply();
            if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().size() != 1) {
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
            const QString& owner = owner_[static_cast<int>(manager)];
            const bool heldThere = std::any_of(held_.begin(), held_.end(), [&](const Held& h) {
                return h.manager == manager && h.owner == held.owner;
            });
            // Let go or replaced while it was asked; an owner
            // replaced meanwhile decides nothing now; an owner
            // asked twice (its name's call and its own) keeps one.
            if (generation != generation_ || (!owner.isEmpty() && held.owner != owner) ||
                heldThere) {
                letGo(held);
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
    switch (held.manager) {
    case Manager::Portal:
        call = QDBusMessage::createMethodCall(held.owner, held.handle, kRequestInterface,
                                              QStringLiteral("Close"));
        break;
    case Manager::PowerManagement:
        call =
            QDBusMessage::createMethodCall(held.owner, kPowerManagementPath,
                                           kPowerManagementInterface, QStringLiteral("UnInhibit"));
        call << held.cookie;
        break;
    case Manager::SessionManager:
        call = QDBusMessage::createMethodCall(
            held.owner, kSessionManagerPath, kSessionManagerInterface, QStringLiteral("Uninhibit"));
        call << held.cookie;
        break;
    }
    call.setAutoStartService(false);
    bus.send(call);
}

void DesktopSleepHold::ownerChanged(const QString& service, const QString& oldOwner,
                                    const QString& newOwner) {
    Manager manager = Manager::Portal;
    for (const Manager m : {Manager::Portal, Manager::PowerManagement, Manager::SessionManager}) {
        if (service == serviceOf(m)) {
            manager = m;
        }
    }
    owner_[static_cast<int>(manager)] = newOwner;
    // What the old owner held is no hold now: gone with it, or, where it was
    // replaced and runs on (a --replace, a desktop restarting), told to let
    // go. A new owner (a restart, a replacement, or a manager that came
    // after the hold was asked for) is asked at its own connection, even
    // while a call to its name is on its way: that call may be stuck with
    // the old owner, and an answer from it is let go.
    std::vector<Held> old;
    std::erase_if(held_, [&](const Held& h) {
        if (h.manager != manager || h.owner != oldOwner) {
            return false;
        }
        old.push_back(h);
        return true;
    });
    for (const Held& h : old) {
        letGo(h);
    }
    if (holding_ && !newOwner.isEmpty()) {
        take(manager, generation_, newOwner);
    }
}

namespace {

// A descriptor closed with its owner, wherever that ends: an answer that
// never reaches the window's thread lets its hold go too.
struct OwnedFd {
    int fd = -1;
    explicit OwnedFd(int f) : fd(f) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    int take() { return std::exchange(fd, -1); }
};

// A call to logind's manager object, answered within the hold's time.
SystemBus::Call logindCall(const char* interface, const char* method) {
    SystemBus::Call call;
    call.destination = "org.freedesktop.login1";
    call.path = "/org/freedesktop/login1";
    call.interface = interface;
    call.method = method;
    call.timeoutMs = LogindIdleHold::kAnswerWithinMs;
    return call;
}

} // namespace

LogindIdleHold::LogindIdleHold(std::string who) : who_(std::move(who)) {}

LogindIdleHold::~LogindIdleHold() {
    release();
}

void LogindIdleHold::hold(const std::string& why) {
    holding_ = true;
    const std::uint64_t generation = ++generation_;
    // First whether logind acts on idleness at all.
    SystemBus::Call ask = logindCall("org.freedesktop.DBus.Properties", "Get");
    ask.write = [](sd_bus_message* m) {
        return sd_bus_message_append(m, "ss", "org.freedesktop.login1.Manager", "IdleAction");
    };
    ask.read = [this, generation, why](const BusAnswer&, sd_bus_message* reply) {
        const char* action = nullptr;
        if (reply != nullptr && sd_bus_message_read(reply, "v", "s", &action) >= 0 &&
            action != nullptr && std::string(action) == "ignore") {
            return; // logind leaves idleness to the desktop
        }
        // Acting on it, or not telling: held, to be safe.
        take(generation, why);
    };
    bus_.call(std::move(ask));
}

void LogindIdleHold::take(std::uint64_t generation, const std::string& why) {
    SystemBus::Call call = logindCall("org.freedesktop.login1.Manager", "Inhibit");
    call.write = [who = who_, why](sd_bus_message* m) {
        return sd_bus_message_append(m, "ssss", "idle", who.c_str(), why.c_str(), "block");
    };
    call.read = [this, generation](const BusAnswer&, sd_bus_message* reply) {
        int fd = -1;
        if (reply == nullptr || sd_bus_message_read(reply, "h", &fd) < 0 || fd < 0) {
            return; // no logind, or it would not
        }
        // The message owns its descriptor: the hold's is a copy of it.
        auto owned = std::make_shared<OwnedFd>(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
        QMetaObject::invokeMethod(
            &context_, [this, generation, owned] { took(generation, owned->take()); },
            Qt::QueuedConnection);
    };
    // The old hold goes once the new one is in force: never a moment without.
    bus_.call(std::move(call));
}

void LogindIdleHold::took(std::uint64_t generation, int fd) {
    if (fd < 0) {
        return;
    }
    if (generation != generation_ || !holding_) {
        ::close(fd); // let go or replaced while it was asked
        return;
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

void LogindIdleHold::release() {
    holding_ = false;
    ++generation_;
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
}

std::unique_ptr<scheduling::SleepHold> makeSleepHold(const std::string& appId) {
    std::vector<std::unique_ptr<scheduling::SleepHold>> holds;
    holds.push_back(std::make_unique<DesktopSleepHold>(QStringLiteral("Zhasník systému"),
                                                       QString::fromStdString(appId)));
    holds.push_back(std::make_unique<LogindIdleHold>("Zhasník systému"));
    return std::make_unique<SleepHolds>(std::move(holds));
}

} // namespace platform
