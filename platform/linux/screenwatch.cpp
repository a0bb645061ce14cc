#include "platform/linux/screenwatch.h"

#include "platform/desktop.h"
#include "platform/linux/dbusanswer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QLibrary>

#include <algorithm>
#include <array>

// After Qt's headers: Xlib's macros (Bool, None, Status) would clash.
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

namespace platform {

namespace {

// The lockers and screen savers that tell on the session bus, all with the
// interface GNOME's first had: GetActive and ActiveChanged(b).
struct Locker {
    const char* service;
    const char* path;
};
constexpr std::array<Locker, 5> kLockers{{
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"}, // KDE, others
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
    {"org.xfce.ScreenSaver", "/org/xfce/ScreenSaver"},
    {"org.mate.ScreenSaver", "/org/mate/ScreenSaver"},
    {"org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver"},
}};

// Asked this often while the screen shows; more often while it does not,
// so that the pictures move again as soon as the screen is back.
constexpr int kAskWhileSeenMs = 1000;
constexpr int kAskWhileUnseenMs = 500;

Display* xDisplay() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    return x11 != nullptr ? x11->display() : nullptr;
}

// The two extensions' calls, looked up when first needed: a Wayland session
// never loads their libraries, and no start-up does.
struct XExtensions {
    decltype(&XScreenSaverQueryExtension) saverQueryExtension = nullptr;
    decltype(&XScreenSaverQueryInfo) saverQueryInfo = nullptr;
    decltype(&DPMSQueryExtension) dpmsQueryExtension = nullptr;
    decltype(&DPMSInfo) dpmsInfo = nullptr;
};

template <typename Function> Function lookUp(QLibrary& library, const char* name) {
    return reinterpret_cast<Function>(library.resolve(name));
}

const XExtensions& xExtensions() {
    static const XExtensions found = [] {
        XExtensions x;
        QLibrary saver(QStringLiteral("Xss"), 1);
        QLibrary ext(QStringLiteral("Xext"), 6);
        x.saverQueryExtension =
            lookUp<decltype(x.saverQueryExtension)>(saver, "XScreenSaverQueryExtension");
        x.saverQueryInfo = lookUp<decltype(x.saverQueryInfo)>(saver, "XScreenSaverQueryInfo");
        x.dpmsQueryExtension = lookUp<decltype(x.dpmsQueryExtension)>(ext, "DPMSQueryExtension");
        x.dpmsInfo = lookUp<decltype(x.dpmsInfo)>(ext, "DPMSInfo");
        return x; // the libraries stay loaded: QLibrary unloads only when asked
    }();
    return found;
}

// The X server's screen saver on, or its display not on. Each extension is
// asked only where the server has it (Xvfb has no DPMS, and Xlib complains
// on the terminal about a missing one); a display that cannot be switched
// off reports DPMS as not enabled.
bool xScreenCovered(Display* display) {
    const XExtensions& x = xExtensions();
    int event = 0;
    int error = 0;
    if (x.saverQueryExtension != nullptr && x.saverQueryInfo != nullptr &&
        x.saverQueryExtension(display, &event, &error) != 0) {
        XScreenSaverInfo info{};
        if (x.saverQueryInfo(display, DefaultRootWindow(display), &info) != 0 &&
            info.state == ScreenSaverOn) {
            return true;
        }
    }
    if (x.dpmsQueryExtension != nullptr && x.dpmsInfo != nullptr &&
        x.dpmsQueryExtension(display, &event, &error) != 0) {
        CARD16 level = DPMSModeOn;
        BOOL enabled = 0;
        if (x.dpmsInfo(display, &level, &enabled) != 0 && enabled != 0 && level != DPMSModeOn) {
            return true;
        }
    }
    return false;
}

} // namespace

LockerWatch::LockerWatch(const char* service, const char* path, std::function<void()> changed,
                         QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString name = QString::fromLatin1(service);
    const QString object = QString::fromLatin1(path);
    bus.connect(name, object, name, QStringLiteral("ActiveChanged"), this,
                SLOT(activeChanged(bool)));
    // A locker that ends while it covers the screen covers it no longer.
    auto* owner =
        new QDBusServiceWatcher(name, bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(owner, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { activeChanged(false); });
    // What it says now: one that is not there answers with an error at once,
    // and one that is hung cannot stop the window's thread.
    whenAnswered<bool>(bus.asyncCall(QDBusMessage::createMethodCall(name, object, name,
                                                                    QStringLiteral("GetActive"))),
                       this, [this](const QDBusPendingReply<bool>& reply) {
                           if (!heard_ && reply.isValid()) {
                               covers_ = reply.value();
                               changed_();
                           }
                       });
}

void LockerWatch::activeChanged(bool active) {
    heard_ = true;
    covers_ = active;
    changed_();
}

ScreenWatch::ScreenWatch(std::function<void(bool seen)> seen) : seen_(std::move(seen)) {
    if (xDisplay() != nullptr) {
        connect(&poll_, &QTimer::timeout, this, &ScreenWatch::askX);
        poll_.start(kAskWhileSeenMs);
    }
    if (!QDBusConnection::sessionBus().isConnected()) {
        return;
    }
    for (const Locker& locker : kLockers) {
        lockers_.push_back(new LockerWatch(
            locker.service, locker.path, [this] { tell(); }, this));
    }
}

void ScreenWatch::askX() {
    if (Display* display = xDisplay()) {
        xCovers_ = xScreenCovered(display);
        poll_.setInterval(xCovers_ ? kAskWhileUnseenMs : kAskWhileSeenMs);
        tell();
    }
}

void ScreenWatch::tell() {
    const bool seen = !xCovers_ && std::none_of(lockers_.begin(), lockers_.end(),
                                                [](const LockerWatch* l) { return l->covers(); });
    if (seen != told_) {
        told_ = seen;
        seen_(seen);
    }
}

std::unique_ptr<ScreenWatching> watchScreen(std::function<void(bool seen)> seen) {
    return std::make_unique<ScreenWatch>(std::move(seen));
}

} // namespace platform
