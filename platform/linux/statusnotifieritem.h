#pragma once

// The program's notification-area item, spoken by the program itself on the
// StatusNotifierItem protocol (KDE, XFCE's and LXQt's panels, sway's bar,
// GNOME's AppIndicator extension). The toolkit's own asks the watcher with
// calls that wait up to 25 s (a stuck panel froze the window), settles on a
// protocol once at start (a panel that came later never got an icon), and
// sends every picture at six sizes on each step. Here nothing waits on the
// watcher or a host: each question has its time, and the answer comes
// through the event loop; a watcher that comes, goes or comes back is
// followed, and the item registered with each new one. It speaks on a
// connection of its own, served on the window's thread: a step is one
// signal written at once, and the host's question after it one wake-up.

#include "platform/desktop.h"
#include "platform/linux/loopbus.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <systemd/sd-bus.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class StatusNotifierItem : public QObject, public TrayItem {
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
    QString service() const { return QString::fromStdString(service_); }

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

private:
    // sd-bus's callbacks, `userdata` being the item.
    static int ownerSignal(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int ownerAnswer(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int watcherSignal(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int hostAnswer(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int registerAnswer(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int nameAnswer(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int property(sd_bus* bus, const char* path, const char* interface, const char* property,
                        sd_bus_message* reply, void* userdata, sd_bus_error* error);
    static int activate(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int ignore(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static const sd_bus_vtable* table();

    void busClosed();
    void ownerChanged(const std::string& owner);
    void registerWithWatcher();
    void askHost();
    void answered();
    void setHost(Host host);
    void dropped();
    void emitSignal(const char* name);
    // A call to the watcher, answered to `callback` within kAnswerWithinMs;
    // `slot` is replaced, so that only the latest question's answer comes.
    bool callWatcher(sd_bus_slot** slot, const char* interface, const char* member,
                     int (*callback)(sd_bus_message*, void*, sd_bus_error*),
                     const std::function<int(sd_bus_message*)>& write);

    LoopBus bus_;
    std::string id_;
    std::string title_;
    std::function<void()> activated_;
    std::function<void()> hostChanged_;
    std::string service_;
    // The watcher's unique connection: only its word on hosts counts.
    std::string watcherOwner_;
    bool ownerKnown_ = false;
    sd_bus_slot* ownerMatch_ = nullptr;
    sd_bus_slot* ownerCall_ = nullptr;
    sd_bus_slot* watcherMatch_ = nullptr;
    sd_bus_slot* hostCall_ = nullptr;
    sd_bus_slot* registerCall_ = nullptr;
    sd_bus_slot* nameCall_ = nullptr;
    sd_bus_slot* object_ = nullptr;
    QTimer askAgain_;
    Host host_ = Host::Asking;
    // Waiting for the answer to the question on its way.
    std::vector<std::function<void()>> rechecks_;
    bool visible_ = false;
    // The object is served and its name asked for; named once the bus has
    // given the name.
    bool registered_ = false;
    bool named_ = false;
    // How often this watcher dropped or refused the item; refused_ once it
    // is more than kRegisterAgainTimes.
    int dropped_ = 0;
    bool refused_ = false;
    QTimer registerAgain_;

    std::vector<TrayPicture> pictures_;
    std::size_t shown_ = 0;
    std::string hint_;
};

} // namespace platform
