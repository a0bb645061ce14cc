#pragma once

#include "platform/desktop.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

// One screen saver or locker of the desktops that says on the session bus
// whether it covers the screen. QtDBus takes its signal from the owner of
// its bus name alone.
class LockerWatch : public QObject {
    Q_OBJECT
public:
    LockerWatch(const char* service, const char* path, std::function<void()> changed,
                QObject* parent);
    bool covers() const { return covers_; }

public slots:
    void activeChanged(bool active);

private:
    std::function<void()> changed_;
    bool covers_ = false;
    // Once it has said so itself, an answer to the first question is old.
    bool heard_ = false;
};

// Whether anyone can see the desktop, from two sources: the X server's own
// screen saver (its notices) and display power (asked, as X sends no word
// of it), and the lockers. Nobody can see it while any of them covers the
// screen.
class ScreenWatch : public QObject, public ScreenWatching, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit ScreenWatch(std::function<void(bool seen)> seen);
    ~ScreenWatch() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void askX();
    void tell();

    std::function<void(bool)> seen_;
    QTimer poll_;
    // The screen saver extension's first event code; -1 without one.
    int saverEvent_ = -1;
    bool saverOn_ = false;
    bool displayOff_ = false;
    std::vector<LockerWatch*> lockers_;
    bool told_ = true;
};

// An XEmbed tray is there while some client owns the screen's tray
// selection; the XFixes extension tells of each change of its owner, and
// of an owner's window or connection that went.
class TrayManagerWatch : public TrayWatching, public QAbstractNativeEventFilter {
public:
    TrayManagerWatch(std::function<void(bool there)> changed, int fixesEvent,
                     std::uint32_t selection);
    ~TrayManagerWatch() override;
    TrayManagerWatch(const TrayManagerWatch&) = delete;
    TrayManagerWatch& operator=(const TrayManagerWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void(bool)> changed_;
    int fixesEvent_;
    std::uint32_t selection_;
};

} // namespace platform
