#include "platform/linux/statusnotifieritem.h"

#include "platform/linux/dbusanswer.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QMetaObject>
#include <QMutexLocker>
#include <QVariantMap>

#include <utility>

namespace {

// The protocol's (iiay) and (sa(iiay)ss).
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using SniPixmaps = QList<SniPixmap>;
struct SniToolTip {
    QString iconName;
    SniPixmaps pixmaps;
    QString title;
    QString text;
};

QDBusArgument& operator<<(QDBusArgument& out, const SniPixmap& p) {
    out.beginStructure();
    out << p.width << p.height << p.argb;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, SniPixmap& p) {
    in.beginStructure();
    in >> p.width >> p.height >> p.argb;
    in.endStructure();
    return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const SniToolTip& t) {
    out.beginStructure();
    out << t.iconName << t.pixmaps << t.title << t.text;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, SniToolTip& t) {
    in.beginStructure();
    in >> t.iconName >> t.pixmaps >> t.title >> t.text;
    in.endStructure();
    return in;
}

} // namespace

Q_DECLARE_METATYPE(SniPixmap)
Q_DECLARE_METATYPE(SniToolTip)

namespace platform {

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItem = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

const char* const kIntrospection = R"xml(<interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface>
)xml";

QVariant pixmapsOf(const TrayPicture& picture) {
    SniPixmaps list;
    if (!picture.argb.empty()) {
        list.append({picture.width, picture.height,
                     QByteArray(reinterpret_cast<const char*>(picture.argb.data()),
                                static_cast<qsizetype>(picture.argb.size()))});
    }
    return QVariant::fromValue(list);
}

} // namespace

StatusNotifierItem::StatusNotifierItem(std::string id, std::string title,
                                       std::function<void()> activated,
                                       std::function<void()> hostChanged)
    : bus_(QDBusConnection::sessionBus()), id_(std::move(id)), title_(std::move(title)),
      activated_(std::move(activated)), hostChanged_(std::move(hostChanged)) {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    if (!bus_.isConnected()) {
        host_ = Host::None;
        return;
    }
    service_ =
        QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
    watcher_ =
        new QDBusServiceWatcher(kWatcher, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { ownerChanged(owner); });
    // From any sender, so that nothing asks whose the name is; only the
    // watcher's own connection is heard.
    bus_.connect(QString(), kWatcherPath, kWatcher, QStringLiteral("StatusNotifierHostRegistered"),
                 this, SLOT(hostRegistered(QDBusMessage)));
    bus_.connect(QString(), kWatcherPath, kWatcher,
                 QStringLiteral("StatusNotifierHostUnregistered"), this,
                 SLOT(hostUnregistered(QDBusMessage)));
    bus_.connect(QString(), kWatcherPath, kWatcher,
                 QStringLiteral("StatusNotifierItemUnregistered"), this,
                 SLOT(itemUnregistered(QDBusMessage)));
    askAgain_.setSingleShot(true);
    askAgain_.setInterval(kAskAgainMs);
    connect(&askAgain_, &QTimer::timeout, this, &StatusNotifierItem::askHost);
    registerAgain_.setSingleShot(true);
    connect(&registerAgain_, &QTimer::timeout, this, [this] {
        if (registered_) {
            registerWithWatcher();
        }
    });
    // Who has the watcher's name: the bus itself answers.
    QDBusMessage owner = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    owner << kWatcher;
    whenAnswered<QString>(bus_.asyncCall(owner, kAnswerWithinMs), this,
                          [this](const QDBusPendingReply<QString>& reply) {
                              if (watcherOwner_.isEmpty()) {
                                  ownerChanged(reply.isError() ? QString() : reply.value());
                              }
                          });
}

StatusNotifierItem::~StatusNotifierItem() {
    setVisible(false);
}

void StatusNotifierItem::ownerChanged(const QString& owner) {
    watcherOwner_ = owner;
    askAgain_.stop();
    // A new watcher, or none: what the last one did with the item is past.
    registerAgain_.stop();
    dropped_ = 0;
    if (std::exchange(refused_, false) && hostChanged_) {
        hostChanged_();
    }
    if (owner.isEmpty()) {
        ++asked_;
        setHost(Host::None);
        for (const auto& then : std::exchange(rechecks_, {})) {
            then();
        }
        return;
    }
    // A watcher that came, or came back, knows nothing of the item yet.
    if (registered_) {
        registerWithWatcher();
    }
    askHost();
}

void StatusNotifierItem::recheck(std::function<void()> then) {
    if (watcherOwner_.isEmpty()) {
        QMetaObject::invokeMethod(this, std::move(then), Qt::QueuedConnection);
        return;
    }
    rechecks_.push_back(std::move(then));
    askHost();
}

void StatusNotifierItem::askHost() {
    if (watcherOwner_.isEmpty()) {
        for (const auto& then : std::exchange(rechecks_, {})) {
            then();
        }
        return;
    }
    const std::uint64_t asked = ++asked_;
    QDBusMessage get =
        QDBusMessage::createMethodCall(watcherOwner_, kWatcherPath, kProperties, "Get");
    get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    get.setAutoStartService(false);
    whenAnswered<QDBusVariant>(
        bus_.asyncCall(get, kAnswerWithinMs), this,
        [this, asked](const QDBusPendingReply<QDBusVariant>& reply) {
            if (asked != asked_) {
                return; // asked again since, or the watcher went
            }
            if (reply.isError()) {
                const QDBusError::ErrorType e = reply.error().type();
                if (e == QDBusError::NoReply || e == QDBusError::Timeout) {
                    setHost(Host::Unresponsive);
                    askAgain_.start();
                } else {
                    setHost(Host::None); // a watcher that says nothing of hosts
                }
            } else {
                setHost(reply.value().variant().toBool() ? Host::Showing : Host::None);
            }
            for (const auto& then : std::exchange(rechecks_, {})) {
                then();
            }
        });
}

void StatusNotifierItem::hostRegistered(const QDBusMessage& signal) {
    if (!watcherOwner_.isEmpty() && signal.service() == watcherOwner_) {
        ++asked_; // what the watcher says now holds over an answer on its way
        askAgain_.stop();
        setHost(Host::Showing);
    }
}

void StatusNotifierItem::hostUnregistered(const QDBusMessage& signal) {
    if (!watcherOwner_.isEmpty() && signal.service() == watcherOwner_) {
        askHost(); // another host may still be there
    }
}

void StatusNotifierItem::itemUnregistered(const QDBusMessage& signal) {
    const QVariantList args = signal.arguments();
    if (watcherOwner_.isEmpty() || signal.service() != watcherOwner_ || !registered_ ||
        args.isEmpty()) {
        return;
    }
    // Named by its bus name or the connection's, alone or with the path.
    const QString named = args.at(0).toString().section(QLatin1Char('/'), 0, 0);
    if (named == service_ || named == bus_.baseService()) {
        dropped(); // still ours, yet no longer the watcher's
    }
}

void StatusNotifierItem::dropped() {
    if (++dropped_ <= kRegisterAgainTimes) {
        registerAgain_.start(kRegisterAgainMs * dropped_);
        return;
    }
    if (!std::exchange(refused_, true) && hostChanged_) {
        hostChanged_();
    }
}

void StatusNotifierItem::setHost(Host host) {
    if (host == host_) {
        return;
    }
    host_ = host;
    if (hostChanged_) {
        hostChanged_();
    }
}

void StatusNotifierItem::registerWithWatcher() {
    if (watcherOwner_.isEmpty()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        watcherOwner_, kWatcherPath, kWatcher, QStringLiteral("RegisterStatusNotifierItem"));
    call << service_;
    call.setAutoStartService(false);
    // Nothing waits for the answer: a stuck watcher takes it once it goes on;
    // a refusal is tried again.
    whenAnswered<>(bus_.asyncCall(call, kAnswerWithinMs), this,
                   [this, owner = watcherOwner_](const QDBusPendingReply<>& reply) {
                       if (!reply.isError() || owner != watcherOwner_ || !registered_) {
                           return;
                       }
                       const QDBusError::ErrorType e = reply.error().type();
                       if (e != QDBusError::NoReply && e != QDBusError::Timeout) {
                           dropped();
                       }
                   });
}

void StatusNotifierItem::setVisible(bool visible) {
    visible_ = visible;
    if (!bus_.isConnected() || visible == registered_) {
        return;
    }
    if (visible) {
        registered_ = bus_.registerVirtualObject(kItemPath, this) && bus_.registerService(service_);
        if (registered_) {
            registerWithWatcher();
        }
        return;
    }
    // The watcher drops the item with its name.
    registerAgain_.stop();
    bus_.unregisterService(service_);
    bus_.unregisterObject(kItemPath);
    registered_ = false;
}

void StatusNotifierItem::setPictures(std::vector<TrayPicture> pictures) {
    std::vector<QVariant> made;
    made.reserve(pictures.size());
    for (const TrayPicture& picture : pictures) {
        made.push_back(pixmapsOf(picture));
    }
    {
        const QMutexLocker lock(&mutex_);
        pictures_ = std::move(made);
        if (shown_ >= pictures_.size()) {
            shown_ = 0;
        }
    }
    emitSignal("NewIcon");
}

void StatusNotifierItem::showPicture(std::size_t index) {
    {
        const QMutexLocker lock(&mutex_);
        if (index == shown_ || index >= pictures_.size()) {
            return;
        }
        shown_ = index;
    }
    emitSignal("NewIcon");
}

void StatusNotifierItem::setHint(const std::string& hint) {
    {
        const QMutexLocker lock(&mutex_);
        const QString text = QString::fromStdString(hint);
        if (text == hint_) {
            return;
        }
        hint_ = text;
    }
    emitSignal("NewToolTip");
}

void StatusNotifierItem::emitSignal(const char* name) {
    if (registered_) {
        bus_.send(QDBusMessage::createSignal(kItemPath, kItem, QString::fromLatin1(name)));
    }
}

QString StatusNotifierItem::introspect(const QString& /*path*/) const {
    return QString::fromLatin1(kIntrospection);
}

bool StatusNotifierItem::handleMessage(const QDBusMessage& message,
                                       const QDBusConnection& connection) {
    const auto properties = [this]() {
        const QMutexLocker lock(&mutex_);
        const QVariant picture =
            shown_ < pictures_.size() ? pictures_[shown_] : QVariant::fromValue(SniPixmaps());
        const QString title = QString::fromStdString(title_);
        // The hint goes where the toolkit's own item put it: the tooltip's title.
        const SniToolTip tip{QString(), {}, hint_, QString()};
        QVariantMap all{
            {QStringLiteral("Category"), QStringLiteral("ApplicationStatus")},
            {QStringLiteral("Id"), QString::fromStdString(id_)},
            {QStringLiteral("Title"), title},
            {QStringLiteral("Status"), QStringLiteral("Active")},
            {QStringLiteral("WindowId"), 0},
            {QStringLiteral("IconThemePath"), QString()},
            {QStringLiteral("IconName"), QString()},
            {QStringLiteral("IconPixmap"), picture},
            {QStringLiteral("OverlayIconName"), QString()},
            {QStringLiteral("OverlayIconPixmap"), QVariant::fromValue(SniPixmaps())},
            {QStringLiteral("AttentionIconName"), QString()},
            {QStringLiteral("AttentionIconPixmap"), QVariant::fromValue(SniPixmaps())},
            {QStringLiteral("AttentionMovieName"), QString()},
            {QStringLiteral("ToolTip"), QVariant::fromValue(tip)},
            {QStringLiteral("ItemIsMenu"), false},
            {QStringLiteral("Menu"),
             QVariant::fromValue(QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")))},
        };
        return all;
    };
    const QString interface = message.interface();
    const QString member = message.member();
    if (interface == kProperties) {
        const QVariantList args = message.arguments();
        if (member == QLatin1String("GetAll") && args.size() == 1) {
            connection.send(
                message.createReply(args.at(0).toString() == kItem ? properties() : QVariantMap()));
            return true;
        }
        if (member == QLatin1String("Get") && args.size() == 2 && args.at(0).toString() == kItem) {
            const QVariantMap all = properties();
            const auto it = all.find(args.at(1).toString());
            if (it == all.end()) {
                connection.send(
                    message.createErrorReply(QDBusError::UnknownProperty, args.at(1).toString()));
                return true;
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(*it))));
            return true;
        }
        connection.send(message.createErrorReply(QDBusError::AccessDenied,
                                                 QStringLiteral("read-only properties")));
        return true;
    }
    if (interface == kItem || interface.isEmpty()) {
        if (member == QLatin1String("Activate")) {
            // On the item's own thread, after the answer.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (activated_) {
                        activated_();
                    }
                },
                Qt::QueuedConnection);
        } else if (member != QLatin1String("SecondaryActivate") &&
                   member != QLatin1String("ContextMenu") && member != QLatin1String("Scroll") &&
                   member != QLatin1String("ProvideXdgActivationToken")) {
            return false;
        }
        // Right and middle clicks and the wheel open nothing. The activation
        // token a host hands before a click is taken and not used: the
        // toolkit cannot give the compositor one it did not make itself.
        connection.send(message.createReply());
        return true;
    }
    return false;
}

std::unique_ptr<TrayItem> makeTrayItem(const std::string& id, const std::string& title,
                                       std::function<void()> activated,
                                       std::function<void()> hostChanged) {
    return std::make_unique<StatusNotifierItem>(id, title, std::move(activated),
                                                std::move(hostChanged));
}

} // namespace platform
