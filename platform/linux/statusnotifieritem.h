#pragma once

// The program's notification-area item, spoken by the program itself on the
// StatusNotifierItem protocol (KDE, XFCE's and LXQt's panels, sway's bar,
// GNOME's AppIndicator extension). The toolkit's own asks the watcher with
// calls that wait up to 25 s (a stuck panel froze the window), settles on a
// protocol once at start (a panel that came later never got an icon), and
// sends every picture at six sizes on each step. Here nothing waits on the
// watcher or a host: each question has its time, and the answer comes
// through the event loop; a watcher that comes, goes or comes back is
// followed, and the item registered with each new one.

#include "platform/desktop.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QDBusMessage;
class QDBusServiceWatcher;

namespace platform {

class StatusNotifierItem : public QDBusVirtualObject, public TrayItem {
    Q_OBJECT
public:
    StatusNotifierItem(std::string id, std::string title, std::function<void()> activated,
                       std::function<void()> hostChanged);
    ~StatusNotifierItem() override;

    // Unresponsive once the watcher has dropped or refused the item time and
    // again: the window then never hides behind an icon that nobody shows,
    // and the toolkit's item, which would meet the same host, is not asked.
    Host host() const override { return refused_ ? Host::Unresponsive : host_; }
    void recheck(std::function<void()> then) override;
    void setPictures(std::vector<TrayPicture> pictures) override;
    void showPicture(std::size_t index) override;
    void setHint(const std::string& hint) override;
    void setVisible(bool visible) override;

    // The bus name it is registered under (tests).
    QString service() const { return service_; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    // A watcher that has not answered by then does not answer; its main
    // loop serves the question, so a stuck one is found out too.
    static constexpr int kAnswerWithinMs = 500;
    // While the watcher does not answer, it is asked again this often.
    static constexpr int kAskAgainMs = 3000;
    // An item the watcher dropped (its host could not take it: GNOME's
    // AppIndicator extension does that on a busy machine) or refused is
    // registered again, a second later each time, this many times.
    static constexpr int kRegisterAgainTimes = 3;
    static constexpr int kRegisterAgainMs = 1000;

private slots:
    void hostRegistered(const QDBusMessage& signal);
    void hostUnregistered(const QDBusMessage& signal);
    void itemUnregistered(const QDBusMessage& signal);

private:
    void ownerChanged(const QString& owner);
    void registerWithWatcher();
    void askHost();
    void setHost(Host host);
    void dropped();
    void emitSignal(const char* name);

    QDBusConnection bus_;
    std::string id_;
    std::string title_;
    std::function<void()> activated_;
    std::function<void()> hostChanged_;
    QString service_;
    // The watcher's unique connection: only its word on hosts counts.
    QString watcherOwner_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QTimer askAgain_;
    Host host_ = Host::Asking;
    // Counts the questions to the watcher: only the latest's answer counts.
    std::uint64_t asked_ = 0;
    // Waiting for the answer to the question on its way.
    std::vector<std::function<void()>> rechecks_;
    bool visible_ = false;
    bool registered_ = false;
    // How often this watcher dropped or refused the item; refused_ once it
    // is more than kRegisterAgainTimes.
    int dropped_ = 0;
    bool refused_ = false;
    QTimer registerAgain_;

    // What the bus may read (its answers may be made on another thread).
    mutable QMutex mutex_;
    // Each picture as the protocol carries it, made once: a host asks for
    // the one shown at every step.
    std::vector<QVariant> pictures_;
    std::size_t shown_ = 0;
    QString hint_;
};

} // namespace platform
