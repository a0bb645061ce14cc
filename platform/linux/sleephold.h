#pragma once

// The hold on idle sleep on a Linux desktop: the power managers that suspend
// an idle machine each honour a request of their own, so each that is there
// is asked. The session manager's Inhibit with the suspend flag is what
// GNOME's and MATE's power managers ask about (gnome-session and
// mate-session both serve org.gnome.SessionManager); the desktop portal's is
// what KDE's honours, and GNOME's in a sandbox, where the session manager
// is out of reach (outside one, the portal passes gnome-session an empty
// application id, which it refuses); org.freedesktop.PowerManagement.Inhibit
// is what XFCE's power manager (and KDE's) honours; logind's own idle
// action honours its "idle" inhibitors. None stops a sleep the user asks
// for, nor the screen blanking or locking.

#include "platform/linux/systembus.h"
#include "scheduling/ports.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QDBusServiceWatcher;

namespace platform {

class DesktopSleepHold : public QObject, public scheduling::SleepHold {
    Q_OBJECT
public:
    // `who` names the program as the desktop shows the hold; `appId` is
    // its desktop file's id, which the session manager asks for.
    explicit DesktopSleepHold(QString who, QString appId = {});
    ~DesktopSleepHold() override;

    void hold(const std::string& why) override;
    void release() override;

    // How many holds the desktop answered that are in force (tests).
    std::size_t heldCount() const { return held_.size(); }

    static constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPowerManagementService = "org.freedesktop.PowerManagement";
    static constexpr const char* kSessionManagerService = "org.gnome.SessionManager";
    static constexpr int kAnswerWithinMs = 5000;

private:
    enum class Manager { Portal, PowerManagement, SessionManager };
    static constexpr int kManagers = 3;
    static QString serviceOf(Manager manager);
    // A hold the desktop answered: who answered (its unique connection,
    // where the hold is let go) and what names it.
    struct Held {
        Manager manager;
        QString owner;
        QString handle; // the portal's request object
        uint cookie = 0;
    };
    // Asks `manager` (at `to`, its name unless said) for a hold for the hold
    // in force (`generation`): an answer for one that was let go or replaced
    // meanwhile, from an owner that has since lost the name, or from one
    // that holds one of ours already, is let go at once.
    void take(Manager manager, std::uint64_t generation, const QString& to = {});
    void letGo(const Held& held);
    // A manager that came back (restarted) holds nothing of ours: asked anew.
    void ownerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);

    QString who_;
    QString appId_;
    QString why_;
    // Counts the holds asked for; each answer belongs to one.
    std::uint64_t generation_ = 0;
    bool holding_ = false;
    std::vector<Held> held_;
    // Who owns each manager's name, as last told; empty where nothing was
    // told yet.
    QString owner_[kManagers];
    QDBusServiceWatcher* watcher_ = nullptr;
};

// logind suspends an idle machine itself where it is told to (IdleAction=
// in logind.conf; off by default), unless an "idle" inhibitor blocks it.
// One is taken on the system bus, only where logind's IdleAction is not
// "ignore" (or cannot be read): KDE's power manager copies logind's
// inhibitors into its own, and an "idle" one there keeps the screen from
// dimming and switching off. Its descriptor is the hold, closed to let go.
// logind keeps its inhibitors over a restart of its own.
class LogindIdleHold : public scheduling::SleepHold {
public:
    explicit LogindIdleHold(std::string who);
    ~LogindIdleHold() override;

    void hold(const std::string& why) override;
    void release() override;

    // Whether logind answered a hold that is in force (tests).
    bool held() const { return fd_ >= 0; }

    static constexpr int kAnswerWithinMs = 5000;

private:
    // Asks for the inhibitor, from the bus's thread.
    void take(std::uint64_t generation, const std::string& why);
    void took(std::uint64_t generation, int fd);

    std::string who_;
    std::uint64_t generation_ = 0;
    bool holding_ = false;
    int fd_ = -1;
    // The answers' way to the window's thread; the bus's thread ends first.
    QObject context_;
    SystemBus bus_;
};

// Every hold of the system's: each is asked, each let go.
class SleepHolds : public scheduling::SleepHold {
public:
    explicit SleepHolds(std::vector<std::unique_ptr<scheduling::SleepHold>> holds)
        : holds_(std::move(holds)) {}
    void hold(const std::string& why) override {
        for (const auto& h : holds_) {
            h->hold(why);
        }
    }
    void release() override {
        for (const auto& h : holds_) {
            h->release();
        }
    }

private:
    std::vector<std::unique_ptr<scheduling::SleepHold>> holds_;
};

} // namespace platform
