#include "platform/linux/screenwatch.h"

#include "platform/desktop.h"
#include "platform/linux/dbusanswer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QLibrary>
#include <QMetaObject>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

// After Qt's headers: Xlib's macros (Bool, None, Status) would clash.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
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

// The display's power, which X tells nobody about, is asked this often
// while the screen shows, and half as often while it does not: each
// question wakes the program twice, and the pictures may well move again a
// second or two after the screen is back.
constexpr int kAskWhileSeenMs = 1000;
constexpr int kAskWhileUnseenMs = 2000;

// The screen saver extension's notice, as the server sends it: the event
// code, then the saver's state (xcb's xcb_screensaver_notify_event_t).
constexpr int kScreenSaverNotify = 0;
constexpr unsigned char kSaverOff = 0;
constexpr unsigned char kSaverDisabled = 3;

Display* xDisplay() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    return x11 != nullptr ? x11->display() : nullptr;
}

// The extensions' calls, looked up when first needed: a Wayland session
// never loads their libraries, and no start-up does.
struct XExtensions {
    decltype(&XScreenSaverQueryExtension) saverQueryExtension = nullptr;
    decltype(&XScreenSaverQueryInfo) saverQueryInfo = nullptr;
    decltype(&XScreenSaverSelectInput) saverSelectInput = nullptr;
    decltype(&XFlush) flush = nullptr;
    decltype(&DPMSQueryExtension) dpmsQueryExtension = nullptr;
    decltype(&DPMSInfo) dpmsInfo = nullptr;
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XFixesQueryExtension) fixesQueryExtension = nullptr;
    decltype(&XFixesSelectSelectionInput) fixesSelectSelectionInput = nullptr;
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
        x.saverSelectInput = lookUp<decltype(x.saverSelectInput)>(saver, "XScreenSaverSelectInput");
        QLibrary xlib(QStringLiteral("X11"), 6);
        x.flush = lookUp<decltype(x.flush)>(xlib, "XFlush");
        x.dpmsQueryExtension = lookUp<decltype(x.dpmsQueryExtension)>(ext, "DPMSQueryExtension");
        x.dpmsInfo = lookUp<decltype(x.dpmsInfo)>(ext, "DPMSInfo");
        x.internAtom = lookUp<decltype(x.internAtom)>(xlib, "XInternAtom");
        QLibrary fixes(QStringLiteral("Xfixes"), 3);
        x.fixesQueryExtension =
            lookUp<decltype(x.fixesQueryExtension)>(fixes, "XFixesQueryExtension");
        x.fixesSelectSelectionInput =
            lookUp<decltype(x.fixesSelectSelectionInput)>(fixes, "XFixesSelectSelectionInput");
        return x; // the libraries stay loaded: QLibrary unloads only when asked
    }();
    return found;
}

// The X server's screen saver on now; the first event code of its
// extension through `event`, or -1 where the server has none.
bool xSaverOn(Display* display, int* event) {
    const XExtensions& x = xExtensions();
    int error = 0;
    *event = -1;
    if (x.saverQueryExtension == nullptr || x.saverQueryInfo == nullptr ||
        x.saverQueryExtension(display, event, &error) == 0) {
        *event = -1;
        return false;
    }
    XScreenSaverInfo info{};
    return x.saverQueryInfo(display, DefaultRootWindow(display), &info) != 0 &&
           info.state == ScreenSaverOn;
}

// Whether the server has DPMS at all: Xvfb has none, and Xlib complains on
// the terminal about a missing extension that is asked.
bool xHasDpms(Display* display) {
    const XExtensions& x = xExtensions();
    int event = 0;
    int error = 0;
    return x.dpmsQueryExtension != nullptr && x.dpmsInfo != nullptr &&
           x.dpmsQueryExtension(display, &event, &error) != 0;
}

// The display not on; one that cannot be switched off reports DPMS as not
// enabled.
bool xDisplayOff(Display* display) {
    const XExtensions& x = xExtensions();
    CARD16 level = DPMSModeOn;
    BOOL enabled = 0;
    return x.dpmsInfo(display, &level, &enabled) != 0 && enabled != 0 && level != DPMSModeOn;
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
    if (Display* display = xDisplay()) {
        // The screen saver says when it starts and stops: nothing is asked
        // while the screen is dark, which is when nobody gains from it.
        saverOn_ = xSaverOn(display, &saverEvent_);
        const XExtensions& x = xExtensions();
        if (saverEvent_ >= 0 && x.saverSelectInput != nullptr && x.flush != nullptr) {
            qGuiApp->installNativeEventFilter(this);
            x.saverSelectInput(display, DefaultRootWindow(display), ScreenSaverNotifyMask);
            x.flush(display);
        } else {
            saverEvent_ = -1;
        }
        if (xHasDpms(display)) {
            connect(&poll_, &QTimer::timeout, this, &ScreenWatch::askX);
            poll_.start(kAskWhileSeenMs);
        }
        if (saverOn_) {
            QMetaObject::invokeMethod(this, &ScreenWatch::tell, Qt::QueuedConnection);
        }
    }
    if (!QDBusConnection::sessionBus().isConnected()) {
        return;
    }
    for (const Locker& locker : kLockers) {
        lockers_.push_back(new LockerWatch(
            locker.service, locker.path, [this] { tell(); }, this));
    }
}

ScreenWatch::~ScreenWatch() {
    if (saverEvent_ >= 0 && qGuiApp != nullptr) {
        qGuiApp->removeNativeEventFilter(this);
    }
}

bool ScreenWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || message == nullptr) {
        return false;
    }
    const auto* event = static_cast<const unsigned char*>(message);
    if ((event[0] & 0x7F) == saverEvent_ + kScreenSaverNotify) {
        // On and cycling cover the screen; off, and a saver switched off, do not.
        saverOn_ = event[1] != kSaverOff && event[1] != kSaverDisabled;
        tell();
    }
    return false; // others may want it too
}

void ScreenWatch::askX() {
    if (Display* display = xDisplay()) {
        displayOff_ = xDisplayOff(display);
        poll_.setInterval(displayOff_ || saverOn_ ? kAskWhileUnseenMs : kAskWhileSeenMs);
        tell();
    }
}

void ScreenWatch::tell() {
    const bool seen = !saverOn_ && !displayOff_ &&
                      std::none_of(lockers_.begin(), lockers_.end(),
                                   [](const LockerWatch* l) { return l->covers(); });
    if (seen != told_) {
        told_ = seen;
        seen_(seen);
    }
}

std::unique_ptr<ScreenWatching> watchScreen(std::function<void(bool seen)> seen) {
    return std::make_unique<ScreenWatch>(std::move(seen));
}

TrayManagerWatch::TrayManagerWatch(std::function<void(bool there)> changed, int fixesEvent,
                                   std::uint32_t selection)
    : changed_(std::move(changed)), fixesEvent_(fixesEvent), selection_(selection) {
    qGuiApp->installNativeEventFilter(this);
}

TrayManagerWatch::~TrayManagerWatch() {
    if (qGuiApp != nullptr) {
        qGuiApp->removeNativeEventFilter(this);
    }
}

bool TrayManagerWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || message == nullptr) {
        return false;
    }
    // XFixes' selection notice as the server sends it: the event code, the
    // kind of change, the sequence, the window and owner, then the selection.
    const auto* event = static_cast<const unsigned char*>(message);
    if ((event[0] & 0x7F) != fixesEvent_ + XFixesSelectionNotify) {
        return false;
    }
    std::uint32_t owner = 0;
    std::uint32_t selection = 0;
    std::memcpy(&owner, event + 8, sizeof owner);
    std::memcpy(&selection, event + 12, sizeof selection);
    if (selection == selection_) {
        // The notice says itself: the toolkit may take the tray window's
        // end a moment later than this, and would answer that it is there.
        changed_(event[1] == XFixesSetSelectionOwnerNotify && owner != 0);
    }
    return false; // the toolkit's own icon docks by the tray's notices too
}

std::unique_ptr<TrayWatching> watchToolkitTray(std::function<void(bool there)> changed) {
    Display* display = xDisplay();
    const XExtensions& x = xExtensions();
    int event = 0;
    int error = 0;
    if (display == nullptr || x.internAtom == nullptr || x.flush == nullptr ||
        x.fixesQueryExtension == nullptr || x.fixesSelectSelectionInput == nullptr ||
        x.fixesQueryExtension(display, &event, &error) == 0) {
        return nullptr;
    }
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    const Atom selection = x.internAtom(display, name.c_str(), False);
    if (selection == 0) {
        return nullptr;
    }
    auto watch = std::make_unique<TrayManagerWatch>(std::move(changed), event,
                                                    static_cast<std::uint32_t>(selection));
    x.fixesSelectSelectionInput(display, DefaultRootWindow(display), selection,
                                XFixesSetSelectionOwnerNotifyMask |
                                    XFixesSelectionWindowDestroyNotifyMask |
                                    XFixesSelectionClientCloseNotifyMask);
    // Left selected when the watch goes: its notices are rare, and a watch
    // made after it asks for the same.
    x.flush(display);
    return watch;
}

} // namespace platform
