#pragma once

#include "scheduling/ports.h"

#include <QDBusError>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace platform {

// Asks systemd-logind on the system bus to power off, never interactively:
// nobody may be at the machine to answer a password prompt.
class LogindPowerOff : public scheduling::PowerOff {
public:
    // Waits for the answer in a local event loop (tests, tools); the program
    // asks without waiting.
    scheduling::PowerOffOutcome request() override;
    // The answer comes through the event loop: logind may take up to the
    // timeout to answer, and the window, the clock and the channel go on.
    void requestAsync(Done done) override;
    // Asks logind's CanPowerOff() and, where it says no, ListInhibitors()
    // for who blocks it; through the event loop too.
    scheduling::PowerOffReadiness check() override;
    void checkAsync(Checked done) override;

    static constexpr const char* kService = "org.freedesktop.login1";
    static constexpr const char* kPath = "/org/freedesktop/login1";
    static constexpr const char* kInterface = "org.freedesktop.login1.Manager";
    static constexpr int kTimeoutMs = 10'000;
    // A check that takes longer tells nothing, and raises no doubt.
    static constexpr int kCheckTimeoutMs = 5'000;

private:
    // Runs `then` with the name of a connection to the system bus once it
    // is made, or `failed` with why it could not be; never once the adapter
    // is gone. One attempt at a time, however many ask meanwhile (a hung
    // bus would otherwise hold a thread and a descriptor for each): those
    // share what it makes, and each lets it go with release().
    void onConnection(std::function<void(const QString& name)> then,
                      std::function<void(const QDBusError& why)> failed);
    void release(const QString& name);
    // Checks one at a time: one asked while another is on its way waits
    // for it, and only the latest waiting is asked then; the ones it
    // replaced are answered Unknown at once.
    void checkNext();
    // Asks logind over the connection `name`, once it is made.
    void call(const QString& name, Done done);
    void checkOver(const QString& name, Checked done);
    void askInhibitors(const QString& name, scheduling::PowerOffObstacle obstacle, Checked done);

    // Owns the calls awaiting their answer: gone with the adapter, they call
    // nobody back.
    QObject pending_;
    struct Waiting {
        std::function<void(const QString&)> then;
        std::function<void(const QDBusError&)> failed;
    };
    std::vector<Waiting> waiting_;
    bool connecting_ = false;
    // The calls over each connection still to answer: it goes after the last.
    std::map<QString, int> users_;
    bool checking_ = false;
    std::optional<Checked> nextCheck_;
};

} // namespace platform
